// Documents: creating, numbering, colouring, naming and removing them; counts, badges and empty
// states from refresh().
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import { makePdf } from '../support/fixtures.mjs';
import { drag, pointIn, layout, selection } from '../support/drag.mjs';

after(closeBrowser);

const SPINES = ['#3B5BFF', '#E8590C', '#0CA678', '#9C36B5', '#1098AD', '#E03131', '#7048E8', '#F08C00', '#0B7285', '#C2255C'];

async function withPdf(pages = 4) {
  const opened = await openPage({});
  const added = await addPdf(opened.page, await makePdf({ pages, label: 'Doc' }), 'Doc.pdf');
  assert.ok(added.ok, added.message);
  // Sheets stand still once the progress strip has folded away (it slides shut after rendering).
  await opened.page.waitForFunction(() => !els.progress.classList.contains('show') && els.progress.getBoundingClientRect().height === 0);
  return opened;
}

// Every document as the user sees it: number, colour, name, count, and whether its list is empty.
function docs(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#bucketsList .bucket'), (b) => ({
    id: b.dataset.id,
    color: b.dataset.color,
    spine: b.querySelector('.bucket__head').style.getPropertyValue('--spine'),
    name: b.querySelector('.bucket__name').value,
    count: b.querySelector('.bucket__count').textContent,
    empty: b.querySelector('[data-list]').classList.contains('is-empty'),
  })));
}

const sheet = (page, p) => page.locator(`.sheet[data-src="1"][data-page="${p}"]`);

// Moves sheets (page indexes) to the end of the i-th document's list, as a drop would, and refreshes.
function put(page, i, pages) {
  return page.evaluate(([i, pages]) => {
    const list = document.querySelectorAll('.bucket [data-list]')[i];
    for (const p of pages) list.appendChild(document.querySelector(`.sheet[data-src="1"][data-page="${p}"]`));
    refresh();
  }, [i, pages]);
}

function toasts(page) {
  return page.locator('#toastStack .toast').evaluateAll((ts) => ts.map((t) => ({ text: t.textContent, err: t.classList.contains('err') })));
}

test('the first PDF makes "Part 1" and "Part 2"; the add tile stays the one last element', async () => {
  const { page, errors, close } = await withPdf(3);
  assert.deepEqual(await docs(page), [
    { id: '1', color: SPINES[0], spine: SPINES[0], name: 'Part 1', count: '0', empty: true },
    { id: '2', color: SPINES[1], spine: SPINES[1], name: 'Part 2', count: '0', empty: true },
  ]);
  assert.equal(await page.locator('#sourceSub').textContent(), '3 left');
  assert.equal(await page.locator('#exportAllBtn').isDisabled(), true);
  const tile = page.locator('#bucketsList > .add-bucket');
  assert.equal(await tile.count(), 1);
  assert.equal(await tile.getAttribute('title'), 'Add a document');
  assert.equal(await tile.getAttribute('aria-label'), 'Add a document');
  assert.equal(await page.locator('#bucketsList > :last-child').evaluate((el) => el.classList.contains('add-bucket')), true);
  assert.equal(await page.evaluate(() => addTile === document.querySelector('.add-bucket')), true);

  await tile.click();
  const after = await docs(page);
  assert.deepEqual(after.map((d) => [d.id, d.name, d.color]), [['1', 'Part 1', SPINES[0]], ['2', 'Part 2', SPINES[1]], ['3', 'Part 3', SPINES[2]]]);
  assert.equal(await page.locator('#bucketsList > :last-child').evaluate((el) => el === addTile), true);
  assert.equal(await page.locator('.add-bucket').count(), 1);

  // Focusing a name selects all of it, so typing replaces it.
  await page.locator('.bucket__name').nth(2).click();
  await page.keyboard.type('Invoices');
  assert.equal(await page.locator('.bucket__name').nth(2).inputValue(), 'Invoices');
  assert.deepEqual(errors, []);
  await close();
});

