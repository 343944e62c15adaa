// The host commands through the real bridge in the real host: bytes that survive the round
// trip, error texts that arrive as the page's rejection, exact command names, and open_url
// reaching a stand-in for xdg-open.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp, closeHost } from '../support/host.mjs';
import { makePdf, tempDir, writeFile, pdfPageCount } from '../support/fixtures.mjs';

// open_url starts xdg-open from PATH; the app finds this stand-in first, which writes down
// how many arguments it got and the first one.
const dir = tempDir('tessera-e2e-commands-');
const bin = path.join(dir, 'bin');
fs.mkdirSync(bin);
fs.writeFileSync(path.join(bin, 'xdg-open'),
  `#!/bin/sh\nprintf '%s\\n%s' "$#" "$1" > "${dir}/opened.tmp" && mv "${dir}/opened.tmp" "${dir}/opened"\n`, { mode: 0o755 });
process.env.PATH = `${bin}:${process.env.PATH}`;

let app;
before(async () => { app = await startApp(); });
after(async () => {
  await closeHost();
  fs.rmSync(dir, { recursive: true, force: true });
});

// Runs one command in the page; answers {value} or {rejected} as the page receives them.
// (A result with an "error" key would read as a WebDriver failure.)
function invoke(name, args) {
  return app.exec(async (name, args) => window.__TESSERA__.invoke(name, args).then(
    (value) => ({ value }),
    (rejected) => ({ rejected, isString: typeof rejected === 'string' })), name, args);
}

describe('host commands through the bridge', () => {
  test('a real PDF read with read_binary and written back with write_binary is byte-identical', async () => {
    const pdf = await makePdf({ pages: 12, label: 'Round trip' });
    const source = writeFile(dir, 'Scan – März.pdf', pdf);
    const target = path.join(dir, 'copy.pdf');
    writeFile(dir, 'copy.pdf', Buffer.alloc(pdf.length * 2, 'x')); // an older, longer file
    const got = await app.exec(async (source, target) => {
      const b = window.__TESSERA__;
      const b64 = await b.invoke('read_binary', { path: source });
      const wrote = await b.invoke('write_binary', { path: target, b64 });
      return { b64, wrote };
    }, source, target);
    assert.equal(got.b64, pdf.toString('base64'));
    assert.equal(got.wrote, null);
    assert.ok(fs.readFileSync(target).equals(pdf));
    assert.equal(pdfPageCount(target), 12);
    assert.deepEqual(fs.readdirSync(dir).sort(), ['Scan – März.pdf', 'bin', 'copy.pdf']);
  });

  test('text crosses unchanged both ways, byte-order mark included', async () => {
    const text = '\uFEFF{"name": "Grüße 📄"}\r\n';
    const file = path.join(dir, 'project.json');
    const got = await app.exec(async (file, text) => {
      const b = window.__TESSERA__;
      await b.invoke('write_text', { path: file, contents: text });
      return b.invoke('read_text', { path: file });
    }, file, text);
    assert.equal(got, text);
    assert.ok(fs.readFileSync(file).equals(Buffer.from(text, 'utf8')));
    fs.rmSync(file);
  });

  test('an argument holding U+0000 arrives whole: written in full, and no other file is opened', async () => {
    const file = path.join(dir, 'nul.txt');
    assert.deepEqual(await invoke('write_text', { path: file, contents: 'a\u0000b' }), { value: null });
    assert.ok(fs.readFileSync(file).equals(Buffer.from([0x61, 0, 0x62])));
    // Cut at U+0000, this path would name nul.txt itself.
    assert.deepEqual(await invoke('read_text', { path: `${file}\u0000.bak` }),
      { rejected: 'Invalid argument (os error 22)', isString: true });
    fs.rmSync(file);
  });

  test('failures arrive as the page rejection, with the exact text, and change nothing', async () => {
    const keep = writeFile(dir, 'keep.pdf', Buffer.from('%PDF old'));
    const latin1 = writeFile(dir, 'latin1.txt', Buffer.from([0xe9]));
    const cases = [
      ['write_binary', { path: keep, b64: 'AAAA\n' }, 'Invalid symbol 10, offset 4.'],
      ['write_binary', { path: keep, b64: 'AAAAA' }, 'Invalid input length: 5'],
      ['write_binary', { path: keep, b64: 'AB==' }, 'Invalid last symbol 66, offset 1.'],
      ['write_binary', { path: keep, b64: 'AAA' }, 'Invalid padding'],
      ['read_text', { path: latin1 }, 'stream did not contain valid UTF-8'],
      ['read_binary', { path: path.join(dir, 'missing.pdf') }, 'No such file or directory (os error 2)'],
      ['write_text', { path: path.join(dir, 'no-folder', 'p.json'), contents: '{}' }, 'No such file or directory (os error 2)'],
      ['write_text', { path: keep }, 'missing required argument contents of command write_text'],
      ['write_text', {}, 'missing required argument path of command write_text'],
      ['write_binary', { path: keep, b64: 42 }, 'invalid argument b64 of command write_binary: expected a string'],
    ];
    for (const [name, args, error] of cases) {
      assert.deepEqual(await invoke(name, args), { rejected: error, isString: true }, `${name} ${JSON.stringify(args)}`);
    }
    assert.equal(fs.readFileSync(keep, 'utf8'), '%PDF old');
    assert.ok(!fs.existsSync(path.join(dir, 'no-folder')));
    fs.rmSync(keep);
    fs.rmSync(latin1);
  });

  test('a name that differs only in letter case is not found', async () => {
    const file = writeFile(dir, 'a.txt', Buffer.from('a'));
    for (const name of ['Read_Text', 'READ_BINARY', 'readText']) {
      assert.deepEqual(await invoke(name, { path: file }), { rejected: `command ${name} not found`, isString: true });
    }
    assert.deepEqual(await invoke('read_text', { path: file }), { value: 'a' });
    fs.rmSync(file);
  });

  test('open_url hands the address to the system opener as one argument', async () => {
    const url = 'https://example.test/a b?q=1&x=$(touch pwned);\'"|*';
    assert.deepEqual(await invoke('open_url', { url }), { value: null });
    const opened = path.join(dir, 'opened');
    // The stand-in runs on its own after the reply; wait for what it writes down.
    const end = Date.now() + 30_000;
    while (!fs.existsSync(opened) && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
    assert.equal(fs.readFileSync(opened, 'utf8'), `1\n${url}`);
  });
});
