// The real host under Xvfb, for end-to-end tests (test/e2e/).
//
// Each test file gets its own Xvfb (started on first use, 1920 x 1200); call closeHost() in an
// `after` hook. Apps run with a fresh HOME each, so nothing is shared between runs.
//
//   const app = await startApp({ args, binary, sessionTimeout })
//                                            build/pdf-tessera-automation --automation <args>,
//                                            driven by WebKitWebDriver (the session request
//                                            times out, 90 s by default, instead of hanging)
//   await app.exec(fn | 'body', ...args)     runs script in the page (WebDriver executeScript);
//                                            a returned promise is awaited; a function is sent
//                                            as its source and called with args
//   await app.waitFor(fn | 'body', ...args)  polls exec until it answers something truthy
//                                            (the page's own state; default limit 30 s)
//   await app.screenshot(path)               PNG of the window
//   app.windowId, app.pid, app.display, app.home
//   await app.chooseInDialog(title, path)    types a path into the native file dialog titled
//                                            `title` and accepts it (open, folder and save)
//   await app.cancelDialog(title)            Escape in that dialog
//   await app.dropFiles(paths, {x, y})       drags the files from another program onto the
//                                            window at (x, y) in window coordinates
//   await app.close()                        ends the session: the window closes, the app exits
//
//   await launchApp({ binary, args, env })   the program started directly, no WebDriver:
//                                            { proc, pid, windowId, exited: Promise<{code,
//                                            signal, stderr}>, closeWindow(), kill(), and the
//                                            window helpers above (no exec) }
//   await xdo(...args)                       xdotool on this file's display; answers stdout
//   await findWindow(title, {pid})           id of the visible window with exactly that title
//   await poll(what, fn, timeout)            fn's first truthy answer; fails naming `what`
//
// Run one app at a time in a test file: windows are found by their title.
//
// Default dialog titles: "Open File", "Open Files", "Open Folder", "Save File" (a title given
// by the page replaces them). The save dialog asks before replacing an existing file.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const APP = path.join(ROOT, 'build/pdf-tessera');
export const TWIN = path.join(ROOT, 'build/pdf-tessera-automation');
const DRAG_SOURCE = path.join(ROOT, 'build/tests/drag-source');
const WINDOW_TOOL = path.join(ROOT, 'build/tests/window-tool');
const BROWSER_NAME = 'pdf-tessera';
const TITLE = 'PDF Tessera';
// Start-up on a loaded 2-core machine can take seconds; these limits only stop a hung run.
const SESSION_TIMEOUT_MS = 90_000;
const WAIT_MS = 30_000;

let xvfb = null;
const live = new Set();

async function startXvfb() {
  if (xvfb) return xvfb;
  // -r: no key auto-repeat. On a loaded machine a key's release can come late, and the
  // repeats that the server then makes (an Escape typed into a dialog) cancel a later drag.
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp', '-r'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
  });
  xvfb = { proc, display };
  return xvfb;
}

// Environment of everything started on this file's display.
function envFor(display, home, extra = {}) {
  const env = { ...process.env, DISPLAY: display, HOME: home, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1', ...extra };
  // The file chooser must be GTK's own dialog, not the portal's (which needs a session bus).
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.GTK_USE_PORTAL;
  delete env.XDG_RUNTIME_DIR;
  return env;
}

function run(cmd, args, env) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${cmd} ${args.join(' ')}: ${stderr || err.message}`));
      else resolve(stdout);
    });
  });
}

export async function xdo(...args) {
  const { display } = await startXvfb();
  return run('xdotool', args.map(String), envFor(display, os.homedir()));
}

export async function poll(what, fn, timeout = WAIT_MS) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(50);
  }
}

// xdotool's --name takes a regular expression; this one matches exactly `title`.
function titlePattern(title) {
  return `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
}