test('quick set-up: the field is read, defaulted and clamped', async () => {
  const { page, errors, close } = await withPdf(2);
  const table = [
    ['2', 2], ['7', 7], ['', 2], ['0', 2], ['-3', 1], ['25', 20], ['2.9', 2], ['1e1', 1],
  ];
  for (const [value, want] of table) {
    // A number field keeps only valid numbers, so the value is set as the user's text would be.
    await page.locator('#bucketCount').evaluate((el, v) => { el.value = v; }, value);
    await page.locator('#createBtn').click();
    const got = await docs(page);
    assert.equal(got.length, want, `field "${value}"`);
    assert.deepEqual(got.map((d) => d.name), Array.from({ length: want }, (_, i) => `Part ${i + 1}`), `field "${value}"`);
    assert.deepEqual(got.map((d) => d.id), Array.from({ length: want }, (_, i) => String(i + 1)));
  }
  // Parsing on its own, for texts a number field would never hold.
  const parsed = await page.evaluate(() => ['  12abc', '+4', 'abc', '-0', '0x10', '3 4'].map((v) => clampBucketCount(parseBucketCount(v))));
  assert.deepEqual(parsed, [12, 4, 2, 2, 2, 3]);
  assert.equal((await toasts(page)).some((t) => t.err), false);
  assert.deepEqual(errors, []);
  await close();
});

test('"Create" replaces empty documents, numbering from 1 again', async () => {
  const { page, errors, close } = await withPdf(2);
  // Documents numbered 4 and 9, as a project could leave them.
  await page.evaluate(() => {
    for (const b of document.querySelectorAll('.bucket')) b.remove();
    addBucket('Four', { id: 4 });
    addBucket('Nine', { id: 9, color: '#123456' });
    refresh();
  });
  await page.locator('#bucketCount').fill('3');
  await page.locator('#createBtn').click();
  assert.deepEqual((await docs(page)).map((d) => [d.id, d.name, d.color]), [
    ['1', 'Part 1', SPINES[0]], ['2', 'Part 2', SPINES[1]], ['3', 'Part 3', SPINES[2]],
  ]);
  assert.equal(await page.locator('#bucketsList > :last-child').evaluate((el) => el === addTile), true);
  assert.deepEqual(errors, []);
  await close();
});

test('"Create" is refused while any document holds a page, and nothing changes', async () => {
  const { page, errors, close } = await withPdf(3);
  await page.locator('.add-bucket').click();
  await put(page, 1, [2]);
  const before = await docs(page);
  const beforeLayout = await layout(page);
  await page.locator('#bucketCount').fill('5');
  await page.locator('#createBtn').click();
  await page.waitForSelector('#toastStack .toast.err');
  const errs = (await toasts(page)).filter((t) => t.err);
  assert.deepEqual(errs, [{ text: 'Some documents already hold pages. Add or remove them individually.', err: true }]);
  assert.deepEqual(await docs(page), before);
  assert.deepEqual(await layout(page), beforeLayout);
  assert.deepEqual(errors, []);
  await close();
});

test('a failing "Create" is reported and logged', async () => {
  const { page, close } = await withPdf(1);
  const logged = [];
  page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
  await page.evaluate(() => { window.createBuckets = () => { throw new Error('disk on fire'); }; });
  await page.locator('#createBtn').click();
  await page.waitForSelector('#toastStack .toast.err');
  assert.deepEqual((await toasts(page)).filter((t) => t.err).map((t) => t.text), ["Couldn't create documents: disk on fire"]);
  assert.ok(logged.some((t) => t.startsWith('Create documents failed:')), logged.join('\n'));
  await close();
});

