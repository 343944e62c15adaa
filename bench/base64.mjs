// Base64 throughput on a 100 MB payload: the host's codec (build/bench/base64-bench, Google
// Benchmark, wall time) against coreutils base64 on the same amount of data. Both figures are
// MB of payload (10^6 bytes of the file) per second; the ratio is of times, so below 1 means
// the host is faster.
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, repeat, row, timeCommand } from './lib.mjs';

const BENCH = path.join(ROOT, 'build/bench/base64-bench');
const PAYLOAD = 100_000_000;

function runBench() {
  return new Promise((resolve, reject) => {
    execFile(BENCH, ['--benchmark_format=json', '--benchmark_filter=BM_(Encode|Decode)100MB'],
      { maxBuffer: 1 << 24 }, (err, stdout) => {
        if (err) return reject(err);
        const ms = {};
        for (const b of JSON.parse(stdout).benchmarks) {
          if (b.error_occurred) return reject(new Error(`${b.name}: ${b.error_message}`));
          ms[b.name.startsWith('BM_Encode') ? 'encode' : 'decode'] = b.real_time; // milliseconds
        }
        resolve(ms);
      });
  });
}

const mbps = (ms) => PAYLOAD / 1e6 / (ms / 1000);
const fmt = (ms) => `${Math.round(mbps(ms)).toLocaleString('en')} MB/s`;

export default async function base64({ runs }) {
  if (!fs.existsSync(BENCH)) throw new Error('build/bench/base64-bench is missing: install libbenchmark-dev and run scripts/build.sh');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-bench-b64-'));
  try {
    const bytes = crypto.randomBytes(PAYLOAD);
    const plain = path.join(dir, 'payload.bin');
    const text = path.join(dir, 'payload.b64');
    fs.writeFileSync(plain, bytes);
    fs.writeFileSync(text, bytes.toString('base64'));

    const ours = await repeat(() => runBench(), runs);
    // Output to /dev/null: only the codec is timed, as in the host's benchmark.
    const sh = (cmd) => timeCommand('sh', ['-c', cmd]);
    const refEncode = await repeat(() => sh(`base64 -w0 '${plain}' > /dev/null`), runs);
    const refDecode = await repeat(() => sh(`base64 -d '${text}' > /dev/null`), runs);
    return [
      row('base64', 'encode 100 MB (throughput)', fmt(ours.encode), `coreutils base64: ${fmt(refEncode.ms)}`,
        ours.encode / refEncode.ms, { oursMs: ours.encode, refMs: refEncode.ms }),
      row('base64', 'decode 100 MB (throughput)', fmt(ours.decode), `coreutils base64 -d: ${fmt(refDecode.ms)}`,
        ours.decode / refDecode.ms, { oursMs: ours.decode, refMs: refDecode.ms }),
    ];
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
