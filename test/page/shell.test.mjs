// The page's frame: start state, element registry, column toggle, splitter, narrow windows,
// toasts, Base64, escaping, "New file", Escape, and native handling of new-window links.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from '../support/browser.mjs';

after(closeBrowser);

// Registry key -> element id, as the other parts of the page rely on them.
const REGISTRY = {
  dropzone: 'dropzone', dropCard: 'dropCard', fileInput: 'fileInput', browseBtn: 'browseBtn',
  workspace: 'workspace', sourceList: 'sourceList', sourceSub: 'sourceSub', bucketsList: 'bucketsList',
  bucketCount: 'bucketCount', createBtn: 'createBtn', exportAll: 'exportAllBtn', newBtn: 'newBtn',
  fileChip: 'fileChip', fileName: 'fileName', progress: 'progress', progressBar: 'progressBar',
  progressLabel: 'progressLabel', modal: 'modal', modalCanvas: 'modalCanvas', modalTitle: 'modalTitle',
  modalClose: 'modalClose', toastStack: 'toastStack', selbar: 'selbar', selCount: 'selCount',
  selMove: 'selMove', selClear: 'selClear', addPdfBtn: 'addPdfBtn', fileInput2: 'fileInput2',
  srcLegend: 'srcLegend', srcChips: 'srcChips', col1: 'col1', col2: 'col2', sourcePanel: 'sourcePanel',
  splitter: 'splitter', openProjBtn: 'openProjBtn', openProjBtn2: 'openProjBtn2',
  saveProjBtn: 'saveProjBtn', projInput: 'projInput',
};

// What the user can see of the frame, read from the page.
function frameState(page) {
  return page.evaluate(() => {
    const shown = (el) => getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0;
    const sel = els.selbar.getBoundingClientRect();
    return {
      dropScreen: shown(els.dropzone),
      workspace: shown(els.workspace),
      newFile: shown(els.newBtn),
      fileChip: shown(els.fileChip),
      preview: shown(els.modal),
      exportDisabled: els.exportAll.disabled,
      progressHeight: els.progress.getBoundingClientRect().height,
      selbarParked: sel.top >= innerHeight,
      toasts: els.toastStack.children.length,
      viewCols,
      cols: els.sourceList.style.getPropertyValue('--cols'),
      col1: [els.col1.classList.contains('is-active'), els.col1.getAttribute('aria-pressed')],
      col2: [els.col2.classList.contains('is-active'), els.col2.getAttribute('aria-pressed')],
      sourceW: els.sourcePanel.style.getPropertyValue('--source-w'),
      progressLabel: els.progressLabel.textContent,
    };
  });
}

const START = {
  dropScreen: true, workspace: false, newFile: false, fileChip: false, preview: false,
  exportDisabled: true, progressHeight: 0, selbarParked: true, toasts: 0, viewCols: 2, cols: '2',
  col1: [false, 'false'], col2: [true, 'true'], sourceW: '', progressLabel: 'Rendering...',
};

describe('start', () => {
  test('the page starts on the drop screen with every fixed element registered', async () => {
    for (const native of [false, true]) {
      const { page, errors, close } = await openPage({ native });
      assert.deepEqual(await frameState(page), START);
      const ids = await page.evaluate(() => Object.fromEntries(Object.entries(els).map(([k, el]) => [k, el && el.id])));
      assert.deepEqual(ids, REGISTRY);
      assert.equal(await page.evaluate(() => isNative), native);
      assert.deepEqual(errors, []);
      await close();
    }
  });

  test('showWorkspace and showDropScreen switch screens and "New file" with them', async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => { showWorkspace(); els.fileChip.classList.add('show'); });
    const ws = await frameState(page);
    assert.deepEqual([ws.dropScreen, ws.workspace, ws.newFile, ws.fileChip], [false, true, true, true]);
    await page.evaluate(() => showDropScreen());
    assert.deepEqual(await frameState(page), START);
    await close();
  });

  test('"New file" returns the start state', async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => {
      showWorkspace();
      els.fileChip.classList.add('show');
      setCols(1);
      showProgress('50%', 'Reading x.pdf...');
      toast('hello');
      els.sourcePanel.style.setProperty('--source-w', '400px');
      els.exportAll.disabled = false;
    });
    await Promise.all([page.waitForEvent('load'), page.click('#newBtn')]);
    await page.waitForFunction(() => typeof els === 'object' && els.dropzone);
    assert.deepEqual(await frameState(page), START);
    await close();
  });

  test('Escape with the preview closed changes nothing; with it open, closes it', async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => showWorkspace());
    const snap = () => page.evaluate(() => document.body.outerHTML);
    const before = await snap();
    await page.keyboard.press('Escape');
    assert.equal(await snap(), before);
    await page.evaluate(() => els.modal.classList.add('show'));
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => els.modal.classList.contains('show')), false);
    await close();
  });
});

