// Moving and selecting pages: real pointer drags and clicks in Chromium.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import { makePdf } from '../support/fixtures.mjs';
import { drag, glide, pointIn, layout, selection } from '../support/drag.mjs';

after(closeBrowser);

// A page with one real PDF of `pages` pages loaded (which makes "Part 1" and "Part 2"), then the
// sheets arranged as `docs` lists of page indexes; the rest stay in the Pages pane.
async function workspace({ pages = 6, docs = [], native = false, clock = false } = {}) {
  const opened = await openPage({ native, clock });
  const added = await addPdf(opened.page, await makePdf({ pages, label: 'Move' }), 'Move.pdf');
  assert.ok(added.ok, added.message);
  // Sheets stand still once the progress strip has folded away (it slides shut after rendering).
  await opened.page.waitForFunction(() => !els.progress.classList.contains('show') && els.progress.getBoundingClientRect().height === 0);
  if (docs.length) {
    await opened.page.evaluate((docs) => {
      while (document.querySelectorAll('.bucket').length < docs.length) addBucket('Part ' + (bucketSeq + 1));
      const lists = document.querySelectorAll('.bucket [data-list]');
      docs.forEach((pages, i) => {
        for (const p of pages) lists[i].appendChild(els.sourceList.querySelector(`.sheet[data-page="${p}"]`));
      });
      refresh();
    }, docs);
  }
  // Counts every floating copy the drag library ever makes: one per drag that really started.
  await opened.page.evaluate(() => {
    window.__copies = 0;
    new MutationObserver((muts) => {
      for (const m of muts) for (const n of m.addedNodes) if (n.classList && n.classList.contains('sortable-fallback')) window.__copies++;
    }).observe(document.body, { childList: true });
  });
  return opened;
}

const sheet = (page, p) => page.locator(`.sheet[data-src="1"][data-page="${p}"]`);
const docList = (page, i) => page.locator('.bucket [data-list]').nth(i);
const copies = (page) => page.evaluate(() => window.__copies);
const barCount = (page) => page.evaluate(() => ({ text: document.querySelector('.selbar__count').textContent, shown: els.selbar.classList.contains('show') }));

// Labels of a layout for one source: "1:3" -> "3".
const short = (l) => ({ pages: l.pages.map((s) => s.split(':')[1]), docs: l.docs.map((d) => d.map((s) => s.split(':')[1])) });

// Drags sheet `p` into the list `target` (a locator) and lets go once it stands there.
async function dragInto(page, p, target) {
  const from = await pointIn(sheet(page, p));
  const to = await pointIn(target, 0.5, 0.5);
  await drag(page, from, to, {
    until: ([p, to]) => {
      const el = document.querySelector(`.sheet[data-src="1"][data-page="${p}"]`);
      return el && el.classList.contains('sortable-ghost') && el.parentElement === document.elementFromPoint(to.x, to.y)?.closest('[data-list], .source__body');
    },
    arg: [p, to],
  });
}

test('a press that moves less than 5 px is a click; 5 px starts a drag', async () => {
  const { page, errors, close } = await workspace({ pages: 4 });
  const cases = [
    { dx: 4, dy: 0, drag: false },
    { dx: 0, dy: -4, drag: false },
    { dx: 4, dy: 4, drag: false },
    { dx: 5, dy: 0, drag: true },
    { dx: 0, dy: 5, drag: true },
  ];
  for (const c of cases) {
    await page.evaluate(() => clearSelection());
    const before = await copies(page);
    const from = await pointIn(sheet(page, 1));
    const to = { x: from.x + c.dx, y: from.y + c.dy };
    // A drag is let go once its copy exists; a click after one frame.
    await drag(page, from, to, { steps: 4, until: c.drag ? (n) => window.__copies > n : undefined, arg: before });
    const made = (await copies(page)) - before;
    assert.equal(made, c.drag ? 1 : 0, `copy made for ${JSON.stringify(c)}`);
    // A click selects the sheet; a drag of an unselected sheet leaves nothing selected.
    assert.deepEqual(await selection(page), c.drag ? [] : ['1:1'], JSON.stringify(c));
    assert.deepEqual(short(await layout(page)).pages, ['0', '1', '2', '3']);
  }
  assert.deepEqual(errors, []);
  await close();
});

