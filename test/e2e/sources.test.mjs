// Source PDFs in the real app under Xvfb: a real manual through the real open dialog, a password
// typed into the page's own dialog, files dropped on the window from another program, and a path
// the host cannot read.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, closeHost, xdo } from '../support/host.mjs';
import { makePdf, encryptPdf, writeFile, tempDir } from '../support/fixtures.mjs';

// A real multi-page PDF from a Debian documentation package (camlidl-doc, installed by setup).
const MANUAL = '/usr/share/doc/camlidl/camlidl-1.04.doc.pdf';

const dir = tempDir('tessera-e2e-sources-');
const files = {};
let app;

before(async () => {
  files.scan = writeFile(dir, 'Scan.PDF', await makePdf({ pages: 3, label: 'Scan' }));
  files.photo = writeFile(dir, 'photo.png', Buffer.from('not a picture'));
  files.second = writeFile(dir, 'second.pdf', await makePdf({ pages: [{ size: [595.28, 841.89] }, { size: [841.89, 595.28] }] }));
  const plain = writeFile(dir, 'plain.pdf', await makePdf({ pages: 2, label: 'Locked' }));
  files.locked = encryptPdf(plain, path.join(dir, 'Locked.pdf'), 'open sesame');
  app = await startApp();
  await app.waitFor(() => document.readyState === 'complete' && typeof sources !== 'undefined');
});

after(closeHost);

// The newest toast the test has not looked at yet (toasts stay 3 s).
async function nextToast() {
  return app.waitFor(() => {
    const t = [...els.toastStack.children].find((e) => !e.dataset.seen);
    if (!t) return null;
    t.dataset.seen = '1';
    return { text: t.textContent, err: t.classList.contains('err') };
  });
}

function state() {
  return app.exec(() => ({
    sources: sources.map((s) => [s.id, s.name, s.doc.numPages]),
    sheets: [...els.sourceList.querySelectorAll('.sheet')].map((s) => `${s.dataset.src}:${s.dataset.page}`),
    chip: els.fileName.textContent,
    widths: [...els.sourceList.querySelectorAll('.sheet img')].map((i) => i.naturalWidth),
  }));
}

test('a real manual through the real open dialog', { timeout: 300_000 }, async () => {
  await app.exec(() => { els.fileInput.click(); return true; });
  await app.chooseInDialog('Open Files', MANUAL);
  assert.deepEqual(await nextToast(), { err: false, text: 'Added "camlidl-1.04.doc.pdf" - 26 pages.' });
  const s = await state();
  assert.deepEqual(s.sources, [[1, 'camlidl-1.04.doc.pdf', 26]]);
  assert.equal(s.sheets.length, 26);
  assert.deepEqual([...new Set(s.widths)], [480]);
  assert.equal(s.chip, 'camlidl-1.04.doc.pdf');
  // The preview renders the page afresh in the real web view.
  await app.exec(() => { document.querySelectorAll('.sheet__zoom')[3].click(); return true; });
  await app.waitFor(() => preview.task === null && els.modal.classList.contains('show') && els.modalCanvas.width === 900);
  assert.equal(await app.exec(() => els.modalTitle.textContent), 'camlidl-1.04.doc.pdf - page 4');
  await xdo('windowfocus', '--sync', app.windowId);
  await xdo('key', 'Escape');
  await app.waitFor(() => !els.modal.classList.contains('show'));
});

test('a password typed into the page\'s own dialog', { timeout: 300_000 }, async () => {
  await app.exec(() => { els.fileInput2.click(); return true; });
  await app.chooseInDialog('Open Files', files.locked);
  await app.waitFor(() => {
    const d = document.querySelector('dialog.pw-dialog');
    return d && d.open && document.activeElement === d.querySelector('input[type=password]');
  });
  assert.equal(await app.exec(() => document.querySelector('.pw-dialog__text').textContent),
    '"Locked.pdf" is password-protected. Enter its password:');
  await xdo('windowfocus', '--sync', app.windowId);
  await xdo('type', '--window', app.windowId, '--delay', '20', 'open sesame');
  await xdo('key', '--window', app.windowId, 'Return');
  assert.deepEqual(await nextToast(), { err: false, text: 'Added "Locked.pdf" - 2 pages.' });
  assert.equal(await app.exec(() => getSource(2).password), 'open sesame');
  assert.equal(await app.exec(() => document.querySelectorAll('dialog').length), 0);
});

test('files dropped from another program: PDFs in any letter case, others skipped', { timeout: 300_000 }, async () => {
  await app.dropFiles([files.scan, files.photo, files.second]);
  assert.deepEqual(await nextToast(), { err: false, text: 'Added "Scan.PDF" - 3 pages.' });
  assert.deepEqual(await nextToast(), { err: false, text: 'Added "second.pdf" - 2 pages.' });
  const s = await state();
  assert.deepEqual(s.sources.slice(2), [[3, 'Scan.PDF', 3], [4, 'second.pdf', 2]]);
  assert.deepEqual(s.sheets.slice(-5), ['3:0', '3:1', '3:2', '4:0', '4:1']);
  assert.equal(s.chip, '4 PDFs \u00B7 33 pages');
  assert.equal(await app.exec(() => [...els.toastStack.children].filter((t) => !t.dataset.seen).length), 0, 'the picture is skipped without a word');
  assert.equal(await app.exec(() => location.href.startsWith('file:')), false, 'the web view did not open the file');
});

test('a path the host cannot read', { timeout: 120_000 }, async () => {
  const missing = path.join(dir, 'gone.pdf');
  assert.equal(fs.existsSync(missing), false);
  await app.exec((p) => addSourceFromPath(p).then(() => true), missing);
  assert.deepEqual(await nextToast(), { err: true, text: `Could not read "${missing}": No such file or directory (os error 2)` });
  assert.equal((await state()).sources.length, 4);
});
