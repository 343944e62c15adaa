import { test, describe, after, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import {
  makePdf, makeSharedImagePdf, encryptPdf, writeFile, tempDir, qpdfCheck, pdfPageCount, pdfPageText,
} from '../support/fixtures.mjs';
import { seedWorkspace, watchToasts } from '../support/workspace.mjs';

after(closeBrowser);

const EXPORT_FAILED = 'Export failed. See the console for details.';

// Every page of an output file, as text, after checking the file with qpdf.
function outputPages(file) {
  assert.ok(fs.existsSync(file), `${file} was written`);
  assert.ok(qpdfCheck(file), `qpdf --check passes for ${path.basename(file)}`);
  const n = pdfPageCount(file);
  return Array.from({ length: n }, (_, i) => pdfPageText(file, i + 1));
}

async function nativePage() {
  const opened = await openPage({ native: true });
  const toasts = await watchToasts(opened.page);
  return { ...opened, toasts };
}

// "Export all documents" with the host's folder dialog answering a new folder; gives the folder.
async function exportAllInto(page, host) {
  const dir = tempDir();
  host.answerOpen(dir);
  await page.click('#exportAllBtn');
  return dir;
}

function exportButton(page, index) {
  return page.locator('.bucket').nth(index).locator('.bucket__export');
}

let A, B, C;
before(async () => {
  A = await makePdf({ pages: 3, label: 'Alpha' });
  B = await makePdf({ pages: 3, label: 'Bravo' });
  C = await makePdf({ pages: 3, label: 'Charlie' });
});

describe('one document', () => {
  test('pages of three sources in mixed order keep the list order; each source is parsed once', async () => {
    const { page, host, toasts, errors, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: A, name: 'a.pdf' }, { bytes: B, name: 'b.pdf' }, { bytes: C, name: 'c.pdf' }],
      buckets: [{ name: 'Mixed', pages: [[2, 1], [1, 2], [3, 0], [1, 0], [2, 2], [3, 2]] }],
    });
    await page.evaluate(() => {
      window.__loads = 0;
      const load = PDFLib.PDFDocument.load.bind(PDFLib.PDFDocument);
      PDFLib.PDFDocument.load = (...args) => { window.__loads++; return load(...args); };
    });
    const dir = tempDir();
    const out = path.join(dir, 'chosen.pdf');
    host.answerSave(out);
    await exportButton(page, 0).click();
    await toasts.waitFor('Saved "Mixed.pdf" - 6 pages.');

    assert.deepEqual(outputPages(out), ['Bravo p2', 'Alpha p3', 'Charlie p1', 'Alpha p1', 'Bravo p3', 'Charlie p3']);
    assert.equal(await page.evaluate(() => window.__loads), 3);
    const [save] = host.callsOf('save');
    assert.deepEqual(save.args, { defaultPath: 'Mixed.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] });
    // The document is left as it was and exports again.
    assert.equal(await page.locator('.bucket [data-list] .sheet').count(), 6);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a one-page document says "1 page."; an empty one opens no dialog', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: A, name: 'a.pdf' }],
      buckets: [{ name: 'One', pages: [[1, 2]] }, { name: 'Empty', pages: [] }],
    });
    const out = path.join(tempDir(), 'One.pdf');
    host.answerSave(out);
    await exportButton(page, 0).click();
    await toasts.waitFor('Saved "One.pdf" - 1 page.');
    assert.deepEqual(outputPages(out), ['Alpha p3']);

    await exportButton(page, 1).click();
    await toasts.waitFor('That document has no pages yet.');
    assert.equal(host.callsOf('save').length, 1);
    await close();
  });

  test('cancelling the save dialog writes nothing and says nothing', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, { sources: [{ bytes: A }], buckets: [{ name: 'Part 1', pages: [[1, 0]] }] });
    // The button's own handler, awaited to its end.
    await page.evaluate(() => exportBucket(document.querySelector('.bucket')));
    assert.equal(host.callsOf('save').length, 1);
    assert.equal(host.callsOf('invoke', 'write_binary').length, 0);
    assert.deepEqual(await toasts.all(), []);
    await close();
  });

  test('a document whose sources are all gone is not written as a blank page', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, { sources: [{ bytes: A }], buckets: [{ name: 'Orphans', pages: [[7, 0], [7, 1]] }] });
    host.answerSave(path.join(tempDir(), 'x.pdf'));
    await exportButton(page, 0).click();
    await toasts.waitFor('That document has no pages yet.');
    assert.equal(host.callsOf('save').length, 0);
    assert.equal(host.callsOf('invoke', 'write_binary').length, 0);
    await close();
  });

  test('a failing write shows the export failure message', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, { sources: [{ bytes: A }], buckets: [{ name: 'Part 1', pages: [[1, 0]] }] });
    host.answerSave(path.join(tempDir(), 'no-such-dir', 'Part 1.pdf'));
    await exportButton(page, 0).click();
    await toasts.waitFor(EXPORT_FAILED);
    assert.equal((await toasts.all()).length, 1);
    await close();
  });
});

