// Dragging in a large workspace: a Pages pane of 1,200 sheets and a document of 600, in
// Chromium. Real pointer drags (Playwright's mouse); the page is timed from inside:
//   release -> refreshed: from the pointer's release to the end of the refresh() that ends the drop
//   longest frame: the longest gap between animation frames from press to release
// and, to say where the time goes, the time spent in the drag library's 50 ms drag-over step
// (hit test, moving the sheet, its animation bookkeeping) and in every refresh().
//   node bench/drag.mjs            (or through bench/run.mjs / scripts/bench.sh)
import { openPage, closeBrowser } from '../test/support/browser.mjs';
import { drag, glide, pointIn } from '../test/support/drag.mjs';
import { median, fmtMs, row } from './lib.mjs';

const PANE = Number(process.env.BENCH_DRAG_PANE || 1200);
const DOC = Number(process.env.BENCH_DRAG_DOC || 600);
const FRAME_BUDGET = 1000 / 60;   // one frame at 60 Hz
const RESPONSE_BUDGET = 100;      // a reaction the user sees as immediate

// Fills the page: PANE sheets in the Pages pane, DOC in "Part 1", each with its own JPEG of the
// size renderThumbnails makes (480 x 622, a Letter page), drawn with the page number.
async function build(page) {
  await page.evaluate(async ({ pane, doc, extraCss }) => {
    const canvas = document.createElement('canvas');
    canvas.width = 480;
    canvas.height = 622;
    const g = canvas.getContext('2d');
    const jpeg = (n) => {
      g.fillStyle = '#fff';
      g.fillRect(0, 0, 480, 622);
      g.fillStyle = '#222';
      g.font = '28px sans-serif';
      g.fillText(`Bench page ${n}`, 40, 80);
      for (let y = 120; y < 580; y += 18) g.fillRect(40, y, 300 + ((n * 37 + y) % 100), 6);
      return canvas.toDataURL('image/jpeg', 0.82);
    };
    srcSeq += 1;
    sources.push({ id: srcSeq, name: 'Bench.pdf', bytes: new Uint8Array(0), doc: null, color: SRC_COLORS[0] });
    showWorkspace();
    createBuckets(2);
    const list = document.querySelector('.bucket [data-list]');
    for (let i = 0; i < pane + doc; i++) {
      const s = makeSheet(srcSeq, i, jpeg(i), SRC_COLORS[0], 480, 622);
      (i < pane ? els.sourceList : list).appendChild(s);
    }
    refresh();
    if (extraCss) {
      const extra = document.createElement('style');
      extra.textContent = extraCss;
      document.head.appendChild(extra);
    }
    // The Pages pane's rows must be as tall as their sheets. Where the page's own style lets them
    // shrink to share the pane's height (sheets that clip their content have no minimum height
    // in a grid row), the benchmark would time a pane of overlapping sheets: give it real rows.
    const all = els.sourceList.querySelectorAll('.sheet');
    const first = all[0].getBoundingClientRect();
    if (all[viewCols].getBoundingClientRect().top - first.top < first.height) {
      const fix = document.createElement('style');
      fix.textContent = '.source__body { grid-auto-rows: max-content; }';
      document.head.appendChild(fix);
      window.__rowsFixed = true;
    }
    // Let every picture decode before timing anything.
    await Promise.all(Array.from(document.querySelectorAll('.sheet__thumb'), (img) => img.decode().catch(() => {})));
  }, { pane: PANE, doc: DOC, extraCss: process.env.BENCH_DRAG_CSS || '' });
}