test('dragging an unselected sheet clears the selection and moves only that sheet', async () => {
  const { page, errors, close } = await workspace({ pages: 5 });
  await sheet(page, 1).click();
  await sheet(page, 3).click({ modifiers: ['Control'] });
  assert.deepEqual(await selection(page), ['1:1', '1:3']);
  await dragInto(page, 0, docList(page, 0));
  assert.deepEqual(short(await layout(page)), { pages: ['1', '2', '3', '4'], docs: [['0'], []] });
  assert.deepEqual(await selection(page), []);
  assert.equal((await barCount(page)).shown, false);
  assert.equal(await page.locator('#sourceSub').textContent(), '4 left');
  assert.equal(await page.locator('.bucket__count').first().textContent(), '1');
  assert.deepEqual(errors, []);
  await close();
});

test('dragging the only selected sheet moves it and keeps it selected', async () => {
  const { page, errors, close } = await workspace({ pages: 3 });
  await sheet(page, 2).click();
  await dragInto(page, 2, docList(page, 1));
  assert.deepEqual(short(await layout(page)), { pages: ['0', '1'], docs: [[], ['2']] });
  assert.deepEqual(await selection(page), ['1:2']);
  assert.deepEqual(await barCount(page), { text: '1 pages selected', shown: true });
  assert.deepEqual(errors, []);
  await close();
});

test('a multi-selection lands as one block after the dragged sheet (X, B, A, C, Y)', async () => {
  // A = 0 and B = 1 in the Pages pane, C = 2 in the first document, X = 3 and Y = 4 in the second.
  const { page, errors, close } = await workspace({ pages: 5, docs: [[2], [3, 4]] });
  for (const p of [0, 1, 2]) await sheet(page, p).click({ modifiers: ['Control'] });
  assert.deepEqual(await selection(page), ['1:0', '1:1', '1:2']);

  const second = (want) => page.waitForFunction((want) => Array.from(
    document.querySelectorAll('.bucket [data-list]')[1].children, (s) => s.dataset.page).join() === want,
  want, { polling: 'raf' });
  // B goes up over the Documents pane's head (no list there), across, and down into the second
  // document just left of X, where it takes the first place; then right onto X, which it passes.
  const from = await pointIn(sheet(page, 1));
  const head = await pointIn(page.locator('.buckets__head'));
  const x = await sheet(page, 3).boundingBox();
  const leftOfX = { x: x.x - 6, y: x.y + x.height / 2 };
  await drag(page, from, [{ x: from.x, y: head.y }, { x: leftOfX.x, y: head.y }, leftOfX], { release: false });
  await second('1,3,4');
  await glide(page, leftOfX, await pointIn(sheet(page, 3)), 6);
  await second('3,1,4');
  await page.mouse.up();

  assert.deepEqual(short(await layout(page)), { pages: [], docs: [[], ['3', '1', '0', '2', '4']] });
  assert.deepEqual(await selection(page), []);
  assert.equal((await barCount(page)).shown, false);
  const badges = await page.locator('.bucket').nth(1).locator('.sheet__order').allTextContents();
  assert.deepEqual(badges, ['1', '2', '3', '4', '5']);
  assert.equal(await page.locator('#sourceSub').textContent(), '0 left');
  assert.deepEqual(errors, []);
  await close();
});

test('dropping a selected sheet back on its own place still gathers the selection after it', async () => {
  const { page, errors, close } = await workspace({ pages: 5 });
  for (const p of [0, 2, 4]) await sheet(page, p).click({ modifiers: ['Control'] });
  const from = await pointIn(sheet(page, 2), 0.4, 0.4);
  await drag(page, from, { x: from.x + 20, y: from.y + 20 });
  assert.equal(await copies(page), 1);
  assert.deepEqual(short(await layout(page)).pages, ['1', '2', '0', '4', '3']);
  assert.deepEqual(await selection(page), []);
  assert.deepEqual(errors, []);
  await close();
});

