// read_binary + write_binary of a 100 MB file through the real bridge of the real host (the
// test twin under WebDriver, on its own Xvfb) against cp of the same file. The host's time is
// taken inside the page, from the call to the last reply; it includes both Base64 crossings,
// and the flush to disk that write_binary does before it renames its new file into place, so
// a second reference, cp followed by sync of the copy, shows what that flush costs. Peak
// memory is the whole host's (its own process and WebKit's) during the two calls, above
// what it held before them.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, closeHost } from '../test/support/host.mjs';
import { repeat, row, timeCommand, watchPeak, treeRssKb, fmtMs, fmtMb, ratio } from './lib.mjs';

const SIZE = 100_000_000;

export default async function hostIo({ runs }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessera-bench-io-'));
  const src = path.join(dir, 'big.pdf');
  const dst = path.join(dir, 'copy.pdf');
  fs.writeFileSync(src, crypto.randomBytes(SIZE));
  const expected = crypto.createHash('sha256').update(fs.readFileSync(src)).digest('hex');
  let app;
  try {
    app = await startApp();
    // The calls run in the page on their own; WebDriver only starts them and then asks for
    // the result, since one script may not run longer than 30 s.
    const once = async () => {
      fs.rmSync(dst, { force: true });
      const before = treeRssKb(app.pid);
      const watch = watchPeak(app.pid);
      let t;
      try {
        await app.exec((src, dst) => {
          window.__ioBench = null;
          (async () => {
            const b = window.__TESSERA__;
            const t0 = performance.now();
            let b64 = await b.invoke('read_binary', { path: src });
            const t1 = performance.now();
            await b.invoke('write_binary', { path: dst, b64 });
            const t2 = performance.now();
            b64 = null;
            window.__ioBench = { read: t1 - t0, write: t2 - t1 };
          })().catch((e) => { window.__ioBench = { failed: String(e) }; });
        }, src, dst);
        const end = Date.now() + 600_000;
        while (!(t = await app.exec(() => window.__ioBench))) {
          if (Date.now() > end) throw new Error('read_binary + write_binary did not finish in 10 minutes');
          await new Promise((r) => setTimeout(r, 100));
        }
      } finally {
        t = { ...t, peakKb: watch.stop() };
      }
      if (t.failed) throw new Error(`through the bridge: ${t.failed}`);
      const got = crypto.createHash('sha256').update(fs.readFileSync(dst)).digest('hex');
      if (got !== expected) throw new Error('the copy made through the bridge differs from its source');
      return { ms: t.read + t.write, readMs: t.read, writeMs: t.write, peakKb: t.peakKb, extraKb: t.peakKb - before };
    };
    await once(); // warm the file cache and the page
    const ours = await repeat(once, runs);

    const cp = () => { fs.rmSync(dst, { force: true }); return timeCommand('cp', [src, dst]); };
    const cpSync = () => { fs.rmSync(dst, { force: true }); return timeCommand('sh', ['-c', 'cp "$0" "$1" && sync "$1"', src, dst]); };
    await cp();
    const ref = await repeat(cp, runs);
    const refSync = await repeat(cpSync, runs);
    const data = { ours, cp: ref, cpSync: refSync };
    return [
      row('host I/O', 'read_binary + write_binary of 100 MB through the bridge, wall time',
        `${fmtMs(ours.ms)} (read ${fmtMs(ours.readMs)}, write ${fmtMs(ours.writeMs)})`, `cp: ${fmtMs(ref.ms)}`,
        ratio(ours.ms, ref.ms), data),
      row('host I/O', 'the same against cp + sync of the copy, wall time', fmtMs(ours.ms),
        `cp + sync: ${fmtMs(refSync.ms)}`, ratio(ours.ms, refSync.ms), data),
      row('host I/O', 'peak memory of the host during the two calls (ratio: to the file size)',
        `${fmtMb(ours.peakKb)} (+${fmtMb(ours.extraKb)})`, `cp: ${fmtMb(ref.peakKb)}`,
        ours.extraKb * 1024 / SIZE, data),
    ];
  } finally {
    await closeHost();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
