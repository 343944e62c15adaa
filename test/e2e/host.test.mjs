// The real host under Xvfb: window, served page, bridge, permission check, origin guard,
// dialogs, system file drops, arguments and exit.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, launchApp, closeHost, xdo, APP, ROOT } from '../support/host.mjs';
import { makePdf, tempDir, writeFile } from '../support/fixtures.mjs';

after(closeHost);

const env = (display) => ({ ...process.env, DISPLAY: display });

// Polls fn until it answers something truthy (10 s at most).
async function until(fn) {
  const end = Date.now() + 10_000;
  for (;;) {
    const v = await fn();
    if (v || Date.now() > end) return v;
    await new Promise((r) => setTimeout(r, 20));
  }
}

function windowInfo(id, display) {
  const info = execFileSync('xwininfo', ['-id', String(id)], { env: env(display), encoding: 'utf8' });
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const hints = execFileSync('xprop', ['-id', String(id), 'WM_NORMAL_HINTS', '_NET_WM_ICON'], { env: env(display), encoding: 'utf8' });
  const min = hints.match(/minimum size: (\d+) by (\d+)/);
  return {
    width: num('Width'), height: num('Height'),
    min: min && [Number(min[1]), Number(min[2])],
    icon16: /_NET_WM_ICON\(CARDINAL\) =\s+Icon \(16 x 16\)/.test(hints),
  };
}

