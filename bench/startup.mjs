// Start-up: from exec to the page's load event, the real host against headless Chromium
// loading the same page from a local server.
//
// The host is the test twin started by WebKitWebDriver (the shipped app offers no signal
// when its page has loaded); the clock starts when the session is requested, so the
// driver's own launch of the program is counted against us. Chromium's figure is the wall
// time of `chromium --headless --dump-dom`, which exits once the page has loaded.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import net from 'node:net';
import { ROOT, repeat, row, fmtMs, ratio, timeCommand } from './lib.mjs';
import { startServer } from '../test/support/server.mjs';

const TWIN = path.join(ROOT, 'build/pdf-tessera-automation');

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

async function wd(base, method, url, body) {
  const res = await fetch(base + url, {
    method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body),
    signal: AbortSignal.timeout(60_000),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(JSON.stringify(json.value));
  return json.value;
}

async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => {
    let t = '';
    proc.stdio[3].on('data', (d) => { t += d; if (t.includes('\n')) resolve(`:${t.trim()}`); });
  });
  return { proc, display };
}

async function hostOnce(display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-bench-'));
  const env = { ...process.env, DISPLAY: display, HOME: home, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1' };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try { await wd(base, 'GET', '/status'); break; } catch { await new Promise((r) => setTimeout(r, 25)); }
  }
  const t0 = Date.now();
  const session = await wd(base, 'POST', '/session', {
    capabilities: { alwaysMatch: { browserName: 'pdf-tessera', 'webkitgtk:browserOptions': { binary: TWIN, args: ['--automation'] } } },
  });
  const sid = `/session/${session.sessionId}`;
  let loadEnd = 0;
  while (!loadEnd) {
    loadEnd = await wd(base, 'POST', `${sid}/execute/sync`, { script: 'return performance.timing.loadEventEnd', args: [] });
  }
  await wd(base, 'DELETE', sid).catch(() => {});
  driver.kill();
  fs.rmSync(home, { recursive: true, force: true });
  return { ms: loadEnd - t0 };
}

export default async function startup({ runs }) {
  if (!fs.existsSync(TWIN)) throw new Error('build/pdf-tessera-automation is missing: run scripts/build.sh');
  const x = await startXvfb();
  const server = await startServer();
  try {
    await hostOnce(x.display); // warm the file cache
    const ours = await repeat(() => hostOnce(x.display), runs);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-chromium-'));
    const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`, '--dump-dom', server.url + 'index.html'];
    await timeCommand('chromium', args);
    const ref = await repeat(() => timeCommand('chromium', args), runs);
    fs.rmSync(profile, { recursive: true, force: true });
    return [row('start-up', 'exec to page loaded', fmtMs(ours.ms), `chromium --headless ${fmtMs(ref.ms)}`, ratio(ours.ms, ref.ms),
      { tessera_ms: ours.ms, chromium_ms: ref.ms })];
  } finally {
    await server.close();
    x.proc.kill();
  }
}
