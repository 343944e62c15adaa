// Saving and reopening a project of about 100 MB of real PDFs, step by step, against copying
// the same bytes with cp: in Chromium (browser mode: the page's own code, download and file
// input) and in the real host (write_text and read_text through the bridge). Steps: encode
// (Base64 + JSON), write, read, decode (Base64 to bytes), load (rendering library), render
// (thumbnails). One run each: rendering every page takes minutes.
//   node bench/project.mjs           prints the rows (bench/run.mjs prints the table)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, closeBrowser } from '../test/support/browser.mjs';
import { startApp, closeHost, TWIN } from '../test/support/host.mjs';
import { corpusFile, timeCommand, watchPeak, treeRssKb, fmtMs, fmtMb, fmtBytes, ratio, row } from './lib.mjs';

const TARGET_BYTES = 100 * 1024 * 1024;

// Real PDFs adding up to about TARGET_BYTES: a scan, a map full of raster tiles and a text
// manual, the large ones repeated as users repeat sources.
function pickSources() {
  const pool = ['scan_hyperref_200dpi.pdf', 'graphics_mercatormap.pdf', 'text_babel.pdf', 'rotated_encguide.pdf']
    .map(corpusFile).filter(Boolean);
  if (!pool.length) return [];
  const list = [];
  let total = 0;
  for (let i = 0; total < TARGET_BYTES * 0.9 && i < 20; i++) {
    const f = pool[i % pool.length];
    list.push(f);
    total += fs.statSync(f).size;
  }
  return list;
}

// In the page: times each step of an opening where it happens (reading is timed by the caller).
function instrumentOpening() {
  window.__t = { read: 0, decode: 0, load: 0, render: 0 };
  const text = Blob.prototype.text;
  Blob.prototype.text = async function () { const t = performance.now(); const r = await text.call(this); window.__t.read += performance.now() - t; return r; };
  const decode = b64ToU8;
  b64ToU8 = (s) => { const t = performance.now(); const r = decode(s); window.__t.decode += performance.now() - t; return r; };
  // Loading: the whole of each source's loading step less its Base64 decoding.
  const loadSource = loadProjectSource;
  loadProjectSource = async (entry) => {
    const t = performance.now();
    const d = window.__t.decode;
    const r = await loadSource(entry);
    window.__t.load += performance.now() - t - (window.__t.decode - d);
    return r;
  };
  const render = renderThumbnails;
  renderThumbnails = async (doc, src) => { const t = performance.now(); await render(doc, src); window.__t.render += performance.now() - t; };
  return true;
}

function stepRows(where, label, s, cpMs) {
  return [
    row('project', `${where}, ${label}: save (encode + write)`, fmtMs(s.encodeMs + s.writeMs), `cp ${fmtMs(cpMs)}`, ratio(s.encodeMs + s.writeMs, cpMs), s),
    ...['encodeMs', 'writeMs'].map((k) => row('project', `${where}, ${label}: save, ${k.slice(0, -2)}`, fmtMs(s[k]), '', null)),
    row('project', `${where}, ${label}: open (all steps)`, fmtMs(s.openMs), `cp ${fmtMs(cpMs)}`, ratio(s.openMs, cpMs)),
    ...['read', 'decode', 'load', 'render'].map((k) => row('project', `${where}, ${label}: open, ${k}`, fmtMs(s.steps[k]), '', null)),
    row('project', `${where}, ${label}: peak memory above idle, save / open`, `${fmtMb(s.savePeak)} / ${fmtMb(s.openPeak)}`, '', null),
  ];
}

