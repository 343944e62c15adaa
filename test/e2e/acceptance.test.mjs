// The typical use, end to end, in the real app under Xvfb, as a person would do it: a real
// manual dropped from another program, pages dragged with the real pointer, every document
// exported through the real folder dialog, the workspace saved, cleared and reopened through
// the real save and open dialogs. Screenshots of each step go to test-results/acceptance/.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { startApp, closeHost, xdo, ROOT, recordToasts } from '../support/host.mjs';
import { tempDir, pdfPageCount, pdfPageText, qpdfCheck } from '../support/fixtures.mjs';

// A real multi-page PDF from a Debian documentation package (camlidl-doc, installed by setup).
const MANUAL = '/usr/share/doc/camlidl/camlidl-1.04.doc.pdf';
const NAME = path.basename(MANUAL);
const SHOTS = path.join(ROOT, 'test-results', 'acceptance');

after(closeHost);

// Where a page element's centre is on the screen: the web view fills the window.
async function screenPoint(app, selector, index = 0) {
  const geo = Object.fromEntries((await xdo('getwindowgeometry', '--shell', app.windowId))
    .trim().split('\n').map((l) => l.split('=')));
  const r = await app.exec((sel, i) => {
    const el = document.querySelectorAll(sel)[i];
    el.scrollIntoView({ block: 'nearest' });
    const b = el.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + Math.min(b.height / 2, 40) };
  }, selector, index);
  return { x: Math.round(Number(geo.X) + r.x), y: Math.round(Number(geo.Y) + r.y) };
}

// Press, move in small steps past the drag threshold and on to the target, release.
async function pointerDrag(from, to) {
  await xdo('mousemove', '--sync', from.x, from.y);
  await xdo('mousedown', 1);
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    await xdo('mousemove', Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
    await delay(60);
  }
  // Let the drag list notice where the pointer rests before the release.
  await delay(300);
  await xdo('mousemove', to.x + 1, to.y + 1);
  await delay(300);
  await xdo('mouseup', 1);
}

async function ctrlClick(point) {
  await xdo('mousemove', '--sync', point.x, point.y);
  await xdo('keydown', 'ctrl');
  await xdo('click', 1);
  await xdo('keyup', 'ctrl');
}

// The workspace as the user sees it: every list with the pages it holds, in order.
function workspace(app) {
  return app.exec(() => ({
    sources: sources.map((s) => ({ id: s.id, name: s.name, color: s.color, pages: s.doc.numPages })),
    tray: [...els.sourceList.querySelectorAll('.sheet')].map((s) => `${s.dataset.src}:${s.dataset.page}`),
    docs: [...document.querySelectorAll('.bucket')].map((b) => ({
      id: b.dataset.id,
      color: b.dataset.color,
      name: b.querySelector('.bucket__name').value,
      pages: [...b.querySelectorAll('[data-list] .sheet')].map((s) => `${s.dataset.src}:${s.dataset.page}`),
    })),
    legend: [...els.srcChips.querySelectorAll('.src-chip__name')].map((n) => n.textContent),
    chip: els.fileName.textContent,
    left: els.sourceSub.textContent,
    cols: viewCols,
    exportEnabled: !els.exportAll.disabled,
  }));
}

const toastShown = (app, text) => app.waitFor((t) => window.__toasts.includes(t), text);