// Presses `key` in the dialog window `id` until it has closed. A dialog can close on the key's
// press, before xdotool sends the release to it: the window is gone then, and that is success.
async function pressUntilClosed(id, title, key) {
  const pattern = titlePattern(title);
  const closed = async () => {
    const out = await xdo('search', '--onlyvisible', '--name', pattern).catch(() => '');
    return !out.trim().split('\n').includes(id);
  };
  for (let i = 0; i < 5; i++) {
    await delay(250);
    await xdo('key', '--window', id, key).catch(() => {});
    if (await poll(`dialog "${title}" to close`, closed, 1500).catch(() => false)) return;
  }
  throw new Error(`dialog "${title}" did not close on ${key}`);
}

export async function findWindow(title, { pid, timeout = WAIT_MS } = {}) {
  const pattern = titlePattern(title);
  const byPid = pid ? ['--pid', pid] : [];
  return poll(`window "${title}"`, async () => {
    // search fails when nothing matches, and can fail when a window vanishes mid-search.
    const out = await xdo('search', '--onlyvisible', ...byPid, '--name', pattern).catch(() => '');
    return out.trim().split('\n').filter(Boolean)[0] || null;
  }, timeout);
}

async function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

// Every process below pid (the app a driver started, and its web processes).
function descendants(pid) {
  const out = [];
  const walk = (p) => {
    let kids = '';
    try { kids = fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim(); } catch { return; }
    for (const k of kids ? kids.split(/\s+/).map(Number) : []) { out.push(k); walk(k); }
  };
  walk(pid);
  return out;
}

function makeHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-home-'));
}

// Window-level helpers shared by both ways of starting the app.
function windowHelpers(display, home, getWindowId) {
  const env = envFor(display, home);
  return {
    // WebDriver's own screenshot hangs in WebKitGTK here; the window is read from X instead.
    async screenshot(file) {
      await run(WINDOW_TOOL, ['shot', String(await getWindowId()), file], env);
    },
    async chooseInDialog(title, filePath) {
      const id = await findWindow(title);
      await xdo('windowfocus', '--sync', id);
      // Ctrl+L opens the location entry of an open dialog; in a save dialog it selects the name
      // field. Either way the typed path replaces what is there.
      await xdo('key', '--window', id, '--clearmodifiers', 'ctrl+l');
      await xdo('key', '--window', id, 'ctrl+a');
      await xdo('type', '--window', id, '--delay', '5', filePath);
      // The location entry's completion pop-up can swallow a Return: press it again until the
      // dialog has gone.
      await pressUntilClosed(id, title, 'Return');
    },
    async cancelDialog(title) {
      const id = await findWindow(title);
      await xdo('windowfocus', '--sync', id);
      await pressUntilClosed(id, title, 'Escape');
    },
    async dropFiles(paths, { x = 640, y = 410 } = {}) {
      const target = await getWindowId();
      const geo = await xdo('getwindowgeometry', '--shell', target);
      const pos = Object.fromEntries(geo.trim().split('\n').map((l) => l.split('=')));
      const src = spawn(DRAG_SOURCE, ['1500', '1000', ...paths], { env, stdio: ['ignore', 'pipe', 'inherit'] });
      let out = '';
      src.stdout.on('data', (d) => { out += d; });
      const ended = new Promise((resolve) => src.on('exit', resolve));
      try {
        await poll('drag source', () => out.includes('ready'));
        await findWindow('drag-source');
        await xdo('mousemove', '--sync', 1600, 1060);
        await xdo('mousedown', 1);
        // X drag and drop needs motion events spread over time to pick up the target.
        const steps = 9;
        const tx = Number(pos.X) + x, ty = Number(pos.Y) + y;
        for (let i = 1; i <= steps; i++) {
          await xdo('mousemove', Math.round(1600 + ((tx - 1600) * i) / steps), Math.round(1060 + ((ty - 1060) * i) / steps));
          await delay(90);
        }
        await xdo('mouseup', 1);
        await Promise.race([ended, delay(WAIT_MS).then(() => { throw new Error('drop did not finish'); })]);
      } finally {
        if (src.exitCode === null) src.kill();
      }
      return out;
    },
  };
}

async function webdriver(base, method, url, body, timeout = WAIT_MS) {
  const res = await fetch(base + url, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeout),
  });
  const json = await res.json();
  if (!res.ok || (json.value && json.value.error)) {
    const v = json.value || {};
    const err = new Error(v.message || `${method} ${url}: HTTP ${res.status}`);
    err.webdriver = v.error;
    throw err;
  }
  return json.value;
}