// The real host: sources read through read_binary, the project written with write_text and read
// back with read_text, as saveProject and nativeOpenProject do after their dialogs.
async function inHost(files, dir) {
  const app = await startApp();
  try {
    await app.exec(async (paths) => {
      for (const p of paths) {
        srcSeq += 1;
        const bytes = b64ToU8(await host.invoke('read_binary', { path: p }));
        sources.push({ id: srcSeq, name: p.slice(p.lastIndexOf('/') + 1), bytes, doc: null, color: SRC_COLORS[(srcSeq - 1) % 8], password: null });
      }
      return true;
    }, files);
    const file = path.join(dir, 'host-project.json');
    const idle = treeRssKb(app.pid);
    const saveWatch = watchPeak(app.pid);
    const saved = await app.exec(async (p) => {
      const t0 = performance.now();
      const text = JSON.stringify(projectData());
      const t1 = performance.now();
      await host.invoke('write_text', { path: p, contents: text });
      return { encodeMs: t1 - t0, writeMs: performance.now() - t1 };
    }, file);
    const savePeak = saveWatch.stop() - idle;
    await app.exec(() => { sources.length = 0; srcSeq = 0; return true; });
    await app.exec(instrumentOpening);
    const idle2 = treeRssKb(app.pid);
    const openWatch = watchPeak(app.pid);
    const o0 = performance.now();
    await app.exec((p) => {
      window.__done = false;
      const t = performance.now();
      host.invoke('read_text', { path: p })
        .then((text) => { window.__t.read += performance.now() - t; return openProjectFromText(text); })
        .finally(() => { window.__done = true; });
      return true;
    }, file);
    for (;;) {
      if (await app.exec(() => window.__done)) break;
      await new Promise((r) => setTimeout(r, 500));
    }
    const openMs = performance.now() - o0;
    const openPeak = openWatch.stop() - idle2;
    const steps = await app.exec(() => window.__t);
    const pages = await app.exec(() => document.querySelectorAll('.sheet').length);
    return { ...saved, openMs, steps, savePeak, openPeak, pages };
  } finally {
    await app.close();
    await closeHost();
  }
}

export default async function projectBench() {
  const files = pickSources();
  if (!files.length) return [];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-bench-project-'));
  const total = files.reduce((n, f) => n + fs.statSync(f).size, 0);
  const { page, close } = await openPage();
  const rows = [];
  try {
    // The workspace: every file registered as the intake registers it.
    for (const f of files) {
      await page.evaluate(({ b64, name }) => {
        srcSeq += 1;
        sources.push({ id: srcSeq, name, bytes: b64ToU8(b64), doc: null, color: SRC_COLORS[(srcSeq - 1) % 8], password: null });
      }, { b64: fs.readFileSync(f).toString('base64'), name: path.basename(f) });
    }
    const idle = treeRssKb(process.pid);

    const saveWatch = watchPeak(process.pid);
    const encodeMs = await page.evaluate(() => {
      const t0 = performance.now();
      window.__text = JSON.stringify(projectData());
      return performance.now() - t0;
    });
    const t0 = performance.now();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#saveProjBtn')]);
    const file = path.join(dir, 'project.json');
    await download.saveAs(file);
    // The click encodes again before it downloads: what is left over is the writing.
    const writeMs = performance.now() - t0 - encodeMs;
    const savePeak = saveWatch.stop() - idle;
    await page.evaluate(() => { window.__text = null; });

    // Reopened in a fresh page, with the page's steps timed where they happen.
    await close();
    const fresh = await openPage();
    const idle2 = treeRssKb(process.pid);
    await fresh.page.evaluate(instrumentOpening);
    const openWatch = watchPeak(process.pid);
    const o0 = performance.now();
    await fresh.page.setInputFiles('#projInput', file);
    await fresh.page.waitForFunction(() => [...els.toastStack.children].some((t) => /^Project opened|^Couldn't/.test(t.textContent)), null, { timeout: 0 });
    const openMs = performance.now() - o0;
    const openPeak = openWatch.stop() - idle2;
    const steps = await fresh.page.evaluate(() => window.__t);
    const pages = await fresh.page.evaluate(() => document.querySelectorAll('.sheet').length);
    await fresh.close();

    const cp = await timeCommand('cp', [...files.map((f) => f), fs.mkdtempSync(path.join(dir, 'cp-'))]);
    const label = `${files.length} sources, ${fmtBytes(total)}, ${pages} pages`;
    rows.push(...stepRows('Chromium', label, { encodeMs, writeMs, openMs, steps, savePeak, openPeak, fileBytes: fs.statSync(file).size }, cp.ms));
    if (fs.existsSync(TWIN)) {
      const h = await inHost(files, dir);
      rows.push(...stepRows('host', `${files.length} sources, ${fmtBytes(total)}, ${h.pages} pages`, h, cp.ms));
    }
  } finally {
    await closeBrowser();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const r of await projectBench()) console.log(`${r.case}: ${r.tessera}${r.reference ? ` vs ${r.reference}` : ''}`);
}
