// Runs every benchmark and prints one table: PDF Tessera against a reference tool, side by
// side in the same run, medians of BENCH_RUNS runs (default 3). The same figures go to
// bench/results/<stamp>.json and bench/results/latest.json.
//   node bench/run.mjs [name ...]     names: the modules below, all when none are given
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, RUNS } from './lib.mjs';

const MODULES = ['startup', 'base64', 'host-io', 'thumbnails', 'export', 'project', 'drag'];

const only = process.argv.slice(2);
const rows = [];
const failures = [];
for (const name of MODULES) {
  if (only.length && !only.includes(name)) continue;
  const file = path.join(ROOT, 'bench', `${name}.mjs`);
  if (!fs.existsSync(file)) continue;
  process.stderr.write(`bench: ${name}...\n`);
  try {
    const mod = await import(file);
    const got = await mod.default({ runs: RUNS });
    rows.push(...got);
    for (const r of got) process.stderr.write(`  ${r.case}: ${r.tessera} vs ${r.reference}\n`);
  } catch (e) {
    failures.push({ name, error: String(e && e.stack || e) });
    process.stderr.write(`bench: ${name} failed: ${e && e.stack || e}\n`);
  }
}

const cell = (s) => String(s ?? '').replace(/\|/g, '\\|');
const lines = [
  `| area | case | PDF Tessera | reference | ratio |`,
  `| --- | --- | --- | --- | --- |`,
  ...rows.map((r) => `| ${cell(r.area)} | ${cell(r.case)} | ${cell(r.tessera)} | ${cell(r.reference)} | ${r.ratio == null ? '' : r.ratio.toFixed(2)} |`),
];
console.log(lines.join('\n'));
console.log(`\nmedians of ${RUNS} runs; ratio = PDF Tessera / reference (time unless the case says otherwise)`);

const outDir = path.join(ROOT, 'bench', 'results');
fs.mkdirSync(outDir, { recursive: true });
const stamp = new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-');
const json = JSON.stringify({ when: new Date().toISOString(), runs: RUNS, rows, failures }, null, 2);
fs.writeFileSync(path.join(outDir, `${stamp}.json`), json);
fs.writeFileSync(path.join(outDir, 'latest.json'), json);
if (failures.length) process.exitCode = 1;
