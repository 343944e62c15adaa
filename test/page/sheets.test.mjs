// Page sheets: thumbnails at 480 px in each page's own rotation, the sheet element, the progress
// strip while rendering, and the preview with its target width, cancelling and closing.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import { makePdf } from '../support/fixtures.mjs';

after(closeBrowser);

const pdf = {};

before(async () => {
  pdf.sizes = await makePdf({ pages: [
    { size: [612, 792] },
    { size: [595.28, 841.89] },
    { size: [841.89, 595.28] },
    { size: [612, 792], rotate: 90 },
  ] });
  pdf.three = await makePdf({ pages: 3 });
  pdf.eight = await makePdf({ pages: 8 });
});

function sheetFacts(page) {
  return page.evaluate(() => [...document.querySelectorAll('#sourceList .sheet')].map((s) => {
    const img = s.querySelector('img');
    return {
      src: s.dataset.src, page: s.dataset.page, pad: s.querySelector('.sheet__frame').style.paddingTop,
      w: img.naturalWidth, h: img.naturalHeight, jpeg: img.src.startsWith('data:image/jpeg;base64,'),
    };
  }));
}

describe('thumbnails', () => {
  test('every page is pictured 480 px wide in its own rotation, with its true proportion', async () => {
    const { page, errors, close } = await openPage();
    await addPdf(page, pdf.sizes, 'sizes.pdf');
    await page.waitForFunction(() => [...document.querySelectorAll('.sheet img')].every((i) => i.complete && i.naturalWidth));
    assert.deepEqual(await sheetFacts(page), [
      { src: '1', page: '0', pad: '129.583%', w: 480, h: 622, jpeg: true }, // US Letter
      { src: '1', page: '1', pad: '141.458%', w: 480, h: 679, jpeg: true }, // A4
      { src: '1', page: '2', pad: '70.833%', w: 480, h: 340, jpeg: true }, // landscape A4: 480, not 481
      { src: '1', page: '3', pad: '77.292%', w: 480, h: 371, jpeg: true }, // Letter turned 90 degrees
    ]);
    // The frame shows the page's proportion at any column width.
    const boxes = await page.evaluate(() => [...document.querySelectorAll('.sheet__frame')].map((f) => f.getBoundingClientRect().height / f.getBoundingClientRect().width));
    assert.ok(Math.abs(boxes[0] - 622 / 480) < 0.01 && Math.abs(boxes[2] - 340 / 480) < 0.01);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a sheet is built as other parts expect it', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.three, 'three.pdf');
    const first = await page.evaluate(() => {
      const s = document.querySelector('.sheet');
      const [stripe, order, frame, num, check, zoom] = s.children;
      return {
        tag: s.tagName, cls: s.className, src: s.getAttribute('data-src'), page: s.getAttribute('data-page'),
        children: [...s.children].map((c) => c.tagName + '.' + c.className),
        stripe: stripe.style.getPropertyValue('--srcc'),
        order: [order.textContent, order.title],
        img: [frame.firstElementChild.alt, frame.firstElementChild.getAttribute('draggable'), frame.firstElementChild.className],
        num: [num.textContent, num.title],
        check: check.querySelectorAll('svg').length,
        zoom: [zoom.type, zoom.title, zoom.getAttribute('aria-label'), zoom.querySelectorAll('svg').length],
      };
    });
    assert.deepEqual(first, {
      tag: 'FIGURE', cls: 'sheet', src: '1', page: '0',
      children: ['SPAN.sheet__src', 'SPAN.sheet__order', 'DIV.sheet__frame', 'FIGCAPTION.sheet__num', 'SPAN.sheet__check', 'BUTTON.sheet__zoom'],
      stripe: '#3B5BFF',
      order: ['', 'Order in document'],
      img: ['Page 1', 'false', 'sheet__thumb'],
      num: ['1', 'Original page 1'],
      check: 1,
      zoom: ['button', 'Preview page 1', 'Preview page 1', 1],
    });
    await close();
  });

  test('a picture without size gets 133.000%, and a colour that is not one leaves the stripe clear', async () => {
    const { page, close } = await openPage();
    const got = await page.evaluate(() => {
      const out = [];
      for (const [w, h, color] of [[0, 622, '#0CA678'], [480, 0, 'red'], [0, 0, 'url(x); background: red'], [480, 679, 'not a colour']]) {
        const s = makeSheet(7, 4, 'data:,', color, w, h);
        els.sourceList.appendChild(s);
        out.push({
          pad: s.querySelector('.sheet__frame').style.paddingTop,
          stripe: getComputedStyle(s.querySelector('.sheet__src')).backgroundColor,
          sheetBg: getComputedStyle(s).backgroundColor,
          k: s.querySelector('.sheet__num').textContent,
        });
        s.remove();
      }
      return out;
    });
    // "133.000%" as written; the style sheet object reads it back without the zeros.
    assert.deepEqual(got.map((g) => g.pad), ['133%', '133%', '133%', '141.458%']);
    assert.deepEqual(got.map((g) => g.stripe), ['rgb(12, 166, 120)', 'rgb(255, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    assert.equal(new Set(got.map((g) => g.sheetBg)).size, 1, 'nothing else in the sheet changes');
    assert.deepEqual(got.map((g) => g.k), ['5', '5', '5', '5']);
    await close();
  });

  for (const [count, bars] of [
    [3, ['0%', '33%', '67%', '100%']],
    [8, ['0%', '13%', '25%', '38%', '50%', '63%', '75%', '88%', '100%']],
  ]) {
    test(`the strip counts ${count} pages, then hides`, async () => {
      const { page, close } = await openPage();
      await page.evaluate(() => {
        window.__shownAtAdded = null;
        new MutationObserver(() => {
          if (window.__shownAtAdded === null) window.__shownAtAdded = els.progress.classList.contains('show');
        }).observe(els.toastStack, { childList: true });
        window.__bars = [];
        window.__labels = [];
        new MutationObserver((recs) => {
          for (const r of recs) window.__bars.push(r.target.style.width);
        }).observe(els.progressBar, { attributes: true, attributeFilter: ['style'] });
        new MutationObserver((recs) => {
          for (const r of recs) for (const n of r.addedNodes) window.__labels.push(n.textContent);
        }).observe(els.progressLabel, { childList: true });
      });
      await addPdf(page, count === 3 ? pdf.three : pdf.eight, `p${count}.pdf`);
      const got = await page.evaluate(() => ({ bars: window.__bars, labels: window.__labels, shown: window.__shownAtAdded }));
      assert.deepEqual(got.bars.filter((b, i, a) => b !== a[i - 1]), bars);
      assert.deepEqual(got.labels, [`Reading p${count}.pdf...`, ...Array.from({ length: count }, (_, i) => `Rendering p${count}.pdf - page ${i + 1} of ${count}`)]);
      assert.equal(got.shown, true, 'still showing when the file is reported added');
      await page.waitForFunction(() => !els.progress.classList.contains('show'));
      await close();
    });
  }
});

describe('preview', () => {
  async function previewDone(page) {
    await page.waitForFunction(() => preview.task === null && els.modalCanvas.width > 0);
  }

  for (const [width, target] of [[600, 480], [1000, 800], [1400, 900]]) {
    test(`a window ${width} px wide previews ${target} px wide`, async () => {
      const { page, errors, close } = await openPage({ viewport: { width, height: 820 } });
      await addPdf(page, pdf.sizes, 'sizes.pdf');
      await page.locator('.sheet').nth(1).locator('.sheet__zoom').click();
      await previewDone(page);
      const got = await page.evaluate(() => ({
        shown: els.modal.classList.contains('show'), title: els.modalTitle.textContent,
        w: els.modalCanvas.width, h: els.modalCanvas.height,
        selected: selected.size + document.querySelectorAll('.sheet.is-selected').length,
      }));
      assert.deepEqual(got, {
        shown: true, title: 'sizes.pdf - page 2', w: target, h: Math.ceil(841.89 * target / 595.28), selected: 0,
      });
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test('the three ways to close, and the two clicks that do not', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.three, 'three.pdf');
    const shown = () => page.evaluate(() => els.modal.classList.contains('show'));
    const open = async () => {
      await page.locator('.sheet').first().locator('.sheet__zoom').click();
      await previewDone(page);
      assert.equal(await shown(), true);
    };
    await open();
    await page.locator('.modal__card').click({ position: { x: 4, y: 4 } });
    assert.equal(await shown(), true, 'a click on the card keeps it open');
    await page.locator('#modalCanvas').click({ position: { x: 20, y: 20 } });
    assert.equal(await shown(), true, 'a click on the picture keeps it open');
    await page.locator('#modalClose').click();
    assert.equal(await shown(), false);
    await open();
    await page.keyboard.press('Escape');
    assert.equal(await shown(), false);
    await open();
    await page.mouse.click(5, 5); // the dimmed backdrop
    assert.equal(await shown(), false);
    assert.ok(await page.evaluate(() => els.modalCanvas.width > 0), 'the canvas keeps its picture while hidden');
    await close();
  });

  test('a preview asked for while another renders replaces it', async () => {
    const { page, errors, close } = await openPage();
    const logged = [];
    page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
    await addPdf(page, pdf.sizes, 'sizes.pdf');
    // Ask for page 3 the moment the render of page 1 has started drawing into the canvas.
    const started = await page.evaluate(() => new Promise((resolve) => {
      let task = null;
      Object.defineProperty(preview, 'task', {
        configurable: true,
        get: () => task,
        set: (v) => {
          task = v;
          if (v && !started) { started = true; queueMicrotask(() => { resolve(true); openPreview(1, 2); }); }
        },
      });
      let started = false;
      openPreview(1, 0);
    }));
    assert.equal(started, true);
    await previewDone(page);
    const got = await page.evaluate(() => ({ title: els.modalTitle.textContent, w: els.modalCanvas.width, h: els.modalCanvas.height }));
    assert.deepEqual(got, { title: 'sizes.pdf - page 3', w: 900, h: Math.ceil(595.28 * 900 / 841.89) });
    // Two at once, before either has fetched its page: the later one wins too.
    await page.evaluate(() => { openPreview(1, 2); openPreview('1', 1); });
    await previewDone(page);
    assert.deepEqual(await page.evaluate(() => [els.modalTitle.textContent, els.modalCanvas.height]), ['sizes.pdf - page 2', Math.ceil(841.89 * 900 / 595.28)]);
    assert.deepEqual(logged, []);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a preview of a source that no longer exists does nothing', async () => {
    const { page, close } = await openPage();
    await addPdf(page, pdf.three, 'three.pdf');
    await page.evaluate(() => { openPreview(2, 0); openPreview('x', 0); });
    assert.equal(await page.evaluate(() => els.modal.classList.contains('show')), false);
    await close();
  });

  test('in the dark scheme the preview button keeps a dark background', async () => {
    const { page, close } = await openPage({ colorScheme: 'dark', reducedMotion: 'reduce' });
    await addPdf(page, pdf.three, 'three.pdf');
    await page.locator('.sheet').first().hover();
    const got = await page.evaluate(() => {
      const z = getComputedStyle(document.querySelector('.sheet__zoom'));
      return [z.backgroundColor, z.color, z.opacity];
    });
    assert.deepEqual(got, ['rgb(39, 39, 39)', 'rgb(243, 243, 243)', '1']);
    await close();
  });
});
