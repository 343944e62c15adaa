// Source PDFs: every intake route, the load and its failures, the password dialog, numbers and
// colours, the legend, the file chip and removal, in Chromium with real PDFs made here.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import { makePdf, encryptPdf, writeFile, tempDir } from '../support/fixtures.mjs';

after(closeBrowser);

const dir = tempDir('tessera-sources-');
const pdf = {};

before(async () => {
  pdf.one = await makePdf({ pages: 1, label: 'One' });
  pdf.three = await makePdf({ pages: 3, label: 'Three' });
  pdf.four = await makePdf({ pages: 4, label: 'Four' });
  pdf.many = await makePdf({ pages: 40, label: 'Many' });
  const plain = writeFile(dir, 'plain.pdf', pdf.three);
  pdf.locked = Buffer.from(await import('node:fs').then((fs) => fs.readFileSync(encryptPdf(plain, path.join(dir, 'locked.pdf'), 'secret'))));
  pdf.openLock = Buffer.from(await import('node:fs').then((fs) => fs.readFileSync(encryptPdf(plain, path.join(dir, 'open-lock.pdf'), ''))));
});

// Polls state held in Node (the host stand-in's call log) until it holds.
async function until(cond, ms = 20000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Marks the toasts on show, so that waitNewToast sees only what comes after.
async function markToasts(page) {
  await page.evaluate(() => {
    for (const t of document.querySelectorAll('#toastStack .toast')) t.dataset.seen = '1';
  });
}

async function waitNewToast(page) {
  const h = await page.waitForFunction(() => {
    const t = document.querySelector('#toastStack .toast:not([data-seen])');
    return t ? { text: t.textContent, err: t.classList.contains('err') } : null;
  });
  return h.jsonValue();
}

// Records whether the progress strip ever shows from now on.
async function watchStrip(page) {
  await page.evaluate(() => {
    window.__stripShown = els.progress.classList.contains('show');
    new MutationObserver(() => {
      if (els.progress.classList.contains('show')) window.__stripShown = true;
    }).observe(els.progress, { attributes: true, attributeFilter: ['class'] });
  });
}

function state(page) {
  return page.evaluate(() => ({
    sources: sources.map((s) => ({ id: s.id, name: s.name, color: s.color, pages: s.doc.numPages })),
    srcSeq,
    sheets: [...document.querySelectorAll('.sheet')].map((s) => s.dataset.src + ':' + s.dataset.page),
    legend: [...els.srcChips.querySelectorAll('.src-chip__name')].map((n) => n.textContent),
    chip: els.fileChip.classList.contains('show') ? els.fileName.textContent : null,
    strip: els.progress.classList.contains('show'),
    workspace: !els.workspace.classList.contains('hide'),
    dropScreen: !els.dropzone.classList.contains('hide'),
    buckets: document.querySelectorAll('#bucketsList .bucket').length,
  }));
}

const EMPTY = {
  sources: [], srcSeq: 0, sheets: [], legend: [], chip: null, strip: false, workspace: false, dropScreen: true, buckets: 0,
};

// Puts a wrapper around the rendering library's loads (its own exports cannot be reassigned):
// wrap(task) gets the real loading task and answers the one the page sees.
async function installLoadWrapper(page) {
  await page.evaluate(() => {
    window.withGetDocument = (wrap) => {
      const lib = pdfjsLib;
      window.pdfjsLib = new Proxy(lib, {
        get: (target, key) => (key === 'getDocument' ? (args) => wrap(target.getDocument(args)) : target[key]),
      });
    };
  });
}

describe('the PDF test and load failures', () => {
  const cases = [
    { title: 'report.PDF with an empty type passes', name: 'report.PDF', type: '', bytes: () => pdf.one,
      ok: true, message: 'Added "report.PDF" - 1 page.' },
    { title: 'notes.txt typed as a PDF passes the test and fails to load', name: 'notes.txt', type: 'application/pdf',
      bytes: () => Buffer.from('just some notes\n'), strip: true,
      message: '"notes.txt" isn\'t a valid PDF, or it\'s damaged. (InvalidPDFException: Invalid PDF structure.)' },
    { title: 'notes.txt typed as text is refused before anything shows', name: 'notes.txt', type: 'text/plain',
      bytes: () => Buffer.from('just some notes\n'), strip: false, message: '"notes.txt" isn\'t a PDF.' },
    { title: 'an empty file', name: 'empty.pdf', type: 'application/pdf', bytes: () => Buffer.alloc(0), strip: true,
      message: "Couldn't read that PDF. (Error: the file is empty)" },
  ];
  for (const c of cases) {
    test(c.title, async () => {
      const { page, errors, close } = await openPage();
      await watchStrip(page);
      const got = await addPdf(page, c.bytes(), c.name, { mimeType: c.type });
      assert.equal(got.message, c.message);
      assert.equal(got.ok, !!c.ok);
      const s = await state(page);
      if (c.ok) {
        assert.deepEqual(s.sources.map((x) => x.name), [c.name]);
      } else {
        assert.deepEqual(s, EMPTY, 'a failed file leaves nothing behind');
        assert.equal(await page.evaluate(() => window.__stripShown), c.strip);
        assert.equal(await page.evaluate(() => els.toastStack.lastElementChild.classList.contains('err')), true);
      }
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test('a load that outlasts 30 s times out, and its late result is ignored', async () => {
    const { page, close } = await openPage({ clock: true });
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await installLoadWrapper(page);
    // Hold the real load back until the test lets it go.
    await page.evaluate(() => {
      window.__asked = new Promise((asked) => {
        withGetDocument((task) => {
          task.promise.then(() => { window.__late = true; });
          const held = new Promise((resolve) => { window.__release = () => resolve(task.promise); });
          asked();
          return { promise: held, destroy: () => task.destroy() };
        });
      });
    });
    await markToasts(page);
    await page.setInputFiles('#fileInput', { name: 'slow.pdf', mimeType: 'application/pdf', buffer: pdf.one });
    await page.evaluate(() => window.__asked);
    await page.clock.runFor(29999);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#toastStack .toast:not([data-seen])').length), 0);
    await page.clock.runFor(1);
    assert.deepEqual(await page.evaluate(() => {
      const t = document.querySelector('#toastStack .toast:not([data-seen])');
      return { text: t.textContent, err: t.classList.contains('err') };
    }), {
      err: true,
      text: "Couldn't read that PDF. (Error: WorkerTimeout: PDF worker did not respond within 30 s. Check console for details.)",
    });
    await page.evaluate(() => { window.__release(); });
    await page.evaluate(() => window.__late || new Promise((r) => { const t = () => (window.__late ? r() : queueMicrotask(t)); t(); }));
    await page.clock.runFor(1000);
    assert.deepEqual(await state(page), EMPTY);
    await close();
  });

  // The rendering library gets through nearly every damaged page, so the failure is put in its
  // way: the next document loaded fails to fetch its second page.
  async function breakSecondPage(page) {
    await installLoadWrapper(page);
    await page.evaluate(() => {
      withGetDocument((task) => {
        const promise = task.promise.then((doc) => new Proxy(doc, {
          get(target, key) {
            if (key === 'getPage') return (n) => (n === 2 ? Promise.reject(new Error('page 2 is broken')) : target.getPage(n));
            const v = target[key];
            return typeof v === 'function' ? v.bind(target) : v;
          },
        }));
        return { promise, destroy: () => task.destroy() };
      });
    });
  }

  test('a failure while rendering withdraws the source whole', async () => {
    const { page, errors, close } = await openPage();
    assert.equal((await addPdf(page, pdf.three, 'good.pdf')).ok, true);
    const before = await state(page);
    await breakSecondPage(page);
    const got = await addPdf(page, pdf.three, 'short.pdf');
    assert.equal(got.ok, false);
    assert.equal(got.message, "Couldn't read that PDF. (Error: page 2 is broken)");
    const after = await state(page);
    assert.deepEqual(after.sources, before.sources);
    assert.deepEqual(after.sheets, before.sheets, 'no sheet of the failed file stays');
    assert.deepEqual(after.legend, ['good.pdf']);
    assert.equal(after.chip, 'good.pdf');
    assert.equal(after.strip, false);
    assert.equal(after.srcSeq, 2, 'the number stays used');
    assert.deepEqual(errors, []);
    await close();
  });

  test('a first file that fails while rendering returns to the drop screen', async () => {
    const { page, close } = await openPage();
    await breakSecondPage(page);
    const got = await addPdf(page, pdf.three, 'short.pdf');
    assert.equal(got.ok, false);
    assert.deepEqual({ ...(await state(page)), srcSeq: 0 }, EMPTY);
    await close();
  });
});

describe('password-protected files', () => {
  // Starts adding the locked file and answers its dialog with act(page, dialog).
  async function addLocked(page, act, bytes = pdf.locked) {
    await markToasts(page);
    await page.evaluate(() => {
      window.__dialogs = 0;
      new MutationObserver((recs) => {
        for (const r of recs) for (const n of r.addedNodes) if (n.matches && n.matches('dialog.pw-dialog')) window.__dialogs += 1;
      }).observe(document.body, { childList: true });
    });
    await page.setInputFiles('#fileInput', { name: 'locked.pdf', mimeType: 'application/pdf', buffer: bytes });
    const dlg = page.locator('dialog.pw-dialog[open]');
    await dlg.waitFor();
    assert.equal(await dlg.locator('.pw-dialog__text').textContent(), '"locked.pdf" is password-protected. Enter its password:');
    assert.equal(await dlg.locator('input').getAttribute('type'), 'password');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('pw-dialog__field')), true);
    await act(page, dlg);
    const t = await waitNewToast(page);
    assert.equal(await page.locator('dialog.pw-dialog').count(), 0, 'the dialog is gone');
    assert.equal(await page.evaluate(() => window.__dialogs), 1, 'one prompt per file');
    return t;
  }

  const CANCELLED = { err: true, text: 'Cancelled - no password entered.' };
  const cases = [
    { title: 'Cancel', act: (page, dlg) => dlg.locator('.pw-dialog__cancel').click(), toast: CANCELLED },
    { title: 'Escape', act: (page) => page.keyboard.press('Escape'), toast: CANCELLED },
    { title: 'Escape after typing', act: async (page) => { await page.keyboard.type('secr'); await page.keyboard.press('Escape'); }, toast: CANCELLED },
    { title: 'a wrong password', act: async (page, dlg) => { await dlg.locator('input').fill('guess'); await dlg.locator('.pw-dialog__ok').click(); },
      toast: { err: true, text: "Couldn't read that PDF. (PasswordException: Incorrect Password)" } },
    { title: 'an empty answer', act: (page) => page.keyboard.press('Enter'),
      toast: { err: true, text: "Couldn't read that PDF. (PasswordException: No password given)" } },
  ];
  for (const c of cases) {
    test(`${c.title} registers nothing`, async () => {
      const { page, errors, close } = await openPage();
      assert.deepEqual(await addLocked(page, c.act), c.toast);
      assert.deepEqual(await state(page), EMPTY);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test('the right password opens the file and stays in memory only', async () => {
    const { page, errors, close } = await openPage();
    const logged = [];
    page.on('console', (m) => logged.push(m.text()));
    const t = await addLocked(page, async (page) => {
      await page.keyboard.type('secret');
      await page.keyboard.press('Enter');
    });
    assert.deepEqual(t, { err: false, text: 'Added "locked.pdf" - 3 pages.' });
    const s = await state(page);
    assert.deepEqual(s.sheets, ['1:0', '1:1', '1:2']);
    assert.equal(await page.evaluate(() => getSource(1).password), 'secret');
    assert.equal(await page.evaluate(() => document.body.innerHTML.includes('secret')), false);
    assert.ok(!logged.some((l) => l.includes('secret')), 'the password never reaches the console');
    assert.deepEqual(errors, []);
    await close();
  });

  test('an empty user password opens without a prompt', async () => {
    const { page, close } = await openPage();
    assert.deepEqual(await addPdf(page, pdf.openLock, 'open.pdf'), { ok: true, message: 'Added "open.pdf" - 3 pages.', id: 1 });
    assert.equal(await page.evaluate(() => getSource(1).password), null);
    await close();
  });

  test('two locked files ask one after the other, each once', async () => {
    const { page, close } = await openPage();
    await markToasts(page);
    await page.setInputFiles('#fileInput', [
      { name: 'a.pdf', mimeType: 'application/pdf', buffer: pdf.locked },
      { name: 'b.pdf', mimeType: 'application/pdf', buffer: pdf.locked },
    ]);
    await page.waitForFunction(() => document.querySelectorAll('dialog.pw-dialog[open]').length === 2);
    // The newest dialog is on top; answer it, then the other.
    await page.keyboard.type('secret');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('dialog.pw-dialog').length === 1);
    await page.locator('dialog.pw-dialog .pw-dialog__cancel').click();
    await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast:not([data-seen])').length === 2);
    const texts = await page.evaluate(() => [...document.querySelectorAll('#toastStack .toast:not([data-seen])')].map((t) => t.textContent));
    assert.equal(texts.filter((t) => t === 'Cancelled - no password entered.').length, 1);
    assert.equal(texts.filter((t) => /^Added "[ab]\.pdf" - 3 pages\.$/.test(t)).length, 1);
    assert.equal((await state(page)).sources.length, 1);
    await close();
  });
});

describe('numbers, colours, legend and removal', () => {
  test('colours follow the number: the ninth source takes the first colour again', async () => {
    const { page, close } = await openPage();
    for (let i = 1; i <= 9; i++) assert.equal((await addPdf(page, pdf.one, `f${i}.pdf`)).id, i);
    const s = await state(page);
    assert.deepEqual(s.sources.map((x) => x.color), [
      '#3B5BFF', '#0CA678', '#E8590C', '#9C36B5', '#1098AD', '#E03131', '#7048E8', '#F08C00', '#3B5BFF',
    ]);
    assert.equal(s.buckets, 2, 'the first two documents, once');
    const stripes = await page.evaluate(() => [...document.querySelectorAll('.sheet .sheet__src')].map((e) => e.style.getPropertyValue('--srcc')));
    assert.deepEqual(stripes, s.sources.map((x) => x.color));
    const dots = await page.evaluate(() => [...document.querySelectorAll('.src-chip')].map((e) => e.style.getPropertyValue('--c')));
    assert.deepEqual(dots, s.sources.map((x) => x.color));
    assert.equal(s.chip, '9 PDFs \u00B7 9 pages');
    await close();
  });

  test('a removed number is not handed out again, nor its colour', async () => {
    const { page, close } = await openPage();
    for (const n of ['a.pdf', 'b.pdf', 'c.pdf']) await addPdf(page, pdf.three, n);
    await page.locator('.src-chip', { hasText: 'b.pdf' }).locator('.src-chip__del').click();
    let s = await state(page);
    assert.deepEqual(s.legend, ['a.pdf', 'c.pdf']);
    assert.ok(!s.sheets.some((x) => x.startsWith('2:')));
    const got = await addPdf(page, pdf.one, 'd.pdf');
    assert.equal(got.id, 4);
    s = await state(page);
    assert.equal(s.sources.find((x) => x.id === 4).color, '#9C36B5');
    assert.deepEqual(s.legend, ['a.pdf', 'c.pdf', 'd.pdf']);
    await close();
  });

  test('the same file twice gives two independent sources', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.three, 'same.pdf');
    await addPdf(page, pdf.three, 'same.pdf');
    const s = await state(page);
    assert.deepEqual(s.sources.map((x) => [x.id, x.color]), [[1, '#3B5BFF'], [2, '#0CA678']]);
    assert.deepEqual(s.sheets, ['1:0', '1:1', '1:2', '2:0', '2:1', '2:2']);
    assert.equal(await page.evaluate(() => getSource(1).bytes !== getSource(2).bytes && getSource(1).doc !== getSource(2).doc), true);
    await close();
  });

  test('legend chips carry the name as text, and the remove button names the file', async () => {
    const { page, close } = await openPage();
    const name = '<img src=x onerror="window.__pwned=1">.pdf';
    await addPdf(page, pdf.one, name);
    const chip = await page.evaluate(() => {
      const c = document.querySelector('.src-chip');
      const del = c.querySelector('.src-chip__del');
      return {
        name: c.querySelector('.src-chip__name').textContent, tip: c.querySelector('.src-chip__name').title,
        imgs: c.querySelectorAll('img').length, title: del.title, label: del.getAttribute('aria-label'), mark: del.textContent,
      };
    });
    assert.deepEqual(chip, { name, tip: name, imgs: 0, title: 'Remove this PDF and its pages', label: 'Remove ' + name, mark: '\u00D7' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await close();
  });

  test('removal takes the sheets out of every list and out of the selection', async () => {
    const { page, errors, close } = await openPage();
    await addPdf(page, pdf.three, 'a.pdf');
    await addPdf(page, pdf.four, 'b.pdf');
    // Move two sheets of b.pdf into the first document and select them with one of a.pdf.
    await page.evaluate(() => {
      const list = document.querySelector('#bucketsList .bucket [data-list]');
      const b = [...document.querySelectorAll('.sheet[data-src="2"]')];
      list.append(b[0], b[2]);
      for (const s of [b[0], b[1], document.querySelector('.sheet[data-src="1"]')]) {
        selected.add(s);
        s.classList.add('is-selected');
      }
      refresh();
      updateSelbar();
    });
    await page.locator('.src-chip', { hasText: 'b.pdf' }).locator('.src-chip__del').click();
    const got = await page.evaluate(() => ({
      left: document.querySelectorAll('.sheet[data-src="2"]').length,
      selected: [...selected].map((s) => s.dataset.src + ':' + s.dataset.page),
      selCount: els.selCount.textContent,
      sub: els.sourceSub.textContent,
    }));
    assert.deepEqual(got, { left: 0, selected: ['1:0'], selCount: '1', sub: '3 left' });
    const s = await state(page);
    assert.equal(s.chip, 'a.pdf');
    assert.deepEqual(s.legend, ['a.pdf']);
    assert.deepEqual(errors, []);
    await close();
  });

  test('removing the last source returns to the drop screen; the documents stay', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.three, 'a.pdf');
    await page.locator('.src-chip__del').click();
    let s = await state(page);
    assert.deepEqual({ ...s, buckets: 0, srcSeq: 0, strip: false }, EMPTY);
    assert.equal(s.buckets, 2);
    assert.equal(await page.evaluate(() => els.newBtn.classList.contains('hide')), true);
    await addPdf(page, pdf.one, 'b.pdf');
    s = await state(page);
    assert.equal(s.buckets, 2, 'no new documents');
    assert.equal(s.workspace, true);
    assert.deepEqual(s.sources.map((x) => x.id), [2]);
    await close();
  });

  test('a source removed while its pages render stops rendering', async () => {
    const { page, errors, close } = await openPage();
    await markToasts(page);
    await page.setInputFiles('#fileInput', { name: 'many.pdf', mimeType: 'application/pdf', buffer: pdf.many });
    await page.waitForFunction(() => document.querySelectorAll('.sheet').length >= 2);
    await page.evaluate(() => removeSource(1));
    // The render loop ends by hiding the strip; nothing of the source may come after.
    await page.waitForFunction(() => !els.progress.classList.contains('show'));
    const s = await state(page);
    assert.deepEqual({ ...s, srcSeq: 0 }, EMPTY);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#toastStack .toast:not([data-seen])').length), 0,
      'neither "Added" nor a failure is reported');
    assert.deepEqual(errors, []);
    await close();
  });

  test('getSource compares numbers as text', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.one, 'a.pdf');
    await addPdf(page, pdf.one, 'b.pdf');
    assert.deepEqual(await page.evaluate(() => [getSource(2)?.name, getSource('2')?.name, getSource('02'), getSource(9)]), ['b.pdf', 'b.pdf', undefined, undefined]);
    await close();
  });
});