describe('column toggle', () => {
  test('setCols gives one column only for the number 1', async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => {
      showWorkspace();
      for (let i = 0; i < 4; i++) els.sourceList.appendChild(Object.assign(document.createElement('div'), { className: 'probe' }));
    });
    for (const [arg, want] of [[1, 1], ['1', 2], [0, 2], [3, 2], [undefined, 2], [1, 1], [2, 2]]) {
      const got = await page.evaluate((a) => {
        setCols(a);
        const tops = new Set(Array.from(els.sourceList.children, (c) => c.getBoundingClientRect().top));
        return {
          viewCols,
          cols: els.sourceList.style.getPropertyValue('--cols'),
          rows: tops.size,
          col1: [els.col1.classList.contains('is-active'), els.col1.getAttribute('aria-pressed')],
          col2: [els.col2.classList.contains('is-active'), els.col2.getAttribute('aria-pressed')],
        };
      }, arg);
      const one = want === 1;
      assert.deepEqual(got, {
        viewCols: want, cols: String(want), rows: one ? 4 : 2,
        col1: [one, String(one)], col2: [!one, String(!one)],
      }, `setCols(${JSON.stringify(arg)})`);
    }
    await page.click('#col1');
    assert.equal(await page.evaluate(() => viewCols), 1);
    await page.click('#col2');
    assert.equal(await page.evaluate(() => viewCols), 2);
    await close();
  });
});

describe('splitter', () => {
  // Presses on the splitter, moves the pointer to x (several steps), releases; returns the pane
  // width set and the classes seen while dragging and after.
  async function dragSplitter(page, x) {
    const box = await page.locator('#splitter').boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(box.x + ((x - box.x) * i) / 5, y);
    const during = await page.evaluate(() => [els.splitter.classList.contains('dragging'), document.body.classList.contains('resizing')]);
    await page.mouse.up();
    const after = await page.evaluate(() => [els.splitter.classList.contains('dragging'), document.body.classList.contains('resizing')]);
    const w = await page.evaluate(() => ({
      prop: els.sourcePanel.style.getPropertyValue('--source-w'),
      width: els.sourcePanel.getBoundingClientRect().width,
    }));
    return { during, after, ...w };
  }

  test('a drag sets the Pages pane width, clamped to 240 and to the workspace width - 280', async () => {
    const { page, close } = await openPage({ viewport: { width: 1280, height: 820 } });
    await page.evaluate(() => showWorkspace());
    assert.equal(await page.evaluate(() => els.sourcePanel.getBoundingClientRect().width), 340);
    for (const [x, want] of [[500, 500], [-40, 240], [100, 240], [1200, 1000], [1000, 1000], [640, 640]]) {
      const got = await dragSplitter(page, x);
      assert.deepEqual(got, { during: [true, true], after: [false, false], prop: `${want}px`, width: want }, `pointer at ${x}`);
    }
    await close();
  });

  test('the clamp follows the workspace box, and a workspace under 520 px always gives 240', async () => {
    const { page, close } = await openPage({ viewport: { width: 1280, height: 820 } });
    // Workspace from x = 200 to x = 900 (700 px wide).
    await page.evaluate(() => { showWorkspace(); els.workspace.style.marginLeft = '200px'; els.workspace.style.maxWidth = '700px'; });
    for (const [x, want] of [[150, 240], [600, 400], [880, 420]]) {
      assert.equal((await dragSplitter(page, x)).prop, `${want}px`, `pointer at ${x}`);
    }
    await page.evaluate(() => { els.workspace.style.maxWidth = '500px'; });
    for (const x of [150, 300, 450, 690, 1100]) {
      assert.equal((await dragSplitter(page, x)).prop, '240px', `narrow, pointer at ${x}`);
    }
    await close();
  });

  test('moving the pointer without a press on the splitter changes nothing', async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => showWorkspace());
    await page.mouse.move(600, 400);
    await page.mouse.down();
    await page.mouse.move(800, 400);
    await page.mouse.up();
    assert.equal(await page.evaluate(() => els.sourcePanel.style.getPropertyValue('--source-w')), '');
    await close();
  });
});

