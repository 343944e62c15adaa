// The page's frame inside the real host: native mode, and new-window links handed to the
// system's opener without the web view navigating.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, closeHost, xdo, poll } from '../support/host.mjs';
import { tempDir } from '../support/fixtures.mjs';

after(closeHost);

// The host starts "xdg-open <url>" from PATH; this one only writes down what it was given.
function fakeOpener() {
  const dir = tempDir('tessera-opener-');
  const log = path.join(dir, 'opened.txt');
  fs.mkdirSync(path.join(dir, 'bin'));
  fs.writeFileSync(path.join(dir, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  return { bin: path.join(dir, 'bin'), opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

test('in the host the page is native and a target "_blank" link reaches the opener, the page staying put', async () => {
  const opener = fakeOpener();
  const savedPath = process.env.PATH;
  process.env.PATH = `${opener.bin}:${savedPath}`;
  let app;
  try {
    app = await startApp();
  } finally {
    process.env.PATH = savedPath;
  }
  await app.waitFor(() => typeof els === 'object' && !!els.dropzone);
  const { href, ...start } = await app.exec(() => ({
    isNative, bridge: typeof window.__TESSERA__, href: location.href,
    dropScreen: !els.dropzone.classList.contains('hide'), workspace: !els.workspace.classList.contains('hide'),
  }));
  assert.deepEqual(start, { isNative: true, bridge: 'object', dropScreen: true, workspace: false });

  // A marker that a navigation or reload would wipe, and a link with something inside it.
  const box = await app.exec(() => {
    window.__stayed = 'yes';
    const a = document.createElement('a');
    a.href = 'https://example.org/guide?x=1#top';
    a.target = '_blank';
    a.innerHTML = '<span id="inner" style="display:inline-block;padding:12px 20px">Guide</span>';
    a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:100;background:#fff';
    document.body.appendChild(a);
    const r = document.getElementById('inner').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  });

  // A real click through the X server (XTEST; GTK ignores events sent to a window) on the span
  // inside the link.
  await xdo('mousemove', '--window', app.windowId, '--sync', box.x, box.y);
  await xdo('click', 1);
  const opened = await poll('the opener', () => opener.opened().length > 0 && opener.opened());
  assert.deepEqual(opened, ['https://example.org/guide?x=1#top']);

  const after = await app.exec(() => ({ stayed: window.__stayed, href: location.href, toasts: els.toastStack.children.length }));
  assert.deepEqual(after, { stayed: 'yes', href, toasts: 0 });
  await app.close();
});
