// Export against `qpdf --empty --pages` on the same real PDFs: the page's buildPdf in Chromium
// (the same code the app runs) next to qpdf writing the same pages. Figures: time, output size
// (must stay at or below 1.1 times qpdf's) and peak memory.
//   node bench/export.mjs            prints the rows as JSON (bench/run.mjs prints the table)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { openPage, closeBrowser } from '../test/support/browser.mjs';
import { corpusFile, repeat, timeCommand, watchPeak, treeRssKb, fmtMs, fmtMb, fmtBytes, ratio, row } from './lib.mjs';

const SIZE_LIMIT = 1.1;

// Page ranges are 1-based and inclusive, as qpdf writes them; "z-1" is every page backwards.
function pageList(count, range) {
  if (range === 'z-1') return Array.from({ length: count }, (_, i) => count - 1 - i);
  const [a, b] = range.split('-').map(Number);
  return Array.from({ length: b - a + 1 }, (_, i) => a - 1 + i);
}

function cases() {
  const babel = corpusFile('text_babel.pdf');
  const scan = corpusFile('scan_hyperref_200dpi.pdf');
  const rotated = corpusFile('rotated_encguide.pdf');
  const big = corpusFile('big_source2e.pdf');
  const list = [];
  if (babel) {
    list.push({ name: 'text manual (224 p.), first half', parts: [[babel, '1-112']] });
    list.push({ name: 'text manual (224 p.), second half', parts: [[babel, '113-224']] });
  }
  if (scan) {
    list.push({ name: '40-page scan, first half', parts: [[scan, '1-20']] });
    list.push({ name: '40-page scan, second half', parts: [[scan, '21-40']] });
  }
  if (babel && rotated) list.push({ name: 'two sources, every page backwards', parts: [[rotated, 'z-1'], [babel, 'z-1']] });
  if (big) {
    list.push({ name: '1,221-page manual, first half', parts: [[big, '1-610']] });
    list.push({ name: '1,221-page manual, second half', parts: [[big, '611-1221']] });
  }
  return list;
}

function npages(file) {
  return Number(execFileSync('qpdf', ['--show-npages', file]).toString().trim());
}

async function runCase(page, kase, dir, runs) {
  // Sources registered as the intake registers them: a pristine copy of the bytes each.
  const files = [...new Set(kase.parts.map(([f]) => f))];
  await page.evaluate(() => { sources.length = 0; srcSeq = 0; });
  for (const f of files) {
    await page.evaluate(({ b64, name }) => {
      srcSeq += 1;
      sources.push({ id: srcSeq, name, bytes: b64ToU8(b64), doc: null, color: SRC_COLORS[0], password: null });
    }, { b64: fs.readFileSync(f).toString('base64'), name: path.basename(f) });
  }
  const refs = kase.parts.flatMap(([f, range]) => pageList(npages(f), range).map((p) => ({ src: String(files.indexOf(f) + 1), page: p })));

  const ours = path.join(dir, 'ours.pdf');
  const theirs = path.join(dir, 'qpdf.pdf');
  const qpdfArgs = ['--empty', '--pages', ...kase.parts.flatMap(([f, r]) => [f, r]), '--', theirs];

  const mine = await repeat(async () => {
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    const base = treeRssKb(process.pid);
    const watch = watchPeak(process.pid);
    const got = await page.evaluate(async (pages) => {
      const t0 = performance.now();
      const bytes = await buildPdf(pages);
      const ms = performance.now() - t0;
      window.__out = bytes;
      return { ms, size: bytes.length };
    }, refs);
    const peak = watch.stop();
    return { ms: got.ms, size: got.size, peakKb: Math.max(0, peak - base) };
  }, runs);
  const b64 = await page.evaluate(() => { const s = u8ToB64(window.__out); window.__out = null; return s; });
  fs.writeFileSync(ours, Buffer.from(b64, 'base64'));
  const ref = await repeat(() => timeCommand('qpdf', qpdfArgs), runs);
  const refSize = fs.statSync(theirs).size;
  const check = (() => {
    try { execFileSync('qpdf', ['--check', ours], { stdio: 'pipe' }); return 'ok'; } catch (e) { return e.status === 3 ? 'warnings' : 'FAILED'; }
  })();
  if (npages(ours) !== refs.length) throw new Error(`${kase.name}: ${npages(ours)} pages written, ${refs.length} wanted`);
  const sizeRatio = ratio(mine.size, refSize);
  return [
    row('export', `${kase.name}: time`, fmtMs(mine.ms), fmtMs(ref.ms), ratio(mine.ms, ref.ms)),
    row('export', `${kase.name}: size${sizeRatio > SIZE_LIMIT ? ' (OVER 1.1)' : ''}`, fmtBytes(mine.size), fmtBytes(refSize), sizeRatio, { check }),
    row('export', `${kase.name}: peak memory (page tree above idle / qpdf)`, fmtMb(mine.peakKb), fmtMb(ref.peakKb), ratio(mine.peakKb, ref.peakKb)),
  ];
}

export default async function exportBench({ runs = 3 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-bench-export-'));
  const { page, close } = await openPage();
  const rows = [];
  try {
    for (const kase of cases()) rows.push(...await runCase(page, kase, dir, runs));
  } finally {
    await close();
    await closeBrowser();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const rows = await exportBench({ runs: Number(process.env.BENCH_RUNS || 1) });
  for (const r of rows) console.log(`${r.case}: ${r.tessera} vs ${r.reference} (${r.ratio == null ? '-' : r.ratio.toFixed(2)})`);
}
