import { test, describe, after, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import { makePdf, encryptPdf, writeFile, tempDir, qpdfCheck, pdfPageCount, pdfPageText } from '../support/fixtures.mjs';
import { watchToasts } from '../support/workspace.mjs';

after(closeBrowser);

const OPENED = 'Project opened - pick up where you left off.';
const NOT_A_PROJECT = "That isn't a PDF Tessera project file.";
const INVALID = "That file isn't a valid PDF Tessera project.";

// Everything a project restores, read from the page once the progress strip has gone.
async function workspaceState(page) {
  await page.waitForFunction(() => !els.progress.classList.contains('show'));
  return page.evaluate(() => {
    const refs = (list) => Array.from(list.querySelectorAll('.sheet'), (s) => `${s.dataset.src}:${s.dataset.page}`);
    return {
      sources: sources.map((s) => ({ id: s.id, name: s.name, color: s.color, pages: s.doc ? s.doc.numPages : null })),
      tray: refs(els.sourceList),
      buckets: Array.from(els.bucketsList.querySelectorAll('.bucket'), (b) => ({
        id: b.dataset.id, color: b.dataset.color, name: b.querySelector('.bucket__name').value, pages: refs(b.querySelector('[data-list]')),
      })),
      cols: viewCols,
      srcSeq,
      bucketSeq,
      workspaceShown: !els.workspace.classList.contains('hide'),
      progressShown: els.progress.classList.contains('show'),
      legend: Array.from(els.srcChips.children, (c) => c.textContent),
      chip: els.fileChip.classList.contains('show') ? els.fileName.textContent : null,
      left: els.sourceSub.textContent,
      paneItems: els.bucketsList.children.length,
    };
  });
}

// Moves sheets (by "src:page") to the end of the list of document `index` and refreshes.
function moveTo(page, index, keys) {
  return page.evaluate(([index, keys]) => {
    const list = document.querySelectorAll('.bucket [data-list]')[index];
    for (const k of keys) {
      const [src, pg] = k.split(':');
      list.appendChild(document.querySelector(`.sheet[data-src="${src}"][data-page="${pg}"]`));
    }
    refresh();
  }, [index, keys]);
}

function openText(page, text) {
  return page.evaluate((t) => openProjectFromText(t), text);
}

function projectText({ sources = [], buckets, tray, cols, app = 'ruvezorare' } = {}) {
  const data = { app, version: 1, savedAt: '2024-05-01T12:05:00.000Z', cols, sources, tray, buckets };
  return JSON.stringify(data);
}

let THREE, FIVE;
before(async () => {
  THREE = await makePdf({ pages: 3, label: 'Three' });
  FIVE = await makePdf({ pages: 5, label: 'Five' });
});
const entry = (id, bytes, name = `s${id}.pdf`, color = '#0CA678') => ({ id, name, color, bytes: Buffer.from(bytes).toString('base64') });

describe('save and reopen', () => {
  test('a workspace reopens with its pages, order, names, colours, numbers and columns', async () => {
    const dir = tempDir();
    const file = path.join(dir, 'work.json');
    const a = await openPage({ native: true });
    const ta = await watchToasts(a.page);
    assert.equal((await addPdf(a.page, THREE, 'Three.pdf')).ok, true);
    await moveTo(a.page, 1, ['1:2', '1:0']);
    await a.page.evaluate(() => {
      document.querySelectorAll('.bucket__name')[1].value = 'Chosen <pages>';
      document.querySelectorAll('.bucket__name')[0].value = '';
      setCols(1);
    });
    const before = await workspaceState(a.page);
    assert.deepEqual(before.tray, ['1:1']);
    a.host.answerSave(file);
    await a.page.click('#saveProjBtn');
    await ta.waitFor('Project saved.');
    const [save] = a.host.callsOf('save');
    assert.match(save.args.defaultPath, /^pdf-tessera-project-\d{4}-\d\d-\d\d-\d\d-\d\d\.json$/);
    assert.deepEqual(save.args.filters, [{ name: 'PDF Tessera project', extensions: ['json'] }]);
    await a.close();

    const text = fs.readFileSync(file, 'utf8');
    assert.ok(!text.includes('\n') && text.charCodeAt(0) === 0x7b, 'compact JSON without a byte-order mark');
    const data = JSON.parse(text);
    assert.deepEqual(Object.keys(data), ['app', 'version', 'savedAt', 'cols', 'sources', 'tray', 'buckets']);
    assert.deepEqual(Object.keys(data.sources[0]), ['id', 'name', 'color', 'bytes']);
    assert.deepEqual(Object.keys(data.buckets[0]), ['id', 'name', 'color', 'pages']);
    assert.equal(data.app, 'ruvezorare');
    assert.match(data.savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(data.tray, [{ src: 1, page: 1 }]);
    assert.deepEqual(data.buckets[1].pages, [{ src: 1, page: 2 }, { src: 1, page: 0 }]);
    assert.ok(Buffer.from(data.sources[0].bytes, 'base64').equals(THREE), 'the source bytes unchanged');

    const b = await openPage({ native: true });
    const tb = await watchToasts(b.page);
    b.host.answerOpen(file);
    await b.page.click('#openProjBtn2');
    await tb.waitFor(OPENED);
    const after = await workspaceState(b.page);
    assert.deepEqual(after, { ...before, buckets: [{ ...before.buckets[0], name: 'Document' }, before.buckets[1]] });
    assert.deepEqual(b.host.callsOf('open')[0].args, { multiple: false, filters: [{ name: 'PDF Tessera project', extensions: ['json'] }] });
    assert.deepEqual(b.errors, []);
    await b.close();
  });

  test('the stamp is UTC, also in a zone two hours ahead', async () => {
    const { page, host, close } = await openPage({ native: true, timezoneId: 'Etc/GMT-2', clock: true, clockTime: new Date('2024-05-01T12:05:30Z') });
    const toasts = await watchToasts(page);
    assert.equal(await page.evaluate(() => new Date().getHours()), 14);
    await addPdf(page, THREE, 'Three.pdf');
    host.answerSave(null);
    await page.evaluate(() => saveProject());
    assert.equal(host.callsOf('save')[0].args.defaultPath.slice(0, 36), 'pdf-tessera-project-2024-05-01-12-05');
    assert.deepEqual((await toasts.all()).filter((t) => /^Project/.test(t.text)), [], 'a cancelled save says nothing');
    await close();
  });

  test('browser mode: save downloads; the same file chosen twice opens twice', async () => {
    const { page, errors, close } = await openPage();
    const toasts = await watchToasts(page);
    await addPdf(page, THREE, 'Three.pdf');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#saveProjBtn')]);
    assert.match(dl.suggestedFilename(), /^pdf-tessera-project-\d{4}-\d\d-\d\d-\d\d-\d\d\.json$/);
    await toasts.waitFor('Project saved. Reopen it anytime with Open project.');
    const file = path.join(tempDir(), dl.suggestedFilename());
    await dl.saveAs(file);
    for (let round = 1; round <= 2; round++) {
      await page.setInputFiles('#projInput', file);
      await page.waitForFunction((n) => window.__toasts.filter((t) => t.text === 'Project opened - pick up where you left off.').length === n, round);
    }
    const state = await workspaceState(page);
    assert.deepEqual(state.sources.map((s) => s.id), [1]);
    assert.equal(state.tray.length, 3);
    assert.deepEqual(errors, []);
    await close();
  });

  test('nothing to save in an empty workspace', async () => {
    const { page, host, close } = await openPage({ native: true });
    const toasts = await watchToasts(page);
    await page.click('#saveProjBtn');
    await toasts.waitFor('Nothing to save yet - add a PDF first.');
    assert.equal(host.callsOf('save').length, 0);
    await close();
  });
});

describe('opening what the file holds', () => {
  test('missing page references are skipped; an unnamed tray rest keeps rendering order', async () => {
    const { page, close } = await openPage();
    const toasts = await watchToasts(page);
    await openText(page, projectText({
      sources: [entry(4, FIVE)],
      buckets: [{ id: 2, name: 'Kept', color: '#E8590C', pages: [{ src: 4, page: 4 }, { src: 4, page: 99 }, { src: 9, page: 0 }] }],
      tray: [{ src: 4, page: 3 }, { src: 4, page: 4 }, { src: 4, page: 1 }],
    }));
    await toasts.waitFor(OPENED);
    const s = await workspaceState(page);
    assert.deepEqual(s.buckets, [{ id: '2', color: '#E8590C', name: 'Kept', pages: ['4:4'] }]);
    assert.deepEqual(s.tray, ['4:0', '4:2', '4:3', '4:1']);
    await close();
  });

  test('a file without buckets opens with no documents; an empty source list opens an empty workspace', async () => {
    const { page, close } = await openPage();
    const toasts = await watchToasts(page);
    await openText(page, projectText({ sources: [entry(1, THREE)] }));
    await toasts.waitFor(OPENED);
    let s = await workspaceState(page);
    assert.deepEqual(s.buckets, []);
    assert.equal(s.tray.length, 3);
    assert.equal(await page.locator('#bucketsList > *').count(), 0);

    await openText(page, projectText({ app: 'folium', sources: [], buckets: [{ id: 5, name: 'Later', color: '', pages: [] }] }));
    await page.waitForFunction(() => window.__toasts.filter((t) => t.text.startsWith('Project opened')).length === 2);
    s = await workspaceState(page);
    assert.deepEqual(s.sources, []);
    assert.deepEqual(s.tray, []);
    assert.deepEqual(s.buckets, [{ id: '5', color: '#1098AD', name: 'Later', pages: [] }]);
    assert.equal(s.workspaceShown, true);
    await close();
  });

  test('numbers continue after the largest restored ones', async () => {
    const { page, close } = await openPage();
    const toasts = await watchToasts(page);
    await openText(page, projectText({
      sources: [entry(2, THREE), entry(5, THREE)],
      buckets: [{ id: 3, name: 'Three', color: '#1098AD', pages: [] }, { id: 7, name: 'Seven', color: '#7048E8', pages: [] }],
    }));
    await toasts.waitFor(OPENED);
    await page.click('.add-bucket');
    const last = await page.evaluate(() => {
      const b = [...document.querySelectorAll('.bucket')].pop();
      return { id: b.dataset.id, color: b.dataset.color, name: b.querySelector('.bucket__name').value };
    });
    assert.deepEqual(last, { id: '8', color: '#F08C00', name: 'Part 8' });
    const added = await addPdf(page, THREE, 'next.pdf');
    assert.equal(added.id, 6);
    await close();
  });

  test('a byte-order mark is refused in native mode and dropped in browser mode', async () => {
    const dir = tempDir();
    const file = writeFile(dir, 'bom.json', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(projectText({ sources: [entry(1, THREE)], buckets: [] }))]));

    const n = await openPage({ native: true });
    const tn = await watchToasts(n.page);
    n.host.answerOpen(file);
    await n.page.click('#openProjBtn2');
    await tn.waitFor(INVALID);
    assert.equal((await workspaceState(n.page)).workspaceShown, false);
    await n.close();

    const b = await openPage();
    const tb = await watchToasts(b.page);
    await b.page.setInputFiles('#projInput', file);
    await tb.waitFor(OPENED);
    assert.equal((await workspaceState(b.page)).tray.length, 3);
    await b.close();
  });

  test('a host read failure is reported', async () => {
    const { page, host, close } = await openPage({ native: true });
    const toasts = await watchToasts(page);
    host.answerOpen('/no/such/project.json');
    await page.click('#openProjBtn');
    await toasts.waitFor("Couldn't open the project: No such file or directory (os error 2)");
    await close();
  });
});