test('drop, sort, export all, save, start afresh and reopen, in the real app', { timeout: 600_000 }, async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  const out = tempDir('tessera-accept-');
  const app = await startApp();
  const shot = (n) => app.screenshot(path.join(SHOTS, `${n}.png`));

  // 1. A real manual dropped on the window from another program.
  await app.waitFor(() => document.readyState === 'complete');
  await app.exec(recordToasts);
  await shot('01-start');
  await app.dropFiles([MANUAL]);

  // 2. Its sheets, the first two documents, legend, chip, counts and the added message.
  await toastShown(app, `Added "${NAME}" - 26 pages.`);
  let ws = await workspace(app);
  assert.deepEqual(ws.sources, [{ id: 1, name: NAME, color: '#3B5BFF', pages: 26 }]);
  assert.equal(ws.tray.length, 26);
  assert.deepEqual(ws.docs.map((d) => [d.id, d.name, d.color, d.pages.length]), [['1', 'Part 1', '#3B5BFF', 0], ['2', 'Part 2', '#E8590C', 0]]);
  assert.deepEqual(ws.legend, [NAME]);
  assert.equal(ws.chip, NAME);
  assert.equal(ws.left, '26 left');
  assert.equal(ws.exportEnabled, false);
  await shot('02-dropped');

  // 3. The first page alone into "Part 1", then pages 2 and 3 together into "Part 2".
  await pointerDrag(await screenPoint(app, '#sourceList .sheet', 0), await screenPoint(app, '.bucket [data-list]', 0));
  await app.waitFor(() => document.querySelectorAll('.bucket')[0].querySelectorAll('.sheet').length === 1);
  // Clicks right after a drop are ignored on purpose; a person takes longer than that.
  await app.waitFor(() => !justDragged);
  await ctrlClick(await screenPoint(app, '#sourceList .sheet', 0));
  await app.waitFor(() => selected.size === 1);
  await ctrlClick(await screenPoint(app, '#sourceList .sheet', 1));
  await app.waitFor(() => selected.size === 2 && els.selbar.classList.contains('show'));
  await shot('03-selected');
  await pointerDrag(await screenPoint(app, '#sourceList .sheet', 0), await screenPoint(app, '.bucket [data-list]', 1));
  await app.waitFor(() => document.querySelectorAll('.bucket')[1].querySelectorAll('.sheet').length === 2 && selected.size === 0);
  ws = await workspace(app);
  assert.deepEqual(ws.docs.map((d) => d.pages), [['1:0'], ['1:1', '1:2']]);
  assert.equal(ws.left, '23 left');
  assert.equal(ws.exportEnabled, true);
  await shot('04-sorted');

  // 4. Every document into a folder chosen in the real folder dialog.
  await app.exec(() => { els.exportAll.click(); return true; });
  await app.chooseInDialog('Choose a folder for the exported PDFs', out);
  await toastShown(app, 'Exported 2 documents.');
  const part1 = path.join(out, 'Part 1.pdf');
  const part2 = path.join(out, 'Part 2.pdf');
  for (const [file, pages] of [[part1, [1]], [part2, [2, 3]]]) {
    assert.ok(qpdfCheck(file), `${file} passes qpdf --check`);
    assert.equal(pdfPageCount(file), pages.length);
    pages.forEach((n, i) => assert.equal(pdfPageText(file, i + 1), pdfPageText(MANUAL, n)));
  }
  await shot('05-exported');

  // 5. Save the project, start afresh, reopen it: everything is back.
  await app.exec(() => { setCols(1); return true; });
  const before = await workspace(app);
  const project = path.join(out, 'work.json');
  await app.exec(() => { els.saveProjBtn.click(); return true; });
  await app.chooseInDialog('Save File', project);
  await toastShown(app, 'Project saved.');
  assert.ok(fs.statSync(project).size > fs.statSync(MANUAL).size);

  await app.exec(() => { els.newBtn.click(); return true; });
  await app.waitFor(() => document.readyState === 'complete' && typeof sources !== 'undefined' && sources.length === 0
    && !els.dropzone.classList.contains('hide'));
  await app.exec(recordToasts);
  await shot('06-new-file');

  await app.exec(() => { els.openProjBtn2.click(); return true; });
  await app.chooseInDialog('Open File', project);
  await app.waitFor(() => sources.length === 1 && !els.progress.classList.contains('show')).catch(async (e) => {
    execFileSync('import', ['-display', app.display, '-window', 'root', path.join(SHOTS, '07-failed.png')]);
    throw e;
  });
  assert.deepEqual(await workspace(app), before);
  await shot('07-reopened');

  await app.close();
});
