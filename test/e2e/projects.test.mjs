// Project files through the real host: saved through its save dialog and write_text, reopened
// in a new run of the program through its open dialog and read_text.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, closeHost, recordToasts } from '../support/host.mjs';
import { makePdf, writeFile, tempDir } from '../support/fixtures.mjs';

after(closeHost);

function workspace() {
  const refs = (list) => Array.from(list.querySelectorAll('.sheet'), (s) => `${s.dataset.src}:${s.dataset.page}`);
  return {
    sources: sources.map((s) => ({ id: s.id, name: s.name, color: s.color, pages: s.doc.numPages })),
    tray: refs(els.sourceList),
    buckets: Array.from(els.bucketsList.querySelectorAll('.bucket'), (b) => ({
      id: b.dataset.id, color: b.dataset.color, name: b.querySelector('.bucket__name').value, pages: refs(b.querySelector('[data-list]')),
    })),
    cols: viewCols,
  };
}

test('save through the save dialog, reopen through the open dialog in a new run', async () => {
  const dir = tempDir();
  const bytes = await makePdf({ pages: 3, label: 'Kept' });
  const src = writeFile(dir, 'Kept.pdf', bytes);
  const file = path.join(dir, 'work.json');

  const first = await startApp();
  await first.exec(recordToasts);
  await first.exec((p) => addSourceFromPath(p), src);
  await first.waitFor(() => window.__toasts.some((t) => t.startsWith('Added "Kept.pdf"')));
  await first.exec(() => {
    const list = document.querySelectorAll('.bucket [data-list]')[1];
    list.append(document.querySelector('#sourceList .sheet[data-page="2"]'), document.querySelector('#sourceList .sheet[data-page="0"]'));
    document.querySelectorAll('.bucket__name')[1].value = 'Chosen';
    setCols(1);
    refresh();
    return true;
  });
  const saved = await first.exec(workspace);
  await first.exec(() => { els.saveProjBtn.click(); return true; });
  await first.chooseInDialog('Save File', file);
  await first.waitFor(() => window.__toasts.includes('Project saved.'));
  await first.close();

  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  assert.equal(data.app, 'ruvezorare');
  assert.ok(Buffer.from(data.sources[0].bytes, 'base64').equals(bytes), 'the source travels unchanged');

  const second = await startApp();
  await second.exec(recordToasts);
  await second.exec(() => { els.openProjBtn2.click(); return true; });
  await second.chooseInDialog('Open File', file);
  await second.waitFor(() => window.__toasts.length > 0);
  assert.deepEqual(await second.exec(() => window.__toasts), ['Project opened - pick up where you left off.']);
  assert.deepEqual(await second.exec(workspace), saved);
  assert.deepEqual(saved.tray, ['1:1']);
  assert.deepEqual(saved.buckets[1].pages, ['1:2', '1:0']);
  await second.close();
});