describe('failures leave the open workspace as it was', () => {
  let page, close, toasts, before;
  const good = () => entry(1, FIVE, 'good.pdf');

  test('set up a workspace', async () => {
    ({ page, close } = await openPage());
    toasts = await watchToasts(page);
    await addPdf(page, THREE, 'mine.pdf');
    await moveTo(page, 0, ['1:1']);
    await page.evaluate(() => {
      setCols(1);
      const sheet = document.querySelector('#sourceList .sheet');
      selected.add(sheet);
      sheet.classList.add('is-selected');
      updateSelbar();
    });
    before = await workspaceState(page);
  });

  const cases = [
    ['missing app', JSON.stringify({ version: 1, sources: [] }), NOT_A_PROJECT],
    ['sources an object', JSON.stringify({ app: 'ruvezorare', sources: {} }), NOT_A_PROJECT],
    ['null', 'null', NOT_A_PROJECT],
    ['a truncated file', () => projectText({ sources: [entry(1, THREE)] }).slice(0, 200), INVALID],
    ['a corrupt second source', () => projectText({ sources: [good(), entry(2, Buffer.from('%PDF-1.4\ngarbage\n%%EOF'))] }), /^Couldn't open the project: /],
    ['text that is not Base64', () => projectText({ sources: [good(), { id: 2, name: 'x.pdf', color: '', bytes: '@@not base64@@' }] }), /^Couldn't open the project: /],
    ['buckets not a list', () => projectText({ sources: [good()], buckets: { id: 1 } }), "Couldn't open the project: buckets is not a list"],
    ['pages not a list', () => projectText({ sources: [good()], buckets: [{ id: 1, name: 'x', pages: 7 }] }), "Couldn't open the project: pages of document 1 is not a list"],
  ];
  for (const [what, text, message] of cases) {
    test(what, async () => {
      await page.evaluate(() => { window.__toasts.length = 0; });
      await openText(page, typeof text === 'function' ? text() : text);
      const [t] = await toasts.all();
      if (message instanceof RegExp) assert.match(t.text, message); else assert.equal(t.text, message);
      assert.equal(t.err, true);
      assert.deepEqual(await workspaceState(page), before);
      assert.equal(await page.evaluate(() => selected.size), 1);
    });
  }

  test('a rendering failure after the workspace was replaced puts the old one back', async () => {
    await page.evaluate(() => {
      window.__render = renderThumbnails;
      renderThumbnails = async () => { throw new Error('render broke'); };
    });
    await page.evaluate(() => { window.__toasts.length = 0; });
    await openText(page, projectText({ sources: [good()], buckets: [{ id: 9, name: 'New', pages: [] }] }));
    await page.evaluate(() => { renderThumbnails = window.__render; });
    assert.deepEqual(await toasts.all(), [{ text: "Couldn't open the project: render broke", err: true }]);
    assert.deepEqual(await workspaceState(page), before);
    // The restored workspace still works: another project opens over it.
    await openText(page, projectText({ sources: [good()] }));
    assert.equal((await workspaceState(page)).tray.length, 5);
    await close();
  });

  test('a failed opening right after start leaves the start screen as it was', async () => {
    const { page, close } = await openPage();
    const toasts = await watchToasts(page);
    const start = await workspaceState(page);
    await page.evaluate(() => { renderThumbnails = async () => { throw new Error('render broke'); }; });
    await openText(page, projectText({ sources: [good()], buckets: [{ id: 1, name: 'New', pages: [] }] }));
    assert.deepEqual(await toasts.all(), [{ text: "Couldn't open the project: render broke", err: true }]);
    assert.deepEqual(await workspaceState(page), start);
    assert.equal(start.paneItems, 0);
    await close();
  });
});

describe('password-protected sources', () => {
  let dir, locked;
  before(async () => {
    dir = tempDir();
    const plain = writeFile(dir, 'plain.pdf', await makePdf({ pages: 2, label: 'Locked' }));
    locked = fs.readFileSync(encryptPdf(plain, path.join(dir, 'locked.pdf'), 'sesame'));
  });

  async function answerPassword(page, answer) {
    const field = page.locator('dialog[open] input[type=password]');
    await field.waitFor();
    assert.equal(await page.locator('dialog[open]').textContent().then((t) => t.includes('"locked.pdf" is password-protected. Enter its password:')), true);
    if (answer === null) await page.locator('dialog[open] .pw-dialog__cancel').click();
    else { await field.fill(answer); await page.locator('dialog[open] .pw-dialog__ok').click(); }
  }

  test('the password is asked again on opening, never stored, and the pages export readable', async () => {
    const file = path.join(dir, 'locked.json');
    const a = await openPage({ native: true });
    const ta = await watchToasts(a.page);
    const adding = addPdf(a.page, locked, 'locked.pdf');
    await answerPassword(a.page, 'sesame');
    assert.equal((await adding).ok, true);
    await moveTo(a.page, 0, ['1:1', '1:0']);
    a.host.answerSave(file);
    await a.page.click('#saveProjBtn');
    await ta.waitFor('Project saved.');
    await a.close();
    assert.ok(!fs.readFileSync(file, 'utf8').includes('sesame'), 'no password in the file');

    const b = await openPage({ native: true });
    const tb = await watchToasts(b.page);
    await addPdf(b.page, THREE, 'other.pdf');
    const before = await workspaceState(b.page);

    b.host.answerOpen(file);
    await b.page.click('#openProjBtn');
    await answerPassword(b.page, null);
    await tb.waitFor('Cancelled - no password entered.');
    assert.deepEqual(await workspaceState(b.page), before);

    b.host.answerOpen(file);
    await b.page.click('#openProjBtn');
    await answerPassword(b.page, 'sesame');
    await tb.waitFor(OPENED);
    const s = await workspaceState(b.page);
    assert.deepEqual(s.buckets[0].pages, ['1:1', '1:0']);

    const out = path.join(dir, 'out.pdf');
    b.host.answerSave(out);
    await b.page.locator('.bucket__export').first().click();
    await tb.waitFor('Saved "Part 1.pdf" - 2 pages.');
    assert.ok(qpdfCheck(out));
    assert.equal(pdfPageCount(out), 2);
    assert.deepEqual([pdfPageText(out, 1), pdfPageText(out, 2)], ['Locked p2', 'Locked p1']);
    await b.close();
  });
});