describe('file names', () => {
  test('safeName follows the table', async () => {
    const { page, close } = await openPage();
    const cases = [
      ['Part 1', 3, 'Part 1.pdf'],
      ['  Invoices 2024  ', 3, 'Invoices 2024.pdf'],
      ['Q1: Sales/Costs', 3, 'Q1- Sales-Costs.pdf'],
      ['a<>b', 3, 'a-b.pdf'],
      ['C:\\temp\\x', 3, 'C-temp-x.pdf'],
      ['', 3, 'document-3.pdf'],
      ['    ', 3, 'document-3.pdf'],
      ['x'.repeat(100), 3, 'x'.repeat(80) + '.pdf'],
      ['a*b?c"d|e', 1, 'a-b-c-d-e.pdf'],
      ['report.v2 final', 1, 'report.v2 final.pdf'],
      ['../../etc/passwd', 1, '..-..-etc-passwd.pdf'],
      ['x'.repeat(79) + '\u{1F4C4}', 1, 'x'.repeat(79) + '.pdf'],
    ];
    const got = await page.evaluate((rows) => rows.map(([name, id]) => {
      const sec = addBucket(name, { id });
      const out = safeName(sec) + '.pdf';
      sec.remove();
      return out;
    }), cases);
    assert.deepEqual(got, cases.map((c) => c[2]));
    await close();
  });
});

describe('export all, native', () => {
  test('empty documents are skipped; two written, "Exported 2 documents."', async () => {
    const { page, host, toasts, errors, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: A }, { bytes: B }],
      buckets: [
        { name: 'Part 1', pages: [[1, 0], [2, 1]] },
        { name: 'Part 2', pages: [] },
        { name: 'Part 3', pages: [[1, 2]] },
      ],
    });
    const dir = await exportAllInto(page, host);
    await toasts.waitFor('Exported 2 documents.');
    assert.deepEqual(fs.readdirSync(dir).sort(), ['Part 1.pdf', 'Part 3.pdf']);
    assert.deepEqual(outputPages(path.join(dir, 'Part 1.pdf')), ['Alpha p1', 'Bravo p2']);
    assert.deepEqual(outputPages(path.join(dir, 'Part 3.pdf')), ['Alpha p3']);
    const [open] = host.callsOf('open');
    assert.deepEqual(open.args, { directory: true, multiple: false, title: 'Choose a folder for the exported PDFs' });
    assert.deepEqual(host.callsOf('invoke', 'write_binary').map((c) => c.args.path),
      [path.join(dir, 'Part 1.pdf'), path.join(dir, 'Part 3.pdf')]);
    assert.deepEqual((await toasts.all()).filter((t) => t.err), []);
    assert.equal(await page.locator('#exportAllBtn').isEnabled(), true);
    assert.deepEqual(errors, []);
    await close();
  });

  test('exactly one document: "Exported 1 document."', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, { sources: [{ bytes: A }], buckets: [{ name: 'Solo', pages: [[1, 1]] }, { name: 'Part 2' }] });
    const dir = await exportAllInto(page, host);
    await toasts.waitFor('Exported 1 document.');
    assert.deepEqual(fs.readdirSync(dir), ['Solo.pdf']);
    assert.deepEqual(outputPages(path.join(dir, 'Solo.pdf')), ['Alpha p2']);
    await close();
  });

  test('documents named alike in one run get numbered names, so none replaces another', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: A }],
      buckets: [
        { name: 'Scan', pages: [[1, 0]] },
        { name: ' Scan ', pages: [[1, 1]] },
        { name: 'scan', pages: [[1, 2]] },
      ],
    });
    const dir = await exportAllInto(page, host);
    await toasts.waitFor('Exported 3 documents.');
    assert.deepEqual(fs.readdirSync(dir).sort(), ['Scan (2).pdf', 'Scan.pdf', 'scan (3).pdf']);
    assert.deepEqual(outputPages(path.join(dir, 'Scan.pdf')), ['Alpha p1']);
    assert.deepEqual(outputPages(path.join(dir, 'Scan (2).pdf')), ['Alpha p2']);
    assert.deepEqual(outputPages(path.join(dir, 'scan (3).pdf')), ['Alpha p3']);
    await close();
  });

  test('cancelling the folder dialog writes nothing, says nothing and leaves the button enabled', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, { sources: [{ bytes: A }], buckets: [{ name: 'Part 1', pages: [[1, 0]] }] });
    await page.evaluate(() => {
      window.__disabledDuringRun = false;
      new MutationObserver(() => { if (els.exportAll.disabled) window.__disabledDuringRun = true; })
        .observe(els.exportAll, { attributes: true });
    });
    await page.click('#exportAllBtn');
    await page.waitForFunction(() => window.__disabledDuringRun && !els.exportAll.disabled);
    assert.equal(host.callsOf('open').length, 1);
    assert.equal(host.callsOf('invoke', 'write_binary').length, 0);
    assert.deepEqual(await toasts.all(), []);
    await close();
  });

  test('failed and emptied documents are named in an error toast after the count', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: A }, { bytes: Buffer.from('%PDF-1.7\nthis is not a PDF at all\n') }],
      buckets: [
        { name: 'Good', pages: [[1, 0]] },
        { name: 'Broken', pages: [[2, 0]] },
        { name: 'Gone', pages: [[9, 0]] },
      ],
    });
    const dir = await exportAllInto(page, host);
    await toasts.waitFor('Exported 1 document.');
    const err = await toasts.waitFor(/^Not exported: /);
    assert.equal(err.text, 'Not exported: "Broken", "Gone". See the console for details.');
    assert.equal(err.err, true);
    assert.deepEqual(fs.readdirSync(dir), ['Good.pdf']);
    await close();
  });
});

