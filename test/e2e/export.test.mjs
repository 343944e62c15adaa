// Export through the real host: its save and folder dialogs (driven with xdotool) and its
// write_binary command writing real files.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, closeHost, recordToasts } from '../support/host.mjs';
import { makePdf, writeFile, tempDir, qpdfCheck, pdfPageCount, pdfPageText } from '../support/fixtures.mjs';

after(closeHost);

function pagesOf(file) {
  assert.ok(qpdfCheck(file), `qpdf --check passes for ${path.basename(file)}`);
  return Array.from({ length: pdfPageCount(file) }, (_, i) => pdfPageText(file, i + 1));
}

test('one document through the save dialog, then all documents through the folder dialog', async () => {
  const dir = tempDir();
  const src = writeFile(dir, 'Source.pdf', await makePdf({ pages: 4, label: 'Real' }));
  const app = await startApp();
  await app.exec(recordToasts);
  await app.exec((p) => addSourceFromPath(p), src);
  await app.waitFor(() => window.__toasts.some((t) => t.startsWith('Added "Source.pdf"')));
  // "Part 1" gets pages 4 and 2, "Part 2" page 1; page 3 stays in the Pages pane.
  await app.exec(() => {
    const [one, two] = document.querySelectorAll('.bucket [data-list]');
    const sheet = (k) => document.querySelector(`#sourceList .sheet[data-page="${k}"]`);
    one.append(sheet(3), sheet(1));
    two.append(sheet(0));
    refresh();
    return true;
  });

  const single = path.join(dir, 'chosen-name.pdf');
  await app.exec(() => { document.querySelector('.bucket__export').click(); return true; });
  await app.chooseInDialog('Save File', single);
  await app.waitFor(() => window.__toasts.includes('Saved "Part 1.pdf" - 2 pages.'));
  assert.deepEqual(pagesOf(single), ['Real p4', 'Real p2']);

  const folder = fs.mkdtempSync(path.join(dir, 'out-'));
  await app.exec(() => { els.exportAll.click(); return true; });
  await app.chooseInDialog('Choose a folder for the exported PDFs', folder);
  await app.waitFor(() => window.__toasts.includes('Exported 2 documents.'));
  assert.deepEqual(fs.readdirSync(folder).sort(), ['Part 1.pdf', 'Part 2.pdf']);
  assert.deepEqual(pagesOf(path.join(folder, 'Part 1.pdf')), ['Real p4', 'Real p2']);
  assert.deepEqual(pagesOf(path.join(folder, 'Part 2.pdf')), ['Real p1']);
  assert.equal(await app.exec(() => els.exportAll.disabled), false);
  await app.close();
});