describe('the file chip', () => {
  test('one name, then a count of files and pages with a middle dot', async () => {
    const { page, close } = await openPage();
    const long = 'a-rather-long-file-name-that-will-not-fit-in-the-chip-at-all-2026.pdf';
    await addPdf(page, pdf.three, long);
    assert.equal((await state(page)).chip, long);
    const cut = await page.evaluate(() => ({ sw: els.fileName.scrollWidth, cw: els.fileName.clientWidth, ov: getComputedStyle(els.fileName).textOverflow }));
    assert.ok(cut.sw > cut.cw && cut.ov === 'ellipsis', 'a long name is cut with an ellipsis');
    await addPdf(page, pdf.four, 'b.pdf');
    assert.equal((await state(page)).chip, '2 PDFs \u00B7 7 pages');
    await page.locator('.src-chip', { hasText: 'b.pdf' }).locator('.src-chip__del').click();
    assert.equal((await state(page)).chip, long);
    await close();
  });

  test('the added message says page or pages', async () => {
    const { page, close } = await openPage();
    assert.equal((await addPdf(page, pdf.one, 'one.pdf')).message, 'Added "one.pdf" - 1 page.');
    assert.equal((await addPdf(page, await makePdf({ pages: 5 }), 'five.pdf')).message, 'Added "five.pdf" - 5 pages.');
    await close();
  });
});