describe('encrypted sources', () => {
  let dir, plain, emptyPw, userPw;
  before(async () => {
    dir = tempDir();
    plain = writeFile(dir, 'plain.pdf', await makePdf({ pages: 3, label: 'Secret' }));
    emptyPw = fs.readFileSync(encryptPdf(plain, path.join(dir, 'empty.pdf'), ''));
    userPw = fs.readFileSync(encryptPdf(plain, path.join(dir, 'user.pdf'), 'sesame'));
  });

  test('pages are decrypted with the empty user password or the password given', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: emptyPw, name: 'empty.pdf' }, { bytes: userPw, name: 'user.pdf', password: 'sesame' }],
      buckets: [{ name: 'Both', pages: [[1, 2], [2, 0], [1, 0]] }],
    });
    const out = path.join(tempDir(), 'Both.pdf');
    host.answerSave(out);
    await exportButton(page, 0).click();
    await toasts.waitFor('Saved "Both.pdf" - 3 pages.');
    assert.deepEqual(outputPages(out), ['Secret p3', 'Secret p1', 'Secret p1']);
    const info = execFileSync('qpdf', ['--show-encryption', out]).toString();
    assert.match(info, /not encrypted/);
    await close();
  });

  test('the password typed when the file was added is the one used', async () => {
    const { page, host, toasts, close } = await nativePage();
    const adding = addPdf(page, userPw, 'user.pdf');
    await page.locator('dialog[open] input[type=password]').fill('sesame');
    await page.locator('dialog[open] .pw-dialog__ok').click();
    assert.equal((await adding).ok, true);
    await page.evaluate(() => {
      const list = document.querySelector('.bucket [data-list]');
      list.append(...document.querySelectorAll('#sourceList .sheet[data-page="1"], #sourceList .sheet[data-page="0"]'));
      refresh();
    });
    const out = path.join(tempDir(), 'Part 1.pdf');
    host.answerSave(out);
    await exportButton(page, 0).click();
    await toasts.waitFor('Saved "Part 1.pdf" - 2 pages.');
    assert.deepEqual(outputPages(out), ['Secret p1', 'Secret p2']);
    await close();
  });

  test('a source that cannot be decrypted fails the export instead of writing unreadable pages', async () => {
    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: userPw, name: 'user.pdf', password: 'wrong' }],
      buckets: [{ name: 'Locked', pages: [[1, 0]] }],
    });
    host.answerSave(path.join(tempDir(), 'Locked.pdf'));
    await exportButton(page, 0).click();
    await toasts.waitFor(EXPORT_FAILED);
    assert.equal(host.callsOf('invoke', 'write_binary').length, 0);
    await close();
  });
});

