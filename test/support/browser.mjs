// Debian's Chromium driven by playwright-core, headless, with the page served from src/.
// Playwright never downloads a browser here: it is always given /usr/bin/chromium.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import { startServer } from './server.mjs';
import { installFakeHost } from './fake-host.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

let shared = null;

// One browser and one server for a whole test file; call closeBrowser() in an `after` hook.
export async function launch() {
  if (!shared) {
    if (!fs.existsSync(CHROMIUM)) throw new Error(`Chromium not found at ${CHROMIUM}`);
    const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
    const server = await startServer();
    shared = { browser, server };
  }
  return shared;
}

export async function closeBrowser() {
  if (!shared) return;
  const { browser, server } = shared;
  shared = null;
  await browser.close();
  await server.close();
}

// Opens the page in a fresh context.
//   native: install the host stand-in before the page's scripts run (see fake-host.mjs)
//   viewport, colorScheme, reducedMotion, timezoneId: as in Playwright's newContext
//   clock: true installs Playwright's clock before the page loads
// Returns { page, context, host } where host is the stand-in's controller (native only).
export async function openPage(opts = {}) {
  const { browser, server } = await launch();
  const context = await browser.newContext({
    viewport: opts.viewport || { width: 1280, height: 820 },
    colorScheme: opts.colorScheme || 'light',
    reducedMotion: opts.reducedMotion || 'no-preference',
    timezoneId: opts.timezoneId,
    acceptDownloads: true,
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  if (opts.clock) await page.clock.install(opts.clockTime !== undefined ? { time: opts.clockTime } : {});
  const fakeHost = opts.native ? await installFakeHost(page, opts.native === true ? {} : opts.native) : null;
  await page.goto(server.url + 'index.html');
  await page.waitForFunction(() => typeof els === 'object' && els.dropzone !== undefined);
  return { page, context, host: fakeHost, errors, close: () => context.close() };
}

// Adds a PDF through the "Choose a PDF" input (browser mode) and waits until the page has
// finished with it: the "Added" toast, or an error toast. Returns { ok, message, id } where id is
// the new source's number (null on failure). With Playwright's clock installed, toasts stay until
// the clock runs on, which this helper never does.
export async function addPdf(page, bytes, name = 'doc.pdf', { mimeType = 'application/pdf', input = '#fileInput' } = {}) {
  // Mark the toasts already showing so that only a new one counts.
  await page.evaluate(() => {
    for (const t of document.querySelectorAll('#toastStack .toast')) t.dataset.seen = '1';
  });
  await page.setInputFiles(input, { name, mimeType, buffer: Buffer.from(bytes) });
  const handle = await page.waitForFunction((name) => {
    for (const t of document.querySelectorAll('#toastStack .toast:not([data-seen])')) {
      const text = t.textContent;
      if (text.startsWith(`Added "${name}"`)) return { ok: true, message: text };
      if (t.classList.contains('err')) return { ok: false, message: text };
    }
    return null;
  }, name);
  const result = await handle.jsonValue();
  result.id = result.ok ? await page.evaluate((name) => {
    const mine = sources.filter((s) => s.name === name);
    return mine.length ? mine[mine.length - 1].id : null;
  }, name) : null;
  return result;
}