describe('narrow windows', () => {
  function layoutOf(page) {
    return page.evaluate(() => {
      const ws = els.workspace.getBoundingClientRect();
      const src = els.sourcePanel.getBoundingClientRect();
      const docs = document.querySelector('.buckets').getBoundingClientRect();
      return {
        stacked: docs.top >= src.bottom - 1 && Math.round(src.width) === Math.round(ws.width),
        splitter: getComputedStyle(els.splitter).display !== 'none',
        tagLine: getComputedStyle(document.querySelector('.brand__tag')).display !== 'none',
        sourceWidth: src.width,
        sourceHeight: src.height,
        border: getComputedStyle(els.sourcePanel).borderBottomWidth,
      };
    });
  }

  test('at 860 px the panes stack; at 861 px they stand side by side with the width last set', async () => {
    const { page, close } = await openPage({ viewport: { width: 861, height: 800 } });
    await page.evaluate(() => {
      showWorkspace();
      const tall = document.createElement('div');
      tall.style.height = '2000px';
      els.sourceList.appendChild(tall);
    });
    const box = await page.locator('#splitter').boundingBox();
    await page.mouse.move(box.x + 3, 400);
    await page.mouse.down();
    await page.mouse.move(420, 400);
    await page.mouse.up();
    const wide = await layoutOf(page);
    assert.deepEqual([wide.stacked, wide.splitter, wide.tagLine, wide.sourceWidth], [false, true, true, 420]);

    await page.setViewportSize({ width: 860, height: 800 });
    const narrow = await layoutOf(page);
    assert.deepEqual([narrow.stacked, narrow.splitter, narrow.tagLine, narrow.border], [true, false, false, '1px']);
    assert.ok(narrow.sourceHeight <= 0.38 * 800 + 0.5, `Pages pane ${narrow.sourceHeight} px tall`);
    assert.ok(narrow.sourceHeight >= 0.38 * 800 - 1, 'a full Pages pane takes its 38 %');

    await page.setViewportSize({ width: 861, height: 800 });
    const back = await layoutOf(page);
    assert.deepEqual([back.stacked, back.splitter, back.tagLine, back.sourceWidth], [false, true, true, 420]);
    await close();
  });

  test('in a narrow window an almost empty Pages pane keeps its natural height', async () => {
    const { page, close } = await openPage({ viewport: { width: 700, height: 800 } });
    await page.evaluate(() => showWorkspace());
    const { sourceHeight } = await layoutOf(page);
    assert.ok(sourceHeight < 0.38 * 800 - 50, `Pages pane ${sourceHeight} px tall`);
    await close();
  });
});

describe('toasts', () => {
  const stack = (page) => page.evaluate(() => Array.from(els.toastStack.children, (t) => ({
    text: t.textContent,
    bottom: Math.round(t.getBoundingClientRect().bottom),
    opacity: getComputedStyle(t).opacity,
    // The rise lasts 250 ms of real time, so its rule is read rather than watched.
    anims: [getComputedStyle(t).animationName, getComputedStyle(t).animationDuration].filter((v) => v !== 'none' && v !== '0s'),
  })));

  // Stops the page's clock so that only runFor moves it.
  async function pauseClock(page) {
    const now = await page.evaluate(() => Date.now());
    await page.clock.pauseAt(now + 1000);
  }

  test('three toasts stack newest lowest and leave in the order they came', async () => {
    const { page, close } = await openPage({ clock: true });
    await pauseClock(page);
    await page.evaluate(() => toast('first'));
    await page.clock.runFor(100);
    await page.evaluate(() => toast('second', true));
    await page.clock.runFor(100);
    await page.evaluate(() => toast('<b>third</b>'));
    let now = await stack(page);
    assert.deepEqual(now.map((t) => t.text), ['first', 'second', '<b>third</b>']);
    assert.ok(now[0].bottom < now[1].bottom && now[1].bottom < now[2].bottom, 'newest lowest');
    assert.ok(now.every((t) => t.anims.join() === 'toast-in,0.25s'), 'each enters with its rise');
    assert.equal(await page.evaluate(() => els.toastStack.querySelector('b')), null);

    await page.clock.runFor(2600 - 200);      // first at 2600 ms: fading
    now = await stack(page);
    assert.deepEqual(now.map((t) => t.text), ['first', 'second', '<b>third</b>']);
    assert.deepEqual(await page.evaluate(() => Array.from(els.toastStack.children, (t) => t.style.opacity)), ['0', '', '']);
    // The fade runs in real time, so the rule is read rather than watched.
    assert.deepEqual(await page.evaluate(() => {
      const s = getComputedStyle(els.toastStack.firstElementChild);
      return [s.transitionProperty, s.transitionDuration];
    }), ['opacity', '0.3s'], 'the first fades over 0.3 s');

    await page.clock.runFor(400);             // first at 3000 ms: gone
    assert.deepEqual((await stack(page)).map((t) => t.text), ['second', '<b>third</b>']);
    await page.clock.runFor(100);
    assert.deepEqual((await stack(page)).map((t) => t.text), ['<b>third</b>']);
    await page.clock.runFor(100);
    assert.deepEqual(await stack(page), []);
    await close();
  });

  test('with reduced motion a toast shows without its rise and vanishes at once at 2600 ms', async () => {
    const { page, close } = await openPage({ clock: true, reducedMotion: 'reduce' });
    await pauseClock(page);
    await page.evaluate(() => toast('quiet'));
    let [t] = await stack(page);
    assert.deepEqual([t.anims, t.opacity], [[], '1']);
    await page.clock.runFor(2599);
    assert.equal((await stack(page))[0].opacity, '1');
    await page.clock.runFor(1);
    [t] = await stack(page);
    assert.deepEqual([t.anims, t.opacity], [[], '0']);
    assert.equal(await page.evaluate(() => getComputedStyle(els.toastStack.firstElementChild).transitionDuration), '0s');
    await page.clock.runFor(399);
    assert.equal((await stack(page)).length, 1);
    await page.clock.runFor(1);
    assert.deepEqual(await stack(page), []);
    // The progress strip and the selection bar change without sliding.
    const moves = await page.evaluate(() => {
      showWorkspace();
      showProgress('0%', 'x');
      els.selbar.classList.add('show');
      return [els.progress, els.selbar, els.progressBar].map((el) => ({ anims: el.getAnimations().length, dur: getComputedStyle(el).transitionDuration }));
    });
    assert.deepEqual(moves, [{ anims: 0, dur: '0s' }, { anims: 0, dur: '0s' }, { anims: 0, dur: '0s' }]);
    await close();
  });

  test('without reduced motion the strip and the selection bar slide', async () => {
    const { page, close } = await openPage();
    const moves = await page.evaluate(() => {
      showProgress('0%', 'x');
      els.selbar.classList.add('show');
      return [els.progress, els.selbar].map((el) => el.getAnimations().length > 0);
    });
    assert.deepEqual(moves, [true, true]);
    await close();
  });
});

