// Shared pieces of the benchmarks: repeated runs, medians, peak memory of a process tree,
// and the corpus of real PDFs.
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const CORPUS = process.env.TESSERA_CORPUS || path.resolve(ROOT, '../shared/corpus');
export const RUNS = Number(process.env.BENCH_RUNS || 3);

// A real PDF for the benchmarks: from the shared corpus when it exists, otherwise from
// Debian's documentation packages (installed by scripts/bench.sh).
const FALLBACK = {
  'text_babel.pdf': '/usr/share/doc/texlive-doc/latex/babel/babel.pdf',
  'big_source2e.pdf': '/usr/share/doc/texlive-doc/latex/base/source2e.pdf',
  'vector_circuitikz.pdf': '/usr/share/doc/texlive-doc/latex/circuitikz/circuitikzmanual.pdf',
};
export function corpusFile(name) {
  const p = path.join(CORPUS, name);
  if (fs.existsSync(p)) return p;
  const alt = FALLBACK[name];
  if (alt && fs.existsSync(alt)) return alt;
  return null;
}

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// Sum of the resident set sizes (KiB) of pid and all its descendants.
export function treeRssKb(pid) {
  let total = 0;
  const seen = new Set();
  const walk = (p) => {
    if (seen.has(p)) return;
    seen.add(p);
    try {
      const status = fs.readFileSync(`/proc/${p}/status`, 'utf8');
      const m = status.match(/^VmRSS:\s+(\d+)/m);
      if (m) total += Number(m[1]);
      const kids = fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim();
      if (kids) kids.split(/\s+/).map(Number).forEach(walk);
    } catch { /* gone */ }
  };
  walk(pid);
  return total;
}

// Samples the peak RSS of a process tree every 25 ms until stop() is called.
export function watchPeak(pid) {
  let peak = 0;
  const timer = setInterval(() => { peak = Math.max(peak, treeRssKb(pid)); }, 25);
  return { stop() { clearInterval(timer); peak = Math.max(peak, treeRssKb(pid)); return peak; } };
}

// Runs a command to its end; answers wall time (ms) and peak memory (KiB) of its tree, and
// with `watchDir` also the time until the first file appeared there (firstMs).
export function timeCommand(cmd, args, { watchDir, ...opts } = {}) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    let first = null;
    const seen = watchDir && fs.watch(watchDir, () => { if (first === null) first = performance.now() - t0; });
    const child = spawn(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'], ...opts });
    const watch = watchPeak(child.pid);
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', reject);
    child.on('exit', (code) => {
      const ms = performance.now() - t0;
      const peakKb = watch.stop();
      if (seen) seen.close();
      if (code !== 0) reject(new Error(`${cmd} exited ${code}: ${err.slice(0, 300)}`));
      else resolve({ ms, peakKb, firstMs: first ?? ms });
    });
  });
}

// Runs fn RUNS times; answers the median of each numeric field of its results.
export async function repeat(fn, runs = RUNS) {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await fn(i));
  const out = {};
  for (const k of Object.keys(results[0])) {
    if (typeof results[0][k] === 'number') out[k] = median(results.map((r) => r[k]));
  }
  return out;
}

export const fmtMs = (ms) => (ms >= 1000 ? `${(ms / 1000).toFixed(2)} s` : `${ms.toFixed(ms < 10 ? 2 : 0)} ms`);
export const fmtMb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
export const fmtBytes = (b) => (b >= 1 << 20 ? `${(b / (1 << 20)).toFixed(2)} MB` : `${(b / 1024).toFixed(0)} kB`);
export const ratio = (a, b) => (b > 0 ? a / b : null);

// One row of the table: what was measured, our figure, the reference's figure, and their ratio.
export function row(area, kase, tessera, reference, r, data = {}) {
  return { area, case: kase, tessera, reference, ratio: r, data };
}