// Timing hooks, installed once the lists exist: the release, every refresh() (the drop's own call
// goes through the global name, the library's through its options), the drag-over step and the
// drop inside the library, and the gaps between animation frames while a drag is on.
async function instrument(page) {
  await page.evaluate(() => {
    const st = window.__bench = { refresh: [], over: [], drop: [], frames: [], release: 0, refreshedAt: 0, frameLoop: false };
    const plain = refresh;
    const timed = function timedRefresh() {
      const t = performance.now();
      plain();
      const e = performance.now();
      st.refresh.push(e - t);
      st.refreshedAt = e;
    };
    window.refresh = timed;
    const lists = [els.sourceList, ...document.querySelectorAll('.bucket [data-list]')];
    for (const el of lists) {
      const s = Sortable.get(el);
      for (const name of ['onSort', 'onAdd', 'onRemove']) s.option(name, timed);
      const over = s._onDragOver;
      s._onDragOver = function (evt) {
        const t = performance.now();
        try { return over.call(this, evt); } finally { st.over.push(performance.now() - t); }
      };
      const drop = s._onDrop;
      s._onDrop = function (evt) {
        const t = performance.now();
        try { return drop.call(this, evt); } finally { st.drop.push(performance.now() - t); }
      };
    }
    window.addEventListener('pointerdown', () => {
      st.frames = [];
      st.frameLoop = true;
      let last = performance.now();
      const tick = (now) => {
        st.frames.push(now - last);
        last = now;
        if (st.frameLoop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    }, true);
    window.addEventListener('pointerup', () => { st.release = performance.now(); st.frameLoop = false; }, true);
  });
}

function reset(page) {
  return page.evaluate(() => Object.assign(window.__bench, { refresh: [], over: [], drop: [], release: 0, refreshedAt: 0 }));
}

function collect(page) {
  return page.evaluate(() => {
    const st = window.__bench;
    const sum = (xs) => xs.reduce((a, b) => a + b, 0);
    return {
      releaseToRefreshed: st.refreshedAt - st.release,
      longestFrame: Math.max(0, ...st.frames.slice(1)),
      frames: st.frames.length,
      overCalls: st.over.length,
      overMax: Math.max(0, ...st.over),
      overTotal: sum(st.over),
      refreshCalls: st.refresh.length,
      refreshMax: Math.max(0, ...st.refresh),
      refreshTotal: sum(st.refresh),
      libraryDrop: sum(st.drop),
    };
  });
}

const sheetAt = (page, listSel, i) => page.locator(`${listSel} > .sheet`).nth(i);
const ghostIndex = (listSel) => `(() => { const l = document.querySelector(${JSON.stringify(listSel)}); return l ? Array.prototype.indexOf.call(l.children, l.querySelector('.sortable-ghost')) : -1; })()`;

// One drag: press on `from` (a sheet), glide over `over` (sheets, in turn) until the dragged
// sheet stands in `toList` at index `want`, release.
async function oneDrag(page, from, overs, toList, want) {
  await reset(page);
  const start = await pointIn(from, 0.5, 0.4);
  const points = [];
  for (const o of overs) points.push(await pointIn(o, 0.5, 0.5));
  await drag(page, start, points, { release: false, steps: 16 });
  try {
    await page.waitForFunction(`Math.abs(${ghostIndex(toList)} - ${want}) <= 1`, null, { polling: 'raf', timeout: 20000 });
  } catch (e) {
    const where = await page.evaluate(() => {
      const g = document.querySelector('.sortable-ghost');
      return g ? `${g.parentElement.id || g.parentElement.className} #${Array.prototype.indexOf.call(g.parentElement.children, g)}` : 'no drag';
    });
    await page.mouse.up();
    throw new Error(`dragged sheet never reached ${toList} #${want} (it stands in ${where})`);
  }
  await page.mouse.up();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 200))));
  return collect(page);
}

const CASES = [
  {
    name: `reorder within the Pages pane (${PANE} sheets)`,
    // Sheet 1 of the pane over sheet 4, two rows down (clear of the edge where the pane scrolls).
    run: (page) => oneDrag(page, sheetAt(page, '#sourceList', 1), [sheetAt(page, '#sourceList', 4)], '#sourceList', 4),
  },
  {
    name: `Pages pane -> document of ${DOC}`,
    run: async (page) => {
      const to = sheetAt(page, '.bucket [data-list]', 3);
      return oneDrag(page, sheetAt(page, '#sourceList', 0), [to], '.bucket [data-list]', 3);
    },
  },
  {
    name: `40 selected sheets -> document of ${DOC}`,
    run: async (page) => {
      await page.evaluate(() => {
        clearSelection();
        const s = els.sourceList.querySelectorAll('.sheet');
        for (let i = 0; i < 80; i += 2) setSelected(s[i], true);
        updateSelbar();
      });
      const to = sheetAt(page, '.bucket [data-list]', 3);
      return oneDrag(page, sheetAt(page, '#sourceList', 0), [to], '.bucket [data-list]', 3);
    },
  },
];

export default async function dragBench({ runs = 3 } = {}) {
  const { page, close } = await openPage({ viewport: { width: 1280, height: 820 } });
  const rows = [];
  try {
    await build(page);
    await instrument(page);
    for (const c of CASES) {
      const got = [];
      for (let i = 0; i < runs; i++) got.push(await c.run(page));
      const m = (k) => median(got.map((g) => g[k]));
      const data = Object.fromEntries(Object.keys(got[0]).map((k) => [k, m(k)]));
      rows.push(row('drag', `${c.name}: release -> refreshed`, fmtMs(m('releaseToRefreshed')), `${RESPONSE_BUDGET} ms budget`, m('releaseToRefreshed') / RESPONSE_BUDGET, data));
      rows.push(row('drag', `${c.name}: longest frame while dragging`, fmtMs(m('longestFrame')), `${fmtMs(FRAME_BUDGET)} frame`, m('longestFrame') / FRAME_BUDGET, data));
    }
  } finally {
    await close();
    await closeBrowser();
  }
  return rows;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const rows = await dragBench({ runs: Number(process.env.BENCH_RUNS || 3) });
  for (const r of rows) console.log(`${r.case}: ${r.tessera} (${r.reference})`);
  const seen = new Set();
  for (const r of rows) {
    const key = r.case.split(':')[0];
    if (seen.has(key)) continue;
    seen.add(key);
    const d = r.data;
    console.log(`  ${key}: drag-over steps ${d.overCalls} (max ${fmtMs(d.overMax)}, total ${fmtMs(d.overTotal)}); `
      + `refresh x${d.refreshCalls} (max ${fmtMs(d.refreshMax)}, total ${fmtMs(d.refreshTotal)}); library drop ${fmtMs(d.libraryDrop)}; frames ${d.frames}`);
  }
}
