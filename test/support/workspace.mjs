// Builds a workspace in the page directly, without the intake routes: sources registered from
// real PDF bytes, their sheets placed in the Pages pane or in documents. For tests of the parts
// that only read the workspace (export, saving projects).
//
//   seedWorkspace(page, {
//     sources: [{ bytes, name, password, load }],   // numbered 1, 2, ... in this order
//     buckets: [{ name, pages: [[src, page], ...] }],
//     tray: [[src, page], ...],
//   })
// load: true also opens the source with the rendering library (needed where `doc` is read).
export async function seedWorkspace(page, layout) {
  const sources = (layout.sources || []).map((s) => ({
    b64: Buffer.from(s.bytes).toString('base64'),
    name: s.name || 'Source.pdf',
    password: s.password === undefined ? null : s.password,
    load: !!s.load,
  }));
  await page.evaluate(async ({ sources: list, buckets, tray }) => {
    for (const s of list) {
      srcSeq += 1;
      const bytes = b64ToU8(s.b64);
      const doc = s.load
        ? await pdfjsLib.getDocument({ data: bytes.slice(), password: s.password ?? undefined }).promise
        : null;
      sources.push({ id: srcSeq, name: s.name, bytes, doc, color: SRC_COLORS[(srcSeq - 1) % SRC_COLORS.length], password: s.password });
    }
    const sheet = ([src, pg]) => {
      if (typeof makeSheet === 'function') return makeSheet(src, pg, '', '#888', 0, 0);
      const f = document.createElement('figure');
      f.className = 'sheet';
      f.dataset.src = String(src);
      f.dataset.page = String(pg);
      return f;
    };
    for (const ref of tray || []) els.sourceList.appendChild(sheet(ref));
    for (const b of buckets || []) {
      const sec = addBucket(b.name);
      const list = sec.querySelector('[data-list]');
      for (const ref of b.pages || []) list.appendChild(sheet(ref));
    }
    showWorkspace();
    refresh();
  }, { sources, buckets: layout.buckets, tray: layout.tray });
}

// Collects the page's toasts as they appear: [{ text, err }] in order.
export async function watchToasts(page) {
  await page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver((muts) => {
      for (const m of muts) {
        for (const n of m.addedNodes) {
          if (n.classList && n.classList.contains('toast')) {
            window.__toasts.push({ text: n.textContent, err: n.classList.contains('err'), at: Date.now() });
          }
        }
      }
    }).observe(els.toastStack, { childList: true });
  });
  return {
    all: () => page.evaluate(() => window.__toasts.map(({ text, err }) => ({ text, err }))),
    withTimes: () => page.evaluate(() => window.__toasts.slice()),
    // Waits for a toast whose text matches (a string or a RegExp source) and answers it.
    async waitFor(match) {
      const src = match instanceof RegExp ? match.source : null;
      const handle = await page.waitForFunction(([text, re]) => window.__toasts.find((t) => (re ? new RegExp(re).test(t.text) : t.text === text)), [src ? null : match, src]);
      return handle.jsonValue();
    },
  };
}
