// Dragging in a large workspace: a Pages pane of 1,200 sheets and a document of 600, in
// Chromium (Playwright's mouse) and in the real app (WebKitGTK, WebDriver pointer actions).
// The page is timed from inside:
//   release -> refreshed: from the pointer's release to the end of the refresh() that ends the drop
//   longest frame: the longest gap between animation frames from press to release
// and, to say where the time goes: the drag library's drag-over step (hit test, moving the sheet,
// the slide of the sheets that make room), every refresh(), and the library's own drop.
//   node bench/drag.mjs [chromium|host]     (or through bench/run.mjs / scripts/bench.sh)
// BENCH_DRAG_PANE / BENCH_DRAG_DOC change the sizes.
import fs from 'node:fs';
import { openPage, closeBrowser } from '../test/support/browser.mjs';
import { drag } from '../test/support/drag.mjs';
import { median, fmtMs, row } from './lib.mjs';

const PANE = Number(process.env.BENCH_DRAG_PANE || 1200);
const DOC = Number(process.env.BENCH_DRAG_DOC || 600);
const FRAME_BUDGET = 1000 / 60;   // one frame at 60 Hz
const RESPONSE_BUDGET = 100;      // a reaction the user sees as immediate

// In the page: PANE sheets in the Pages pane, DOC in "Part 1", each with its own JPEG of the
// size renderThumbnails makes (480 x 622, a Letter page), drawn with the page number.
async function buildInPage({ pane, doc }) {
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
    (i < pane ? els.sourceList : list).appendChild(makeSheet(srcSeq, i, jpeg(i), SRC_COLORS[0], 480, 622));
  }
  refresh();
  // The Pages pane's rows must be as tall as their sheets. Where the page's own style lets them
  // shrink to share the pane's height (a sheet that clips its content has no minimum height in
  // a grid row), the benchmark would time a pane of overlapping sheets: give it real rows.
  const all = els.sourceList.querySelectorAll('.sheet');
  const first = all[0].getBoundingClientRect();
  let rowsFixed = false;
  if (all[viewCols].getBoundingClientRect().top - first.top < first.height) {
    const fix = document.createElement('style');
    fix.textContent = '.source__body { grid-auto-rows: max-content; }';
    document.head.appendChild(fix);
    rowsFixed = true;
  }
  // Every picture decoded before anything is timed.
  await Promise.all(Array.from(document.querySelectorAll('.sheet__thumb'), (img) => img.decode().catch(() => {})));
  return rowsFixed;
}