test('clicks within 250 ms of a drop change nothing', async () => {
  const { page, errors, close } = await workspace({ pages: 5, clock: true });
  await sheet(page, 0).click();
  const from = await pointIn(sheet(page, 0));
  const target = docList(page, 0);
  const to = await pointIn(target);
  await drag(page, from, to, {
    release: false,
    until: () => document.querySelector('.bucket [data-list] .sortable-ghost'),
  });
  // Time stands still from just before the drop, so the 250 ms are the page's own.
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
  await page.mouse.up();
  assert.deepEqual(await selection(page), ['1:0']);

  const other = await pointIn(sheet(page, 3));
  const list = await page.locator('#sourceList').boundingBox();
  const emptySpace = { x: list.x + list.width / 2, y: list.y + list.height - 10 };
  for (const p of [other, emptySpace, other]) {
    await page.mouse.click(p.x, p.y);
    assert.deepEqual(await selection(page), ['1:0']);
  }
  await page.clock.runFor(249);
  await page.mouse.click(emptySpace.x, emptySpace.y);
  assert.deepEqual(await selection(page), ['1:0']);
  await page.clock.runFor(1);
  await page.mouse.click(other.x, other.y);
  assert.deepEqual(await selection(page), ['1:3']);
  await page.mouse.click(emptySpace.x, emptySpace.y);
  assert.deepEqual(await selection(page), []);
  assert.deepEqual(errors, []);
  await close();
});