export async function startApp({ args = [], binary = TWIN, sessionTimeout = SESSION_TIMEOUT_MS } = {}) {
  const { display } = await startXvfb();
  const home = makeHome();
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: envFor(display, home), stdio: ['ignore', 'ignore', 'pipe'] });
  let driverLog = '';
  driver.stderr.on('data', (d) => { driverLog += d; });
  const base = `http://127.0.0.1:${port}`;
  const app = { display, home, driver, windowId: null, pid: null };
  live.add(app);
  try {
    await poll('WebKitWebDriver', () => webdriver(base, 'GET', '/status', undefined, 2000).then(() => true, () => false));
    const session = await webdriver(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { browserName: BROWSER_NAME, 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
      },
    }, sessionTimeout);
    app.session = session.sessionId;
  } catch (e) {
    await stop(app);
    throw new Error(`could not start ${binary} under WebDriver: ${e.message}\n${driverLog}`);
  }
  const sid = `/session/${app.session}`;
  const exec = async (script, ...scriptArgs) => {
    const body = typeof script === 'function' ? `return (${script}).apply(null, arguments);` : script;
    return webdriver(base, 'POST', `${sid}/execute/sync`, { script: body, args: scriptArgs }, SESSION_TIMEOUT_MS);
  };
  app.windowId = await findWindow(TITLE);
  app.pid = Number((await xdo('getwindowpid', app.windowId)).trim());
  Object.assign(app, windowHelpers(display, home, async () => app.windowId), {
    exec,
    waitFor: (script, ...scriptArgs) => poll('page state', () => exec(script, ...scriptArgs)),
    close: () => stop(app),
  });
  return app;
}

async function stop(app) {
  if (!live.has(app)) return;
  live.delete(app);
  if (app.session) {
    const base = app.driver.spawnargs[1].replace('--port=', 'http://127.0.0.1:');
    await webdriver(base, 'DELETE', `/session/${app.session}`).catch(() => {});
  }
  if (app.pid) await poll('the app to exit', () => !alive(app.pid), 10_000).catch(() => process.kill(app.pid, 'SIGKILL'));
  // An app that never joined a session is still the driver's child: end it with the driver.
  for (const pid of descendants(app.driver.pid)) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  }
  if (app.driver.exitCode === null) {
    app.driver.kill();
    await new Promise((r) => app.driver.once('exit', r));
  }
  fs.rmSync(app.home, { recursive: true, force: true });
}

// The program started directly, as a user starts it.
export async function launchApp({ binary = APP, args = [], env = {}, waitForWindow = true } = {}) {
  const { display } = await startXvfb();
  const home = makeHome();
  const proc = spawn(binary, args, { env: envFor(display, home, env), stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  const app = {
    proc, pid: proc.pid, display, home, exited, windowId: null,
    async closeWindow() { await run(WINDOW_TOOL, ['close', String(app.windowId)], envFor(display, home)); },
    kill() { if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL'); },
  };
  const entry = { app, async stop() { app.kill(); await exited; fs.rmSync(home, { recursive: true, force: true }); } };
  live.add(entry);
  exited.then(() => fs.rmSync(home, { recursive: true, force: true }));
  if (waitForWindow) {
    app.windowId = await findWindow(TITLE, { pid: proc.pid });
    Object.assign(app, windowHelpers(display, home, async () => app.windowId));
  }
  return app;
}

// Stops every app, driver and the Xvfb of this test file.
export async function closeHost() {
  for (const item of [...live]) {
    if (item.stop) { live.delete(item); await item.stop(); } else await stop(item);
  }
  if (xvfb) {
    xvfb.proc.kill();
    xvfb = null;
  }
}

// A page script for app.exec: records the text of every toast from now on in window.__toasts,
// so a test can wait for one however briefly it shows.
export function recordToasts() {
  window.__toasts = [];
  new MutationObserver((muts) => {
    for (const m of muts) for (const n of m.addedNodes) if (n.classList && n.classList.contains('toast')) window.__toasts.push(n.textContent);
  }).observe(els.toastStack, { childList: true });
  return true;
}