describe('dark mode', () => {
  test('text stays legible on the ink, accent and error backgrounds', async () => {
    const want = {
      light: { toast: ['rgb(255, 255, 255)', 'rgb(26, 26, 26)'], err: ['rgb(255, 255, 255)', 'rgb(201, 42, 42)'], selbar: ['rgb(255, 255, 255)', 'rgb(26, 26, 26)'], primary: ['rgb(255, 255, 255)', 'rgb(0, 95, 184)'], clear: ['rgb(255, 255, 255)', 'rgba(0, 0, 0, 0)'] },
      dark: { toast: ['rgb(0, 0, 0)', 'rgb(243, 243, 243)'], err: ['rgb(255, 255, 255)', 'rgb(201, 42, 42)'], selbar: ['rgb(0, 0, 0)', 'rgb(243, 243, 243)'], primary: ['rgb(0, 0, 0)', 'rgb(96, 205, 255)'], clear: ['rgb(0, 0, 0)', 'rgba(0, 0, 0, 0)'] },
    };
    for (const colorScheme of ['light', 'dark']) {
      const { page, close } = await openPage({ colorScheme, clock: true });
      const got = await page.evaluate(() => {
        toast('plain');
        toast('bad', true);
        const pair = (el) => { const s = getComputedStyle(el); return [s.color, s.backgroundColor]; };
        const [plain, err] = els.toastStack.children;
        return { toast: pair(plain), err: pair(err), selbar: pair(els.selbar), primary: pair(els.browseBtn), clear: pair(els.selClear) };
      });
      assert.deepEqual(got, want[colorScheme], colorScheme);
      await close();
    }
  });
});

