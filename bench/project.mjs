// Saving and reopening a project of about 100 MB of real PDFs in Chromium (browser mode: the
// page's own code, download and file input), step by step, against copying the same bytes
// with cp. Steps: encode (Base64 + JSON), write (download to disk), read (file to text),
// decode (Base64 to bytes), load (rendering library), render (thumbnails).
//   node bench/project.mjs           prints the rows (bench/run.mjs prints the table)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, closeBrowser } from '../test/support/browser.mjs';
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
    const writeMs = performance.now() - t0;
    const savePeak = saveWatch.stop() - idle;
    await page.evaluate(() => { window.__text = null; });

    // Reopened in a fresh page, with the page's steps timed where they happen.
    await close();
    const fresh = await openPage();
    const idle2 = treeRssKb(process.pid);
    await fresh.page.evaluate(() => {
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
    });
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
    rows.push(
      row('project', `${label}: save (encode + write)`, fmtMs(encodeMs + writeMs), `cp ${fmtMs(cp.ms)}`, ratio(encodeMs + writeMs, cp.ms),
        { encodeMs, writeMs, fileBytes: fs.statSync(file).size }),
      row('project', `${label}: encode`, fmtMs(encodeMs), '', null),
      row('project', `${label}: write (download to disk)`, fmtMs(writeMs), '', null),
      row('project', `${label}: open (all steps)`, fmtMs(openMs), `cp ${fmtMs(cp.ms)}`, ratio(openMs, cp.ms), steps),
      ...['read', 'decode', 'load', 'render'].map((k) => row('project', `${label}: open, ${k}`, fmtMs(steps[k]), '', null)),
      row('project', `${label}: peak memory above idle, save / open`, `${fmtMb(savePeak)} / ${fmtMb(openPeak)}`, `cp ${fmtMb(cp.peakKb)}`, null),
    );
  } finally {
    await closeBrowser();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const r of await projectBench()) console.log(`${r.case}: ${r.tessera}${r.reference ? ` vs ${r.reference}` : ''}`);
}