describe('browser intake routes', () => {
  test('"+ Add PDF" takes several files at once and can take the same file again', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.one, 'first.pdf');
    await markToasts(page);
    await page.setInputFiles('#fileInput2', [
      { name: 'x.pdf', mimeType: 'application/pdf', buffer: pdf.three },
      { name: 'y.pdf', mimeType: 'application/pdf', buffer: pdf.four },
    ]);
    await page.waitForFunction(() => sources.length === 3 && els.srcChips.children.length === 3);
    assert.equal(await page.evaluate(() => els.fileInput2.value), '', 'the input is cleared');
    assert.deepEqual((await state(page)).sources.map((s) => s.name).sort(), ['first.pdf', 'x.pdf', 'y.pdf']);
    await close();
  });

  test('a drop on the drop card adds every file; dragging highlights the card', async () => {
    const { page, close } = await openPage();
    const files = [['d1.pdf', pdf.one], ['d2.pdf', pdf.three], ['n.txt', Buffer.from('x')]];
    const dt = await page.evaluateHandle((files) => {
      const dt = new DataTransfer();
      for (const [name, bytes] of files) dt.items.add(new File([new Uint8Array(bytes)], name, { type: name.endsWith('.txt') ? 'text/plain' : '' }));
      return dt;
    }, files.map(([n, b]) => [n, [...b]]));
    await page.dispatchEvent('#dropCard', 'dragenter', { dataTransfer: dt });
    assert.equal(await page.evaluate(() => els.dropCard.classList.contains('dragover')), true);
    await page.dispatchEvent('#dropCard', 'dragleave', { dataTransfer: dt });
    assert.equal(await page.evaluate(() => els.dropCard.classList.contains('dragover')), false);
    await page.dispatchEvent('#dropCard', 'dragover', { dataTransfer: dt });
    await page.dispatchEvent('#dropCard', 'drop', { dataTransfer: dt });
    assert.equal(await page.evaluate(() => els.dropCard.classList.contains('dragover')), false);
    await page.waitForFunction(() => sources.length === 2 && els.srcChips.children.length === 2);
    const texts = await page.evaluate(() => [...document.querySelectorAll('#toastStack .toast')].map((t) => t.textContent));
    assert.ok(texts.includes('"n.txt" isn\'t a PDF.'));
    await close();
  });

  test('a file dropped elsewhere on the page is neither taken nor opened by the browser', async () => {
    const { page, close } = await openPage();
    const url = page.url();
    const dt = await page.evaluateHandle(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['%PDF-1.4'], 'stray.pdf', { type: 'application/pdf' }));
      return dt;
    });
    const prevented = await page.evaluate(async (dt) => {
      const over = new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true });
      const drop = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
      document.querySelector('.topbar').dispatchEvent(over);
      document.querySelector('.topbar').dispatchEvent(drop);
      return [over.defaultPrevented, drop.defaultPrevented];
    }, dt);
    assert.deepEqual(prevented, [true, true]);
    assert.equal(page.url(), url);
    assert.equal((await state(page)).sources.length, 0);
    await close();
  });
});