describe('helpers', () => {
  test('Base64 round trips match the standard encoding across the 32 KiB chunks', async () => {
    const { page, close } = await openPage();
    for (const n of [0, 1, 2, 3, 4, 32767, 32768, 32769, 65536, 65539, 200003]) {
      const bytes = Buffer.alloc(n);
      let x = 12345 + n;
      for (let i = 0; i < n; i++) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
      const got = await page.evaluate((b64) => {
        // Build the bytes in the page without the codec under test.
        const bin = atob(b64);
        const u8 = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
        const enc = u8ToB64(u8);
        const dec = b64ToU8(enc);
        return { enc, same: dec instanceof Uint8Array && dec.length === u8.length && dec.every((v, i) => v === u8[i]) };
      }, bytes.toString('base64'));
      assert.equal(got.enc, bytes.toString('base64'), `${n} bytes`);
      assert.ok(got.same, `${n} bytes decode back`);
    }
    await close();
  });

  test('b64ToU8 forgives white space and missing padding and refuses anything else, non-text included', async () => {
    const { page, close } = await openPage();
    const decode = (s) => page.evaluate((t) => {
      try { return Array.from(b64ToU8(t)); } catch (e) { return `throws ${e.name}`; }
    }, s);
    const hello = Array.from(Buffer.from('Hello'));
    for (const [input, want] of [
      ['SGVsbG8=', hello],
      ['SGVsbG8', hello],
      [' SGVs\nbG8=\r\n', hello],
      ['S G V s\tb G 8', hello],
      ['', []],
      ['/w==', [255]],
      ['SGVsbG8*', 'throws InvalidCharacterError'],
      ['SGVsbG8===', 'throws InvalidCharacterError'],
      ['SGVsbG8=x', 'throws InvalidCharacterError'],
      ['A', 'throws InvalidCharacterError'],
      ['SGVs-bG8', 'throws InvalidCharacterError'],
      ['SGVsbG8é', 'throws InvalidCharacterError'],
      [null, 'throws TypeError'],        // "null" is valid Base64 text: no bytes from nothing
      [1234, 'throws TypeError'],
    ]) {
      assert.deepEqual(await decode(input), want, JSON.stringify(input));
    }
    await close();
  });

  test('escapeHtml replaces the five markup characters and nothing else', async () => {
    const { page, close } = await openPage();
    const got = await page.evaluate(() => [
      escapeHtml(`<a href="x" title='y'>Tom & Jerry</a>`),
      escapeHtml('&amp;'),
      escapeHtml('Zürich – 東京 ✓ / \\ `x`'),
      escapeHtml(5),
      escapeHtml(null),
    ]);
    assert.deepEqual(got, [
      '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;Tom &amp; Jerry&lt;/a&gt;',
      '&amp;amp;',
      'Zürich – 東京 ✓ / \\ `x`',
      '5',
      'null',
    ]);
    await close();
  });
});

describe('new-window links', () => {
  async function addLink(page) {
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.id = 'ext';
      a.href = 'help/guide.html?x=1#top';
      a.target = '_blank';
      a.innerHTML = '<span id="inner">Guide</span>';
      a.style.cssText = 'position:fixed;top:200px;left:200px;z-index:100;padding:10px;background:#fff';
      document.body.appendChild(a);
      const b = a.cloneNode(true);
      b.id = 'same';
      b.removeAttribute('target');
      b.href = '#here';
      b.firstChild.id = 'inner2';
      b.style.top = '260px';
      document.body.appendChild(b);
    });
  }

  test('in native mode a target "_blank" link goes to open_url and the page stays', async () => {
    const { page, context, host, errors, close } = await openPage({ native: true });
    const start = page.url();
    await addLink(page);
    let popups = 0;
    context.on('page', () => { popups += 1; });
    await page.click('#ext');
    await page.click('#inner');
    await page.waitForFunction(() => true);
    const base = new URL(start);
    const want = new URL('help/guide.html?x=1#top', base).href;
    assert.deepEqual(host.callsOf('invoke', 'open_url').map((c) => c.args), [{ url: want }, { url: want }]);
    await page.click('#inner2');  // an ordinary link is left to the page
    assert.equal(host.callsOf('invoke', 'open_url').length, 2);
    assert.equal(page.url(), new URL('#here', start).href);
    assert.equal(popups, 0);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a failing open_url is only written to the console', async () => {
    const { page, context, host, errors, close } = await openPage({
      native: { commands: { open_url: async () => { throw 'Operation not supported'; } } },
    });
    const start = page.url();
    await addLink(page);
    let popups = 0;
    context.on('page', () => { popups += 1; });
    const logged = page.waitForEvent('console', (m) => m.type() === 'error');
    await page.click('#inner');
    const msg = await logged;
    assert.match(msg.text(), /Operation not supported/);
    assert.equal(host.callsOf('invoke', 'open_url').length, 1);
    assert.deepEqual([page.url(), popups, await page.evaluate(() => els.toastStack.children.length)], [start, 0, 0]);
    assert.deepEqual(errors, []);
    await close();
  });

  test('in browser mode such links are left to the browser', async () => {
    const { page, context, close } = await openPage();
    await addLink(page);
    const popup = context.waitForEvent('page');
    await page.click('#inner');
    const p = await popup;
    assert.match(p.url(), /help\/guide\.html\?x=1#top$|^about:blank$/);
    await close();
  });
});