test('removing documents returns their pages to the end of the Pages pane, selection kept', async () => {
  const { page, errors, close } = await withPdf(5);
  await put(page, 0, [3, 1]);
  await put(page, 1, [4]);
  await sheet(page, 3).click();
  await sheet(page, 0).click({ modifiers: ['Control'] });
  assert.equal(await page.locator('#sourceSub').textContent(), '2 left');

  await page.locator('.bucket').first().locator('.bucket__del').click();
  const l = await layout(page);
  assert.deepEqual(l, { pages: ['1:0', '1:2', '1:3', '1:1'], docs: [['1:4']] });
  assert.deepEqual(await selection(page), ['1:0', '1:3']);
  assert.equal(await page.locator('#sourceSub').textContent(), '4 left');
  assert.equal(await page.locator('#exportAllBtn').isDisabled(), false);

  await page.locator('.bucket__del').click();
  assert.equal(await page.locator('.bucket').count(), 0);
  assert.deepEqual(await page.evaluate(() => Array.from(els.bucketsList.children, (c) => c.className)), ['add-bucket']);
  assert.equal(await page.locator('#exportAllBtn').isDisabled(), true);
  assert.equal(await page.locator('#sourceSub').textContent(), '5 left');

  // Numbers are not given back: the next document is number 3.
  await page.locator('.add-bucket').click();
  assert.deepEqual((await docs(page)).map((d) => [d.id, d.name, d.color]), [['3', 'Part 3', SPINES[2]]]);
  assert.deepEqual(errors, []);
  await close();
});

test('order badges: position, colour and title with the name or "this document"', async () => {
  const { page, errors, close } = await withPdf(4);
  await put(page, 0, [2, 0, 3]);
  const badges = () => page.locator('.bucket').first().locator('.sheet__order').evaluateAll((bs) => bs.map((b) => ({
    text: b.textContent, title: b.title, ordc: b.style.getPropertyValue('--ordc'), shown: getComputedStyle(b).display !== 'none',
  })));
  assert.deepEqual(await badges(), [1, 2, 3].map((i) => ({ text: String(i), title: `Page ${i} of 3 in "Part 1"`, ordc: SPINES[0], shown: true })));
  // Badges of sheets in the Pages pane are hidden.
  assert.equal(await sheet(page, 1).locator('.sheet__order').evaluate((b) => getComputedStyle(b).display), 'none');

  // An emptied name reads "this document" from the next refresh on.
  await page.locator('.bucket__name').first().fill('');
  await put(page, 0, [1]);
  assert.deepEqual((await badges()).map((b) => b.title), [1, 2, 3, 4].map((i) => `Page ${i} of 4 in "this document"`));

  // A sheet moved back to the Pages pane keeps its old badge, hidden.
  await page.evaluate(() => { els.sourceList.appendChild(document.querySelector('.bucket [data-list] .sheet')); refresh(); });
  assert.equal(await sheet(page, 2).locator('.sheet__order').evaluate((b) => getComputedStyle(b).display), 'none');
  assert.deepEqual((await badges()).map((b) => b.text), ['1', '2', '3']);
  assert.deepEqual(errors, []);
  await close();
});

test('the eleventh document takes the first colour again', async () => {
  const { page, errors, close } = await withPdf(1);
  for (let i = 0; i < 9; i++) await page.locator('.add-bucket').click();
  const got = await docs(page);
  assert.equal(got.length, 11);
  assert.deepEqual(got.map((d) => d.color), [...SPINES, SPINES[0]]);
  assert.deepEqual(got.map((d) => d.spine), [...SPINES, SPINES[0]]);
  assert.equal(got[10].name, 'Part 11');
  // After documents numbered 3 and 7 come in from a project, the tile adds number 8.
  await page.evaluate(() => {
    for (const b of document.querySelectorAll('.bucket')) b.remove();
    bucketSeq = 0;
    addBucket('Three', { id: 3, color: '#0CA678' });
    addBucket('Seven', { id: 7, color: '#7048E8' });
    refresh();
  });
  await page.locator('.add-bucket').click();
  assert.deepEqual((await docs(page)).map((d) => [d.id, d.name, d.color]), [
    ['3', 'Three', '#0CA678'], ['7', 'Seven', '#7048E8'], ['8', 'Part 8', '#F08C00'],
  ]);
  assert.deepEqual(errors, []);
  await close();
});