// In the page: timing hooks. The drop's own refresh() goes through the global name, the
// library's through its options; the drag-over step and the drop are the library's own methods
// on each list; a frame loop runs from press to release.
function instrumentInPage() {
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
  for (const el of [els.sourceList, ...document.querySelectorAll('.bucket [data-list]')]) {
    const s = Sortable.get(el);
    for (const name of ['onSort', 'onAdd', 'onRemove']) s.option(name, timed);
    for (const [method, key] of [['_onDragOver', 'over'], ['_onDrop', 'drop']]) {
      const fn = s[method];
      s[method] = function (evt) {
        const t = performance.now();
        try { return fn.call(this, evt); } finally { st[key].push(performance.now() - t); }
      };
    }
  }
  const start = () => {
    st.frames = [];
    st.frameLoop = true;
    let last = performance.now();
    const tick = (now) => {
      st.frames.push(now - last);
      last = now;
      if (st.frameLoop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };
  const stop = () => { st.release = performance.now(); st.frameLoop = false; };
  // WebKit's drag library runs on mouse events, Chromium's on pointer events: listen to both.
  window.addEventListener('pointerdown', start, true);
  window.addEventListener('mousedown', () => { if (!st.frameLoop) start(); }, true);
  window.addEventListener('pointerup', stop, true);
  window.addEventListener('mouseup', () => { if (st.frameLoop) stop(); }, true);
  return true;
}

function resetInPage() {
  Object.assign(window.__bench, { refresh: [], over: [], drop: [], release: 0, refreshedAt: 0 });
  return true;
}

function collectInPage() {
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
}

// Centre (or a point given as fractions) of the i-th element matching a selector, in the viewport.
function pointInPage([selector, i, fx, fy]) {
  const r = document.querySelectorAll(selector)[i].getBoundingClientRect();
  return { x: Math.round(r.left + r.width * fx), y: Math.round(r.top + r.height * fy) };
}

// The two engines behind one small interface: run a page function, wait for page state, press
// and move the pointer, let go.
async function chromiumEngine() {
  const { page, close } = await openPage({ viewport: { width: 1280, height: 820 } });
  return {
    name: 'Chromium',
    run: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (fn, arg) => page.waitForFunction(fn, arg, { polling: 'raf', timeout: 60_000 }),
    pressAndMove: (from, points) => drag(page, from, points, { release: false, steps: 16 }),
    release: () => page.mouse.up(),
    close: async () => { await close(); await closeBrowser(); },
  };
}

async function hostEngine() {
  const { startApp, closeHost, TWIN } = await import('../test/support/host.mjs');
  const { webdriver, pressAndMove } = await import('../test/support/drag.mjs');
  if (!fs.existsSync(TWIN)) throw new Error(`${TWIN} is not built`);
  const app = await startApp();
  const wd = webdriver(app);
  // Building 1,800 pictures takes longer than WebDriver's 30 s for one script.
  await wd.call('POST', '/timeouts', { script: 600_000 });
  await app.waitFor(() => document.readyState === 'complete' && typeof makeSheet === 'function');
  return {
    name: 'WebKitGTK (real app)',
    run: (fn, arg) => app.exec(fn, arg),
    waitFor: async (fn, arg) => app.waitFor(fn, arg),
    pressAndMove: (from, points) => wd.pointer(pressAndMove(from, points, 16, 16)),
    release: () => wd.pointer([{ type: 'pointerUp', button: 0 }]),
    close: () => closeHost(),
  };
}

// One drag: press on the i-th sheet of `fromList`, move over the listed sheets in turn, wait
// until the dragged sheet stands in `toList` within one place of `want`, let go, and collect.
async function oneDrag(engine, from, overs, toList, want) {
  await engine.run(resetInPage);
  const start = await engine.run(pointInPage, [from[0], from[1], 0.5, 0.4]);
  const points = [];
  for (const [sel, i] of overs) points.push(await engine.run(pointInPage, [sel, i, 0.5, 0.5]));
  await engine.pressAndMove(start, points);
  try {
    await engine.waitFor(([list, want]) => {
      const l = document.querySelector(list);
      const g = l && l.querySelector(':scope > .sortable-ghost');
      return !!g && Math.abs(Array.prototype.indexOf.call(l.children, g) - want) <= 1;
    }, [toList, want]);
  } catch (e) {
    await engine.release();
    throw new Error(`${engine.name}: the dragged sheet never reached ${toList} #${want}: ${e.message}`);
  }
  await engine.release();
  // The drop has been handled once the copy is gone and the page takes clicks again.
  await engine.waitFor(() => !document.querySelector('.sortable-fallback') && dragFollow === null && !justDragged);
  return engine.run(collectInPage);
}

const PANE_LIST = '#sourceList > .sheet';
const DOC_LIST = '.bucket [data-list] > .sheet';
const CASES = [
  {
    name: `reorder within the Pages pane (${PANE} sheets)`,
    // The second sheet over the fifth, two rows down (clear of the edge where the pane scrolls).
    run: (e) => oneDrag(e, [PANE_LIST, 1], [[PANE_LIST, 4]], '#sourceList', 4),
  },
  {
    name: `Pages pane -> document of ${DOC}`,
    run: (e) => oneDrag(e, [PANE_LIST, 0], [[DOC_LIST, 3]], '.bucket [data-list]', 3),
  },
  {
    name: `40 selected sheets -> document of ${DOC}`,
    run: async (e) => {
      await e.run(() => {
        clearSelection();
        const s = els.sourceList.querySelectorAll('.sheet');
        for (let i = 0; i < 80; i += 2) setSelected(s[i], true);
        updateSelbar();
        return true;
      });
      return oneDrag(e, [PANE_LIST, 0], [[DOC_LIST, 3]], '.bucket [data-list]', 3);
    },
  },
];

async function benchEngine(makeEngine, runs) {
  const engine = await makeEngine();
  const rows = [];
  try {
    const rowsFixed = await engine.run(buildInPage, { pane: PANE, doc: DOC });
    await engine.run(instrumentInPage);
    for (const c of CASES) {
      const got = [];
      for (let i = 0; i < runs; i++) got.push(await c.run(engine));
      const m = (k) => median(got.map((g) => g[k]));
      const data = { engine: engine.name, rowsFixed, ...Object.fromEntries(Object.keys(got[0]).map((k) => [k, m(k)])) };
      const name = `${engine.name}, ${c.name}`;
      rows.push(row('drag', `${name}: release -> refreshed`, fmtMs(m('releaseToRefreshed')), `${RESPONSE_BUDGET} ms budget`, m('releaseToRefreshed') / RESPONSE_BUDGET, data));
      rows.push(row('drag', `${name}: longest frame while dragging`, fmtMs(m('longestFrame')), `${fmtMs(FRAME_BUDGET)} frame`, m('longestFrame') / FRAME_BUDGET, data));
    }
  } finally {
    await engine.close();
  }
  return rows;
}

export default async function dragBench({ runs = 3, engines = ['chromium', 'host'] } = {}) {
  const rows = [];
  if (engines.includes('chromium')) rows.push(...await benchEngine(chromiumEngine, runs));
  if (engines.includes('host')) rows.push(...await benchEngine(hostEngine, runs));
  return rows;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const engines = process.argv.slice(2).length ? process.argv.slice(2) : ['chromium', 'host'];
  const rows = await dragBench({ runs: Number(process.env.BENCH_RUNS || 3), engines });
  for (const r of rows) console.log(`${r.case}: ${r.tessera} (${r.reference})`);
  const seen = new Set();
  for (const r of rows) {
    const key = r.case.split(':')[0];
    if (seen.has(key)) continue;
    seen.add(key);
    const d = r.data;
    console.log(`  ${key}: drag-over steps ${d.overCalls} (longest ${fmtMs(d.overMax)}, in all ${fmtMs(d.overTotal)}); `
      + `refresh x${d.refreshCalls} (longest ${fmtMs(d.refreshMax)}, in all ${fmtMs(d.refreshTotal)}); `
      + `library drop ${fmtMs(d.libraryDrop)}; frames ${d.frames}${d.rowsFixed ? '; Pages pane rows fixed up' : ''}`);
  }
}
