// Moving pages in the real app (WebKitGTK) through WebDriver: one drag between lists with
// WebDriver's pointer actions, and one move through the selection bar with element clicks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, closeHost } from '../support/host.mjs';
import { makePdf, writeFile, tempDir } from '../support/fixtures.mjs';
import { webdriver, pressAndMove } from '../support/drag.mjs';

let app;
let pdf;
let wd;

function layout() {
  return app.exec(() => ({
    pages: Array.from(els.sourceList.querySelectorAll('.sheet'), (s) => s.dataset.page),
    docs: Array.from(document.querySelectorAll('.bucket [data-list]'), (l) => Array.from(l.querySelectorAll('.sheet'), (s) => s.dataset.page)),
    selected: orderedSelection().map((s) => s.dataset.page),
    left: els.sourceSub.textContent,
    counts: Array.from(document.querySelectorAll('.bucket__count'), (c) => c.textContent),
    badges: Array.from(document.querySelectorAll('.bucket [data-list] .sheet__order'), (b) => b.title),
  }));
}

// Waits for the page's state; a timeout names what was awaited and where the sheets stand.
async function until(what, fn, ...args) {
  try {
    return await app.waitFor(fn, ...args);
  } catch (e) {
    throw new Error(`${what}: ${e.message}; now ${JSON.stringify(await layout())}`);
  }
}

before(async () => {
  pdf = writeFile(tempDir('tessera-e2e-moving-'), 'Pages.pdf', await makePdf({ pages: 4, label: 'Pages' }));
  app = await startApp();
  wd = webdriver(app);
  await app.waitFor(() => document.readyState === 'complete' && typeof addSourceFromPath === 'function');
  // Through the real bridge: read_binary answers the file's bytes.
  await app.exec((p) => { addSourceFromPath(p); return true; }, pdf);
  await app.waitFor(() => els.sourceList.querySelectorAll('.sheet').length === 4 && document.querySelectorAll('.bucket').length === 2);
});

after(closeHost);

test('a sheet dragged with the pointer from the Pages pane into a document', { timeout: 180_000 }, async () => {
  const { from, to } = await app.exec(() => {
    const c = (el, fx, fy) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width * fx), y: Math.round(r.top + r.height * fy) }; };
    return { from: c(els.sourceList.querySelectorAll('.sheet')[1], 0.5, 0.4), to: c(document.querySelectorAll('.bucket [data-list]')[1], 0.5, 0.5) };
  });
  await wd.pointer(pressAndMove(from, [to]));
  // The dragged sheet stands in the second document before the button is let go.
  await until('the sheet over the second document', () => {
    const copy = document.querySelector('.sortable-fallback');
    return !!copy && !!document.querySelectorAll('.bucket [data-list]')[1].querySelector('.sortable-ghost') && copy.style.position === 'fixed';
  });
  await wd.pointer([{ type: 'pointerUp', button: 0 }]);
  await until('the drop', () => !document.querySelector('.sortable-fallback') && dragFollow === null);
  assert.deepEqual(await layout(), {
    pages: ['0', '2', '3'], docs: [[], ['1']], selected: [], left: '3 left', counts: ['0', '1'], badges: ['Page 1 of 1 in "Part 2"'],
  });
});

test('two sheets moved into a document through the selection bar', { timeout: 180_000 }, async () => {
  // Clicks right after a drop change nothing, and toasts lie over the bar: wait for both to pass.
  await until('the page at rest', () => !justDragged && els.toastStack.children.length === 0);
  await wd.click('#sourceList .sheet[data-page="3"]');
  // Ctrl+click: the key is held down in one call, stays down through the click, and is let go.
  const at = await app.exec(() => {
    const r = document.querySelector('#sourceList .sheet[data-page="0"]').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  });
  const CONTROL = '\uE009';
  await wd.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: CONTROL }] }]);
  await wd.pointer([
    { type: 'pointerMove', duration: 0, origin: 'viewport', x: at.x, y: at.y },
    { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
  ]);
  await wd.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyUp', value: CONTROL }] }]);
  await until('two sheets selected', () => els.selbar.classList.contains('show') && els.selCount.textContent === '2');
  const options = await app.exec(() => Array.from(els.selMove.options, (o) => [o.value, o.textContent]));
  assert.deepEqual(options, [['', 'Move to...'], ['__source', '\u21A9 Pages'], ['1', 'Part 1'], ['2', 'Part 2']]);
  // The bar slides in; choose once it stands still.
  await until('the bar in place', () => {
    const t = getComputedStyle(els.selbar).transform;
    return els.toastStack.children.length === 0 && (t === 'none' || new DOMMatrixReadOnly(t).f === 0);
  });
  await wd.click('#selMove option[value="2"]');
  await until('the bar gone after the move', () => !els.selbar.classList.contains('show'));
  assert.deepEqual(await layout(), {
    pages: ['2'], docs: [[], ['1', '0', '3']], selected: [], left: '1 left', counts: ['0', '3'],
    badges: ['Page 1 of 3 in "Part 2"', 'Page 2 of 3 in "Part 2"', 'Page 3 of 3 in "Part 2"'],
  });
});