test('names with markup characters are shown and kept exactly', async () => {
  const { page, errors, close } = await withPdf(2);
  const odd = `<img src=x onerror="window.__hit=1">&amp; "quoted" 'single' </b>`;
  await page.locator('.bucket__name').first().fill(odd);
  await put(page, 0, [1]);
  // From a project file too: the name is a field value, never markup.
  await page.evaluate((odd) => { addBucket(odd); refresh(); }, odd);
  assert.deepEqual((await docs(page)).map((d) => d.name), [odd, 'Part 2', odd]);
  assert.equal(await page.locator('#bucketsList img:not(.sheet__thumb)').count(), 0);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  assert.equal(await sheet(page, 1).locator('.sheet__order').getAttribute('title'), `Page 1 of 1 in "${odd}"`);
  await sheet(page, 0).click();
  assert.equal(await page.locator('#selMove option').nth(2).textContent(), odd);
  assert.deepEqual(errors, []);
  await close();
});

test('empty states: "Drag pages here", "All pages sorted into documents." and "0 left"', async () => {
  const { page, errors, close } = await withPdf(2);
  const state = () => page.evaluate(() => ({
    sub: els.sourceSub.textContent,
    paneEmpty: els.sourceList.classList.contains('is-empty'),
    paneText: getComputedStyle(els.sourceList, '::before').content,
    docText: Array.from(document.querySelectorAll('.bucket [data-list]'), (l) => (l.classList.contains('is-empty') ? getComputedStyle(l, '::before').content : '')),
    exportAll: !els.exportAll.disabled,
  }));
  assert.deepEqual(await state(), {
    sub: '2 left', paneEmpty: false, paneText: 'none', docText: ['"Drag pages here"', '"Drag pages here"'], exportAll: false,
  });

  // The last sheet leaves the Pages pane by a real drag.
  await put(page, 0, [0]);
  const from = await pointIn(sheet(page, 1));
  const to = await pointIn(page.locator('.bucket [data-list]').nth(1));
  await drag(page, from, to, { until: () => document.querySelectorAll('.bucket [data-list]')[1].querySelector('.sortable-ghost') });
  assert.deepEqual(await state(), {
    sub: '0 left', paneEmpty: true, paneText: '"All pages sorted into documents."', docText: ['', ''], exportAll: true,
  });

  // One back through the selection bar, once clicks count again after the drop.
  await page.waitForFunction(() => !justDragged);
  await sheet(page, 1).click();
  await page.locator('#selMove').selectOption('__source');
  assert.deepEqual(await state(), {
    sub: '1 left', paneEmpty: false, paneText: 'none', docText: ['', '"Drag pages here"'], exportAll: true,
  });
  assert.deepEqual(errors, []);
  await close();
});

test('document cards look right in light and dark', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const opened = await openPage({ colorScheme });
    const { page, errors } = opened;
    await addPdf(page, await makePdf({ pages: 1 }), 'One.pdf');
    const look = await page.evaluate(() => {
      const b = document.querySelector('.bucket');
      const cs = (el, p) => getComputedStyle(el).getPropertyValue(p);
      return {
        card: cs(b, 'background-color'),
        spine: cs(b.querySelector('.bucket__spine'), 'background-color'),
        name: cs(b.querySelector('.bucket__name'), 'color'),
        listCols: cs(b.querySelector('[data-list]'), 'grid-template-columns').split(' ').length,
        tileBorder: cs(addTile, 'border-top-style'),
      };
    });
    const dark = colorScheme === 'dark';
    assert.deepEqual(look, {
      card: dark ? 'rgb(39, 39, 39)' : 'rgb(255, 255, 255)',
      spine: 'rgb(59, 91, 255)',
      name: dark ? 'rgb(243, 243, 243)' : 'rgb(26, 26, 26)',
      listCols: 2,
      tileBorder: 'dashed',
    });
    assert.deepEqual(errors, []);
    await opened.close();
  }
});
