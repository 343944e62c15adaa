// Thumbnails against pdftoppm on the same real PDFs: the page's renderThumbnails in Chromium (the
// code the app runs: one page at a time, 480 px wide, JPEG at 0.82) next to
// `pdftoppm -jpeg -jpegopt quality=82 -scale-to-x 480 -scale-to-y -1`.
// Figures: total time (load and every page), time to the first picture, peak memory. The same
// is measured in the real app (WebKitGTK, under Xvfb) when it has been built.
//   node bench/thumbnails.mjs        prints the rows (bench/run.mjs prints the table)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import { openPage, closeBrowser } from '../test/support/browser.mjs';
import { corpusFile, repeat, watchPeak, treeRssKb, timeCommand, fmtMs, fmtMb, ratio, row } from './lib.mjs';

function cases() {
  return [
    ['text manual (224 p.)', corpusFile('text_babel.pdf')],
    ['40-page scan', corpusFile('scan_hyperref_200dpi.pdf')],
    ['1,221-page manual', corpusFile('big_source2e.pdf')],
  ].filter(([, file]) => file);
}

// pdftoppm to its end: wall time, time until its first picture exists, peak memory of its tree.
async function runPdftoppm(file, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const args = ['-jpeg', '-jpegopt', 'quality=82', '-scale-to-x', '480', '-scale-to-y', '-1', file, path.join(dir, 'p')];
  const run = await timeCommand('pdftoppm', args, { watchDir: dir });
  return { ...run, pictures: fs.readdirSync(dir).length };
}

// One run in the page: load the document as addSource does (from a fresh copy of the bytes),
// then render every page into sheets; the sheets are cleared afterwards.
async function runPage(page) {
  return page.evaluate(RENDER_RUN);
}

async function RENDER_RUN() {
  {
    for (const s of document.querySelectorAll('.sheet')) s.remove();
    sources.length = 0;
    const t0 = performance.now();
    let first = null;
    const watch = new MutationObserver(() => { if (first === null) first = performance.now() - t0; });
    watch.observe(els.sourceList, { childList: true });
    const doc = await pdfjsLib.getDocument({ data: window.__bytes.slice() }).promise;
    const source = { id: 1, name: 'bench.pdf', bytes: window.__bytes, doc, color: SRC_COLORS[0], password: null };
    sources.push(source);
    await renderThumbnails(doc, source);
    const ms = performance.now() - t0;
    watch.disconnect();
    const pictures = document.querySelectorAll('.sheet').length;
    sources.length = 0;
    for (const s of document.querySelectorAll('.sheet')) s.remove();
    await doc.destroy();
    return { ms, firstMs: first ?? ms, pictures };
  }
}

// The same run in the real app: the host reads the file, then the page renders it. The app's
// script calls are short, so the run is started and then polled.
async function runHost(app, file) {
  await app.exec((p) => host.invoke('read_binary', { path: p }).then((b64) => { window.__bytes = b64ToU8(b64); return true; }), file);
  const watch = watchPeak(app.pid);
  const base = treeRssKb(app.pid);
  await app.exec(`window.__run = null; (${RENDER_RUN.toString()})().then((r) => { window.__run = r; }, (e) => { window.__run = { error: String(e) }; }); return true;`);
  let got = null;
  while (!(got = await app.exec(() => window.__run))) await delay(200);
  const peak = watch.stop();
  if (got.error) throw new Error(got.error);
  return { ...got, peakKb: Math.max(0, peak - base) };
}

async function hostRows(runs) {
  const { startApp, closeHost, TWIN } = await import('../test/support/host.mjs');
  if (!fs.existsSync(TWIN)) return [];
  const rows = [];
  const app = await startApp();
  try {
    await app.waitFor(() => document.readyState === 'complete' && typeof renderThumbnails === 'function');
    for (const [name, file] of cases()) {
      const mine = await repeat(() => runHost(app, file), runs);
      rows.push(
        row('thumbnails', `${name}, real app: total time`, fmtMs(mine.ms), '', null),
        row('thumbnails', `${name}, real app: time to first picture`, fmtMs(mine.firstMs), '', null),
        row('thumbnails', `${name}, real app: peak memory (app tree above idle)`, fmtMb(mine.peakKb), '', null),
      );
    }
  } finally {
    await app.close();
    await closeHost();
  }
  return rows;
}

export default async function thumbnailsBench({ runs = 3 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-bench-thumbs-'));
  const { page, close } = await openPage();
  const rows = [];
  try {
    for (const [name, file] of cases()) {
      await page.evaluate((b64) => { window.__bytes = b64ToU8(b64); }, fs.readFileSync(file).toString('base64'));
      const mine = await repeat(async () => {
        const base = treeRssKb(process.pid);
        const watch = watchPeak(process.pid);
        const got = await runPage(page);
        return { ...got, peakKb: Math.max(0, watch.stop() - base) };
      }, runs);
      const ref = await repeat(() => runPdftoppm(file, path.join(dir, 'out')), runs);
      if (mine.pictures !== ref.pictures) throw new Error(`${name}: ${mine.pictures} sheets, pdftoppm wrote ${ref.pictures}`);
      rows.push(
        row('thumbnails', `${name}: total time`, fmtMs(mine.ms), fmtMs(ref.ms), ratio(mine.ms, ref.ms)),
        row('thumbnails', `${name}: time to first picture`, fmtMs(mine.firstMs), fmtMs(ref.firstMs), ratio(mine.firstMs, ref.firstMs)),
        row('thumbnails', `${name}: peak memory (browser tree above idle / pdftoppm)`, fmtMb(mine.peakKb), fmtMb(ref.peakKb), ratio(mine.peakKb, ref.peakKb)),
      );
      await page.evaluate(() => { window.__bytes = null; });
    }
  } finally {
    await close();
    await closeBrowser();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // pdftoppm's figures for the same files are in the rows above.
  const ref = Object.fromEntries(rows.map((r) => [r.case, r]));
  for (const r of await hostRows(runs)) {
    const twin = ref[r.case.replace(', real app', '').replace(' (app tree above idle)', ' (browser tree above idle / pdftoppm)')];
    if (twin) {
      r.reference = twin.reference;
      r.ratio = ratio(parseFigure(r.tessera), parseFigure(twin.reference));
    }
    rows.push(r);
  }
  return rows;
}

// "12.60 s", "449 ms", "173 MB" back to a number in one unit per kind.
function parseFigure(text) {
  const [n, unit] = String(text).split(' ');
  return Number(n) * (unit === 's' ? 1000 : 1);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const rows = await thumbnailsBench({ runs: Number(process.env.BENCH_RUNS || 1) });
  for (const r of rows) console.log(`${r.case}: ${r.tessera} vs ${r.reference} (${r.ratio == null ? '-' : r.ratio.toFixed(2)})`);
}