describe('output size', () => {
  test('half of a PDF whose pages share an image is about as large as what qpdf writes', async () => {
    const dir = tempDir();
    const src = writeFile(dir, 'shared.pdf', await makeSharedImagePdf({ pages: 12, imageKb: 64 }));
    const ref = path.join(dir, 'qpdf-half.pdf');
    execFileSync('qpdf', ['--empty', '--pages', src, '1-6', '--', ref]);

    const { page, host, toasts, close } = await nativePage();
    await seedWorkspace(page, {
      sources: [{ bytes: fs.readFileSync(src), name: 'shared.pdf' }],
      buckets: [{ name: 'Half', pages: [[1, 0], [1, 1], [1, 2], [1, 3], [1, 4], [1, 5]] }],
    });
    const out = path.join(dir, 'Half.pdf');
    host.answerSave(out);
    await exportButton(page, 0).click();
    await toasts.waitFor('Saved "Half.pdf" - 6 pages.');
    assert.deepEqual(outputPages(out), ['Shared p1', 'Shared p2', 'Shared p3', 'Shared p4', 'Shared p5', 'Shared p6']);
    const ours = fs.statSync(out).size;
    const theirs = fs.statSync(ref).size;
    assert.ok(ours <= theirs * 1.1, `export ${ours} bytes, qpdf ${theirs} bytes`);
    await close();
  });
});

describe('browser mode', () => {
  test('export all downloads each document 400 ms after the one before; the toast follows the last pause', async () => {
    const { page, errors, close } = await openPage({ clock: true, clockTime: new Date('2024-05-01T12:00:00Z') });
    await page.clock.pauseAt(new Date('2024-05-01T13:00:00Z'));
    const toasts = await watchToasts(page);
    await seedWorkspace(page, {
      sources: [{ bytes: A }, { bytes: B }],
      buckets: [
        { name: 'One', pages: [[1, 0]] },
        { name: 'Two', pages: [[2, 1], [1, 1]] },
        { name: 'Three', pages: [[2, 2]] },
      ],
    });
    await page.evaluate(() => {
      window.__clicks = [];
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        if (this.download) window.__clicks.push({ name: this.download, at: Date.now() });
        return click.call(this);
      };
    });
    const dir = tempDir();
    const saved = [];
    page.on('download', (d) => {
      const to = path.join(dir, d.suggestedFilename());
      saved.push(d.saveAs(to).then(() => to));
    });
    await page.click('#exportAllBtn');
    for (let i = 0; i < 100; i++) {
      if ((await toasts.all()).length) break;
      await page.clock.runFor(100);
    }
    const [done] = await toasts.withTimes();
    assert.equal(done.text, 'Exported 3 documents.');
    const clicks = await page.evaluate(() => window.__clicks);
    assert.deepEqual(clicks.map((c) => c.name), ['One.pdf', 'Two.pdf', 'Three.pdf']);
    assert.ok(clicks[1].at - clicks[0].at >= 400, 'second download at least 400 ms after the first');
    assert.ok(clicks[2].at - clicks[1].at >= 400, 'third download at least 400 ms after the second');
    assert.ok(done.at - clicks[2].at >= 400, 'toast at least 400 ms after the last download');

    const files = await Promise.all(saved);
    assert.deepEqual(files.map((f) => path.basename(f)), ['One.pdf', 'Two.pdf', 'Three.pdf']);
    assert.deepEqual(outputPages(files[1]), ['Bravo p2', 'Alpha p2']);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a single export downloads under the document name', async () => {
    const { page, close } = await openPage();
    const toasts = await watchToasts(page);
    await seedWorkspace(page, { sources: [{ bytes: C }], buckets: [{ name: 'Q1: Sales/Costs', pages: [[1, 1], [1, 0]] }] });
    const [download] = await Promise.all([page.waitForEvent('download'), exportButton(page, 0).click()]);
    assert.equal(download.suggestedFilename(), 'Q1- Sales-Costs.pdf');
    const to = path.join(tempDir(), 'dl.pdf');
    await download.saveAs(to);
    assert.deepEqual(outputPages(to), ['Charlie p2', 'Charlie p1']);
    await toasts.waitFor('Saved "Q1- Sales-Costs.pdf" - 2 pages.');
    await close();
  });
});
