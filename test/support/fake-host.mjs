// A stand-in for the host bridge, for fast native-mode tests in Chromium.
// It is installed before the page's scripts run and speaks the same contract as the real
// host's window.__TESSERA__ (see README, "The bridge"): commands do real file I/O through
// Node, dialogs answer from queues the test fills, and the test can raise host events.
// Every native path is also exercised at least once against the real host (test/e2e).
import fs from 'node:fs/promises';

const B64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function osError(e) {
  // Same shape as the host's texts: "<system message> (os error <errno>)".
  const code = { ENOENT: 2, EACCES: 13, EISDIR: 21, ENOTDIR: 20 }[e.code] ?? 5;
  const text = { 2: 'No such file or directory', 13: 'Permission denied', 21: 'Is a directory', 20: 'Not a directory', 5: 'Input/output error' }[code];
  return `${text} (os error ${code})`;
}

const defaultCommands = {
  async read_text({ path }) {
    let buf;
    try { buf = await fs.readFile(path); } catch (e) { throw osError(e); }
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
    try { return text.decode(buf); } catch { throw 'stream did not contain valid UTF-8'; }
  },
  async write_text({ path, contents }) {
    try { await fs.writeFile(path, contents, 'utf8'); } catch (e) { throw osError(e); }
    return null;
  },
  async read_binary({ path }) {
    try { return (await fs.readFile(path)).toString('base64'); } catch (e) { throw osError(e); }
  },
  async write_binary({ path, b64 }) {
    if (!B64.test(b64)) throw 'Invalid padding';
    try { await fs.writeFile(path, Buffer.from(b64, 'base64')); } catch (e) { throw osError(e); }
    return null;
  },
  async open_url() { return null; },
};

const REQUIRED = { read_text: ['path'], write_text: ['path', 'contents'], read_binary: ['path'], write_binary: ['path', 'b64'], open_url: ['url'] };

export async function installFakeHost(page, overrides = {}) {
  const ctl = {
    calls: [],                    // every call: { kind: 'invoke'|'open'|'save'|'listen', ... }
    commands: { ...defaultCommands, ...overrides.commands },
    openAnswers: [],              // queue for dialog.open; empty queue = cancelled (null)
    saveAnswers: [],              // queue for dialog.save
    answerOpen(v) { ctl.openAnswers.push(v); },
    answerSave(v) { ctl.saveAnswers.push(v); },
    callsOf(kind, name) { return ctl.calls.filter((c) => c.kind === kind && (name === undefined || c.name === name)); },
    // Resolves once the page has a handler for the event (listen() answers asynchronously).
    async listening(event) {
      await page.waitForFunction((event) => window.__fakeHostListening(event) > 0, event);
    },
    // Raises a host event in the page, as the real host does for file drops.
    async emit(event, payload) {
      await page.evaluate(([event, payload]) => window.__fakeHostEmit(event, payload), [event, payload]);
    },
  };

  await page.exposeBinding('__fakeHostCall', async (_src, kind, name, args) => {
    ctl.calls.push({ kind, name, args });
    if (kind === 'invoke') {
      const fn = ctl.commands[name];
      if (!fn) throw new Error(`command ${name} not found`);
      for (const a of REQUIRED[name] || []) {
        if (typeof args?.[a] !== 'string') throw new Error(`invalid args \`${a}\` for command \`${name}\`: missing or not a string`);
      }
      return fn(args);
    }
    if (kind === 'open') { const v = ctl.openAnswers.shift(); return typeof v === 'function' ? v(args) : v ?? null; }
    if (kind === 'save') { const v = ctl.saveAnswers.shift(); return typeof v === 'function' ? v(args) : v ?? null; }
    return null;
  });

  await page.addInitScript(() => {
    const listeners = new Map();
    // exposeBinding rejects with an Error; the real bridge rejects with the bare error text.
    const call = (kind, name, args) => window.__fakeHostCall(kind, name, args).catch((e) => {
      const msg = e && e.message ? e.message : String(e);
      throw msg.replace(/^Error: /, '');
    });
    window.__fakeHostListening = (event) => (listeners.get(event) ? listeners.get(event).size : 0);
    window.__fakeHostEmit = (event, payload) => {
      for (const fn of listeners.get(event) || []) fn({ event, payload });
    };
    window.__TESSERA__ = {
      invoke: (command, args) => call('invoke', command, args || {}),
      listen: async (event, handler) => {
        await call('listen', event, {});
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(handler);
        return () => listeners.get(event).delete(handler);
      },
      dialog: {
        open: (opts) => call('open', 'open', opts || {}),
        save: (opts) => call('save', 'save', opts || {}),
      },
      op: (name) => Promise.reject(`operation ${name} is not allowed`),
    };
  });
  return ctl;
}