describe('the shipped program', { timeout: 300_000 }, () => {
  test('opens the window titled "PDF Tessera", 1280 x 820, never smaller than 900 x 600, and exits 0 when it is closed', async () => {
    const app = await launchApp();
    assert.equal((await xdo('getwindowname', app.windowId)).trim(), 'PDF Tessera');
    assert.deepEqual(windowInfo(app.windowId, app.display), { width: 1280, height: 820, min: [900, 600], icon16: true });

    await xdo('windowsize', app.windowId, 500, 300);
    const size = await until(() => {
      const s = windowInfo(app.windowId, app.display);
      return s.width !== 1280 && s;
    });
    assert.deepEqual([size.width, size.height], [900, 600]);

    await app.closeWindow();
    const { code, signal } = await app.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
  });

  test('ignores its arguments, GTK options included, and offers WebDriver nothing', async () => {
    const args = ['--automation', '--display=:4711', '--help', '--version', '/tmp/some.pdf'];
    const app = await launchApp({ args });
    assert.deepEqual(windowInfo(app.windowId, app.display).width, 1280);
    await app.closeWindow();
    assert.equal((await app.exited).code, 0);

    // The same program under WebKitWebDriver: it never answers a session; it does not even
    // link the automation calls.
    await assert.rejects(startApp({ binary: APP, sessionTimeout: 15_000 }), /could not start/);
    const imports = execFileSync('nm', ['-D', '--undefined-only', APP], { encoding: 'utf8' });
    assert.doesNotMatch(imports, /automation/);
  });

  test('without a display ends with the fatal message and an abort', async () => {
    const e = { ...process.env };
    delete e.DISPLAY;
    delete e.WAYLAND_DISPLAY;
    const proc = spawn(APP, [], { env: e, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => { stderr += d; });
    const [code, signal] = await new Promise((resolve) => proc.on('exit', (c, s) => resolve([c, s])));
    assert.equal(signal, 'SIGABRT', `exit ${code}`);
    assert.match(stderr, /^error while running PDF Tessera: \S.*$/m);
  });
});

describe('the page and the bridge', { timeout: 600_000 }, () => {
  let app;
  let dir;
  before(async () => {
    app = await startApp({ args: ['--ignored', 'x.pdf'] });
    dir = tempDir();
  });
  after(async () => { await app?.close(); });

  test('the entry document and its libraries come from the built-in assets', async () => {
    const got = await app.exec(async () => ({
      href: location.href,
      title: document.title,
      libs: [typeof pdfjsLib, typeof pdfjsWorker, typeof PDFLib, typeof Sortable],
      worker: await (await fetch('vendor/pdf.worker.min.js')).text(),
      missing: await (await fetch('vendor/missing.min.js')).text(),
      type: (await fetch('vendor/pdf.min.js')).headers.get('content-type'),
    }));
    assert.equal(got.href, 'tessera://app/');
    assert.equal(got.title, 'PDF Tessera');
    assert.deepEqual(got.libs, ['object', 'object', 'object', 'function']);
    assert.equal(got.worker, fs.readFileSync(path.join(ROOT, 'src/vendor/pdf.worker.min.js'), 'utf8'));
    assert.equal(got.missing, fs.readFileSync(path.join(ROOT, 'src/index.html'), 'utf8'));
    assert.equal(got.type, 'text/javascript');
  });

  test('the bridge is there before the page script runs, and commands round-trip', async () => {
    const file = path.join(dir, 'note – ünïcode.txt');
    const got = await app.exec(async (file) => {
      const b = window.__TESSERA__;
      const wrote = await b.invoke('write_text', { path: file, contents: 'héllo\n' });
      const read = await b.invoke('read_text', { path: file });
      const fail = await b.invoke('no_such_command', {}).catch((e) => e);
      return { isNative, keys: Object.keys(b).sort(), frozen: Object.isFrozen(b), wrote, read, fail };
    }, file);
    assert.deepEqual(got, {
      isNative: true, keys: ['dialog', 'invoke', 'listen', 'op'], frozen: true,
      wrote: null, read: 'héllo\n', fail: 'command no_such_command not found',
    });
    assert.equal(fs.readFileSync(file, 'utf8'), 'héllo\n');
  });

  test('granted operations answer; others are refused with an error and change nothing', async () => {
    const got = await app.exec(async () => {
      const b = window.__TESSERA__;
      const refused = (name, args) => b.op(name, args).then(() => 'carried out', (e) => e);
      return {
        name: await b.op('app:name'),
        size: await b.op('window:inner-size'),
        resize: await refused('window:set-size', { width: 400, height: 300 }),
        create: await refused('webview:create', { label: 'second' }),
        unknown: await refused('fs:read-file', { path: '/etc/passwd' }),
        command: await refused('read_text', { path: '/etc/hostname' }),
        missing: await refused('menu:new', {}),
        windowOpen: window.open('tessera://app/') === null,
      };
    });
    assert.deepEqual(got, {
      name: 'PDF Tessera',
      size: { width: 1280, height: 820 },
      resize: 'operation window:set-size is not allowed',
      create: 'operation webview:create is not allowed',
      unknown: 'operation fs:read-file is not allowed',
      command: 'operation read_text is not allowed',
      missing: 'operation menu:new is not available in this host',
      windowOpen: true,
    });
    assert.equal(windowInfo(app.windowId, app.display).width, 1280);
  });

  test('a document of another origin gets no bridge and its calls are refused', async () => {
    const got = await app.exec(async () => {
      const frame = document.createElement('iframe');
      frame.style.display = 'none';
      // The foreign document reports what it sees, and tries the raw message channel directly.
      frame.src = 'data:text/html,' + encodeURIComponent(`<script>
        const ch = window.webkit && webkit.messageHandlers && webkit.messageHandlers.tessera;
        const report = (raw) => parent.postMessage({ bridge: typeof window.__TESSERA__, raw }, '*');
        if (!ch) report('no channel');
        else Promise.resolve(ch.postMessage({ token: 'guess', kind: 'invoke', name: 'read_text', args: { path: '/etc/hostname' } }))
          .then((v) => report('answered ' + v), (e) => report('refused: ' + e.message));
      </script>`);
      const answer = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
      document.body.append(frame);
      const result = await answer;
      frame.remove();
      return result;
    });
    assert.equal(got.bridge, 'undefined');
    assert.match(got.raw, /^(no channel|refused: the host answers only the app's own pages)$/);
  });

  test('the main view does not navigate away from the app', async () => {
    const got = await app.exec(async () => {
      window.__stay = 'still here';
      for (const target of ['file:///etc/hostname', 'https://example.com/', 'data:text/html,<p>away']) {
        const a = Object.assign(document.createElement('a'), { href: target });
        document.body.append(a);
        a.click();
        a.remove();
      }
      // A load that is answered after the refused navigations have been decided.
      await (await fetch('vendor/Sortable.min.js')).text();
      return { stay: window.__stay, href: location.href, bridge: typeof window.__TESSERA__ };
    });
    assert.deepEqual(got, { stay: 'still here', href: 'tessera://app/', bridge: 'object' });
  });

  test('the zoom shortcuts leave the page as it is', async () => {
    await app.exec(() => {
      const input = Object.assign(document.createElement('input'), { id: 'zoomProbe' });
      document.body.prepend(input);
      input.focus();
    });
    await xdo('windowfocus', '--sync', app.windowId);
    // Keys are handled in order: once the "z" has arrived, the zoom keys before it have been too.
    await xdo('key', 'ctrl+plus', 'ctrl+equal', 'ctrl+plus', 'z');
    assert.equal(await app.waitFor(() => document.getElementById('zoomProbe').value), 'z');
    const got = await app.exec(() => {
      document.getElementById('zoomProbe').remove();
      return [innerWidth, devicePixelRatio];
    });
    assert.deepEqual(got, [1280, 1]);
  });

  test('open, folder and save dialogs answer paths, or null when cancelled', async () => {
    const pdf = writeFile(dir, 'Scan.PDF', await makePdf({ pages: 1 }));
    const second = writeFile(dir, 'b.pdf', await makePdf({ pages: 1 }));
    const open = (opts) => app.exec((o) => window.__TESSERA__.dialog.open(o), opts);
    const save = (opts) => app.exec((o) => window.__TESSERA__.dialog.save(o), opts);
    const filters = [{ name: 'PDF', extensions: ['pdf'] }];

    let answer = open({ multiple: true, filters });
    await app.chooseInDialog('Open Files', pdf);
    assert.deepEqual(await answer, [pdf]);

    answer = open({ filters });
    await app.chooseInDialog('Open File', second);
    assert.equal(await answer, second);

    answer = open({ directory: true, multiple: false, title: 'Export to folder' });
    await app.chooseInDialog('Export to folder', dir);
    assert.equal(await answer, dir);

    answer = save({ defaultPath: 'Part 1.pdf', filters });
    const target = path.join(dir, 'Part 1.pdf');
    await app.chooseInDialog('Save File', target);
    assert.equal(await answer, target);
    assert.equal(fs.existsSync(target), false, 'the dialog only chooses; it writes nothing');

    answer = open({ multiple: true, filters });
    await app.cancelDialog('Open Files');
    assert.equal(await answer, null);
    answer = save({ defaultPath: 'x.pdf' });
    await app.cancelDialog('Save File');
    assert.equal(await answer, null);
  });

  test('files dropped from another program arrive as the file-drop event with their paths', async () => {
    const a = writeFile(dir, 'drop one.pdf', await makePdf({ pages: 1 }));
    const b = writeFile(dir, 'drop-two.pdf', await makePdf({ pages: 2 }));
    await app.exec(async () => {
      window.__drops = [];
      window.__stopDrops = await window.__TESSERA__.listen('file-drop', (e) => window.__drops.push(e));
    });
    await app.dropFiles([a, b], { x: 640, y: 500 });
    const drops = await app.waitFor(() => window.__drops.length && window.__drops);
    assert.deepEqual(drops, [{ event: 'file-drop', payload: { paths: [a, b] } }]);
    assert.equal(await app.exec(() => location.href), 'tessera://app/');

    // After stopping, that handler hears nothing more, while a second one still does.
    await app.exec(async () => {
      window.__stopDrops();
      window.__drops = [];
      window.__later = [];
      await window.__TESSERA__.listen('file-drop', (e) => window.__later.push(e.payload.paths));
    });
    await app.dropFiles([a]);
    assert.deepEqual(await app.waitFor(() => window.__later.length && window.__later), [[a]]);
    assert.deepEqual(await app.exec(() => ({ drops: window.__drops.length, href: location.href })),
      { drops: 0, href: 'tessera://app/' });
  });
});