describe('native intake through the host stand-in', () => {
  const ndir = tempDir('tessera-native-');
  let paths;
  before(async () => {
    paths = {
      a: writeFile(ndir, 'Alpha.pdf', pdf.three),
      b: writeFile(ndir, 'Beta.PDF', pdf.one),
      png: writeFile(ndir, 'photo.png', Buffer.from('not a picture')),
      txt: writeFile(ndir, 'notes.pdf', Buffer.from('not a pdf either')),
    };
  });

  test('both file buttons open the host dialog with the PDF filter; paths go one after another', async () => {
    const { page, host, errors, close } = await openPage({ native: true });
    host.answerOpen([paths.a, paths.b]);
    let chooser = false;
    page.on('filechooser', () => { chooser = true; });
    await page.click('#fileInput', { force: true });
    await page.waitForFunction(() => sources.length === 2 && els.srcChips.children.length === 2);
    assert.equal(chooser, false, 'the browser picker never opens');
    assert.deepEqual(host.callsOf('open')[0].args, { multiple: true, filters: [{ name: 'PDF files', extensions: ['pdf'] }] });
    assert.deepEqual(host.callsOf('invoke', 'read_binary').map((c) => c.args), [{ path: paths.a }, { path: paths.b }]);
    const s = await state(page);
    assert.deepEqual(s.sources.map((x) => [x.id, x.name]), [[1, 'Alpha.pdf'], [2, 'Beta.PDF']]);
    assert.deepEqual(s.sheets, ['1:0', '1:1', '1:2', '2:0']);
    // The second button; a single path; then a cancelled dialog changes nothing.
    host.answerOpen(paths.a);
    await page.click('#fileInput2', { force: true });
    await page.waitForFunction(() => sources.length === 3 && els.srcChips.children.length === 3);
    await page.click('#fileInput2', { force: true });
    await until(() => host.callsOf('open').length === 3);
    // Dialogs are answered in order: a file taken after the cancelled one gets the next number.
    host.answerOpen(paths.b);
    await page.click('#fileInput2', { force: true });
    await page.waitForFunction(() => sources.length === 4 && els.srcChips.children.length === 4);
    assert.deepEqual((await state(page)).sources.map((x) => x.id), [1, 2, 3, 4]);
    assert.equal(host.callsOf('invoke', 'read_binary').length, 4);
    assert.equal(chooser, false);
    assert.deepEqual(errors, []);
    await close();
  });

  test('the file-drop event adds PDFs in any letter case, in order, and skips the rest silently', async () => {
    const { page, host, close } = await openPage({ native: true });
    await host.listening('file-drop');
    assert.equal(host.callsOf('listen', 'file-drop').length, 1);
    await markToasts(page);
    await host.emit('file-drop', { paths: [paths.b, paths.png, paths.a] });
    await page.waitForFunction(() => sources.length === 2 && els.srcChips.children.length === 2);
    const s = await state(page);
    assert.deepEqual(s.sources.map((x) => x.name), ['Beta.PDF', 'Alpha.pdf']);
    assert.deepEqual(s.sheets, ['1:0', '2:0', '2:1', '2:2'], 'each source in one unbroken run');
    assert.deepEqual(host.callsOf('invoke', 'read_binary').map((c) => c.args.path), [paths.b, paths.a]);
    const texts = await page.evaluate(() => [...document.querySelectorAll('#toastStack .toast:not([data-seen])')].map((t) => t.textContent));
    assert.deepEqual(texts, ['Added "Beta.PDF" - 1 page.', 'Added "Alpha.pdf" - 3 pages.']);
    await host.emit('file-drop', {});
    await host.emit('file-drop', { paths: [] });
    assert.equal((await state(page)).sources.length, 2);
    await close();
  });

  test('read failures give the could-not-read message; a non-PDF path fails at loading', async () => {
    const missing = path.join(ndir, 'gone.pdf');
    const { page, host, close } = await openPage({
      native: { commands: { read_binary: async ({ path: p }) => {
        if (p.endsWith('garbled.pdf')) return '***';
        const fs = await import('node:fs/promises');
        try { return (await fs.readFile(p)).toString('base64'); } catch { throw 'No such file or directory (os error 2)'; }
      } } },
    });
    await watchStrip(page);
    await markToasts(page);
    await page.evaluate((p) => addSourceFromPath(p), missing);
    assert.deepEqual(await waitNewToast(page), { err: true, text: `Could not read "${missing}": No such file or directory (os error 2)` });
    await markToasts(page);
    await page.evaluate(() => addSourceFromPath('C:\\Docs\\garbled.pdf'));
    const t = await waitNewToast(page);
    assert.equal(t.err, true);
    assert.match(t.text, /^Could not read "C:\\Docs\\garbled\.pdf": .+/);
    assert.equal(await page.evaluate(() => window.__stripShown), false, 'a read failure never shows the strip');
    await markToasts(page);
    await page.evaluate((p) => addSourceFromPath(p), paths.txt);
    assert.deepEqual(await waitNewToast(page), { err: true, text: '"notes.pdf" isn\'t a valid PDF, or it\'s damaged. (InvalidPDFException: Invalid PDF structure.)' });
    assert.deepEqual(await state(page), EMPTY);
    assert.equal(host.callsOf('invoke', 'read_binary').length, 3);
    await close();
  });

  test('the name is what follows the last slash or backslash', async () => {
    const { page, close } = await openPage({
      native: { commands: { read_binary: async () => pdf.one.toString('base64') } },
    });
    for (const p of ['C:\\Docs\\A.pdf', 'C:/Docs/A.pdf', 'C:\\Docs/mixed\\B.pdf', 'plain.pdf']) {
      await page.evaluate((p) => addSourceFromPath(p), p);
    }
    assert.deepEqual((await state(page)).sources.map((s) => s.name), ['A.pdf', 'A.pdf', 'B.pdf', 'plain.pdf']);
    await close();
  });

  test('a file object with a path is read by the host', async () => {
    const { page, host, close } = await openPage({ native: true });
    await page.evaluate((p) => handleFileList([{ name: 'ignored.pdf', type: 'application/pdf', path: p }]), paths.a);
    await page.waitForFunction(() => sources.length === 1 && els.srcChips.children.length === 1);
    assert.deepEqual(host.callsOf('invoke', 'read_binary').map((c) => c.args.path), [paths.a]);
    assert.equal((await state(page)).sources[0].name, 'Alpha.pdf');
    await close();
  });
});