test('the floating copy keeps the grabbed point under the pointer and its size over other columns', async () => {
  const { page, errors, close } = await workspace({ pages: 3, docs: [[2]] });
  await page.locator('#col1').click();   // one wide column in the Pages pane, two in documents
  const box = await sheet(page, 0).boundingBox();
  const docSheet = await sheet(page, 2).boundingBox();
  assert.ok(box.width > docSheet.width * 1.5, `pane sheet ${box.width} vs document sheet ${docSheet.width}`);

  // Whole pixels: mouse events carry whole-pixel positions while pointer events keep fractions.
  const whole = (p) => ({ x: Math.round(p.x), y: Math.round(p.y) });
  const grab = whole({ x: box.x + box.width * 0.3, y: box.y + box.height * 0.2 });
  const copyBox = () => page.evaluate(() => {
    const r = document.querySelector('.sortable-fallback').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.6, `${what}: ${a} vs ${b}`);
  const check = async (p, where) => {
    // The page re-pins the copy every frame: take two frames to let the library move it too.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const c = await copyBox();
    near(c.x, p.x - (grab.x - box.x), `${where} left`);
    near(c.y, p.y - (grab.y - box.y), `${where} top`);
    near(c.width, box.width, `${where} width`);
    near(c.height, box.height, `${where} height`);
  };

  const overPane = { x: grab.x + 12, y: grab.y + 40 };
  const doc = whole(await pointIn(docList(page, 0), 0.7, 0.5));
  const otherDoc = whole(await pointIn(docList(page, 1), 0.5, 0.5));
  // Past the 5 px first, and on once the drag has started: the copy follows the moves after that.
  const started = { x: grab.x + 6, y: grab.y + 6 };
  await drag(page, grab, started, { release: false, steps: 3, until: () => dragFollow && dragFollow.active });
  await glide(page, started, overPane);
  await check(overPane, 'over the Pages pane');
  await glide(page, overPane, doc);
  await page.waitForFunction(() => document.querySelector('.bucket [data-list] .sortable-ghost'), null, { polling: 'raf' });
  await check(doc, 'over a document');
  await glide(page, doc, otherDoc);
  await check(otherDoc, 'over an empty document');
  await page.mouse.up();
  assert.equal(await page.locator('.sortable-fallback').count(), 0);
  assert.equal(await page.evaluate(() => dragFollow), null);
  assert.deepEqual(errors, []);
  await close();
});

test('sheets that make room slide only where they can be seen', async () => {
  const { page, errors, close } = await workspace({ pages: 2 });
  // A long first document: 60 sheets, most of them scrolled out of sight inside its card.
  await page.evaluate(() => {
    const list = document.querySelector('.bucket [data-list]');
    for (let i = 0; i < 60; i++) list.appendChild(makeSheet(9, i, '', '#888', 480, 622));
    refresh();
    window.__slid = new Set();
    new MutationObserver((muts) => {
      for (const m of muts) {
        const t = m.target;
        if (t.classList.contains('sheet') && t.dataset.src === '9' && t.style.transition.includes('transform')) window.__slid.add(Number(t.dataset.page));
      }
    }).observe(list, { subtree: true, attributes: true, attributeFilter: ['style'] });
  });
  const first = page.locator('.sheet[data-src="9"][data-page="0"]');
  const from = await pointIn(first);
  const to = await pointIn(page.locator('#sourceList'), 0.5, 0.8);
  await drag(page, from, to, { until: () => document.querySelector('#sourceList > .sortable-ghost') });
  const slid = await page.evaluate(() => [...window.__slid].sort((a, b) => a - b));
  const { seen, shown } = await page.evaluate(() => {
    const list = document.querySelector('.bucket [data-list]');
    const box = list.getBoundingClientRect();
    const inView = Array.from(list.children).filter((s) => { const r = s.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; });
    return { seen: inView.length, shown: inView.map((s) => Number(s.dataset.page)) };
  });
  assert.ok(seen >= 2 && seen < 20, `sheets in view: ${seen}`);
  for (const p of shown) assert.ok(slid.includes(p), `sheet ${p} in view slid (slid: ${slid})`);
  assert.ok(Math.max(...slid) < 30, `no sheet far out of view slid (slid: ${slid})`);
  assert.deepEqual((await layout(page)).pages.at(-1), '9:0');
  assert.deepEqual(errors, []);
  await close();
});

test('a press on the preview button never starts a drag', async () => {
  const { page, errors, close } = await workspace({ pages: 3 });
  await sheet(page, 1).hover();
  const zoom = await pointIn(sheet(page, 1).locator('.sheet__zoom'));
  await drag(page, zoom, { x: zoom.x + 60, y: zoom.y + 80 });
  assert.equal(await copies(page), 0);
  assert.deepEqual(short(await layout(page)).pages, ['0', '1', '2']);
  assert.deepEqual(await selection(page), []);
  assert.deepEqual(errors, []);
  await close();
});

// Each case starts from an empty selection. Clicks name a sheet by list and position:
// 'p3' is the fourth sheet of the Pages pane, 'd1' the second sheet of the first document;
// 'pane' is empty space in the Pages pane, 'head' the Documents pane's head, 'zoom2' the
// preview button of the third sheet.
const CLICK_CASES = [
  { name: 'plain click selects', clicks: [['p1']], want: ['p1'] },
  { name: 'plain click on the only selected sheet deselects', clicks: [['p1'], ['p1']], want: [] },
  { name: 'plain click on another sheet moves the selection', clicks: [['p1'], ['p3']], want: ['p3'] },
  { name: 'Ctrl adds', clicks: [['p1'], ['p3', 'Control']], want: ['p1', 'p3'] },
  { name: 'Meta adds like Ctrl', clicks: [['p1', 'Meta'], ['p4', 'Meta']], want: ['p1', 'p4'] },
  { name: 'Ctrl on a selected sheet removes it', clicks: [['p1'], ['p3', 'Control'], ['p1', 'Control']], want: ['p3'] },
  { name: 'plain click on one of several keeps only that one', clicks: [['p1'], ['p3', 'Control'], ['p3']], want: ['p3'] },
  { name: 'Shift selects the range from the anchor', clicks: [['p1'], ['p4', 'Shift']], want: ['p1', 'p2', 'p3', 'p4'] },
  { name: 'Shift range backwards', clicks: [['p4'], ['p1', 'Shift']], want: ['p1', 'p2', 'p3', 'p4'] },
  { name: 'Shift range replaces the selection', clicks: [['p0'], ['p5', 'Control'], ['p2', 'Shift']], want: ['p2', 'p3', 'p4', 'p5'] },
  { name: 'a second Shift click acts as a plain click', clicks: [['p1'], ['p3', 'Shift'], ['p5', 'Shift']], want: ['p5'] },
  { name: 'Ctrl+Shift keeps adding ranges from the same anchor', clicks: [['p2'], ['p0', 'Control', 'Shift'], ['p4', 'Control', 'Shift']], want: ['p0', 'p1', 'p2', 'p3', 'p4'] },
  { name: 'Ctrl+Shift adds to a selection', clicks: [['p5'], ['p1', 'Control'], ['p3', 'Control', 'Shift']], want: ['p1', 'p2', 'p3', 'p5'] },
  { name: 'Ctrl+Shift without an anchor toggles', clicks: [['p2', 'Control', 'Shift']], want: ['p2'] },
  { name: 'a deselected sheet is still the anchor', clicks: [['p1', 'Control'], ['p1', 'Control'], ['p3', 'Shift']], want: ['p1', 'p2', 'p3'] },
  { name: 'Shift without an anchor acts as a plain click', clicks: [['p2', 'Shift']], want: ['p2'] },
  { name: 'Shift into another list acts as a plain click', clicks: [['p1'], ['d1', 'Shift']], want: ['d1'] },
  { name: 'Shift range within a document', clicks: [['d2'], ['d0', 'Shift']], want: ['d0', 'd1', 'd2'] },
  { name: 'Ctrl selects across lists', clicks: [['d0'], ['p1', 'Control']], want: ['p1', 'd0'] },
  { name: 'empty list space clears', clicks: [['p1'], ['p3', 'Control'], ['pane']], want: [] },
  { name: 'a pane head leaves the selection', clicks: [['p1'], ['head']], want: ['p1'] },
  { name: 'the preview button neither selects nor clears', clicks: [['p1'], ['zoom2']], want: ['p1'] },
];

test('click rules', async () => {
  // Pages pane: pages 0-5 of the PDF; first document: pages 6, 7, 8.
  const { page, errors, close } = await workspace({ pages: 9, docs: [[6, 7, 8]] });
  const labelOf = (name) => (name[0] === 'p' ? `1:${name.slice(1)}` : `1:${6 + Number(name.slice(1))}`);
  const target = (name) => {
    if (name === 'pane') return page.locator('#sourceList');
    if (name === 'head') return page.locator('.buckets__head');
    if (name.startsWith('zoom')) return sheet(page, Number(name.slice(4))).locator('.sheet__zoom');
    return sheet(page, Number(labelOf(name).split(':')[1]));
  };
  for (const c of CLICK_CASES) {
    await page.evaluate(() => { clearSelection(); closeModal(); });
    for (const [name, ...modifiers] of c.clicks) {
      const el = target(name);
      if (name === 'pane') {
        const b = await el.boundingBox();
        await page.mouse.click(b.x + b.width / 2, b.y + b.height - 8);
      } else if (name === 'head') {
        await el.click({ position: { x: 5, y: 5 } });
      } else {
        await el.click({ modifiers });
      }
    }
    assert.deepEqual(await selection(page), c.want.map(labelOf), c.name);
    const bar = await barCount(page);
    assert.deepEqual(bar, { text: `${c.want.length} pages selected`, shown: c.want.length > 0 }, c.name);
  }
  assert.deepEqual(errors, []);
  await close();
});

test('the selection bar lists "↩ Pages" and every document, and moves the selection in tree order', async () => {
  const { page, errors, close } = await workspace({ pages: 6, docs: [[4], [5], []] });
  const odd = '<b onmouseover="x()">&amp; "Q" \'s</b>';
  await page.locator('.bucket__name').nth(1).fill(odd);
  await page.locator('.bucket__name').nth(2).fill('');

  await sheet(page, 1).click();
  const options = () => page.locator('#selMove option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(await options(), [
    ['', 'Move to...'], ['__source', '\u21A9 Pages'], ['1', 'Part 1'], ['2', odd], ['3', 'Document 3'],
  ]);
  assert.equal(await page.locator('#selMove b').count(), 0);
  assert.equal(await page.locator('#selMove').inputValue(), '');
  assert.deepEqual(await barCount(page), { text: '1 pages selected', shown: true });

  // Selection across lists, picked out of tree order: it lands in tree order at the end.
  await sheet(page, 5).click({ modifiers: ['Control'] });
  await sheet(page, 3).click({ modifiers: ['Control'] });
  await page.locator('#selMove').selectOption('1');
  assert.deepEqual(short(await layout(page)), { pages: ['0', '2'], docs: [['4', '1', '3', '5'], [], []] });
  assert.deepEqual(await selection(page), []);
  assert.equal((await barCount(page)).shown, false);
  assert.deepEqual(await page.locator('.bucket').first().locator('.sheet__order').allTextContents(), ['1', '2', '3', '4']);
  assert.equal(await page.locator('#sourceSub').textContent(), '2 left');

  // Back to the Pages pane: sheets already there go to its end too.
  await sheet(page, 0).click();
  await sheet(page, 3).click({ modifiers: ['Control'] });
  await page.locator('#selMove').selectOption('__source');
  assert.deepEqual(short(await layout(page)), { pages: ['2', '0', '3'], docs: [['4', '1', '5'], [], []] });

  // A document removed after the list was built: choosing it does nothing.
  await sheet(page, 2).click();
  await page.locator('.bucket').nth(1).locator('.bucket__del').click();
  assert.deepEqual(await selection(page), ['1:2']);
  await page.locator('#selMove').selectOption('2');
  assert.deepEqual(short(await layout(page)), { pages: ['2', '0', '3'], docs: [['4', '1', '5'], []] });
  assert.deepEqual(await selection(page), ['1:2']);

  // "Clear" empties the selection and the bar slides away.
  await page.locator('#selClear').click();
  assert.deepEqual(await selection(page), []);
  assert.equal((await barCount(page)).shown, false);
  assert.deepEqual(errors, []);
  await close();
});
