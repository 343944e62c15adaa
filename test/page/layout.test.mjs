// Sheets keep their page proportions and never overlap, in the Pages pane and in documents,
// also when a list holds more sheets than it can show.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, addPdf } from '../support/browser.mjs';
import { makePdf } from '../support/fixtures.mjs';

after(closeBrowser);

test('sheets in overfull lists stand in rows as tall as their content', async () => {
  const { page, close } = await openPage({ viewport: { width: 1280, height: 700 } });
  await addPdf(page, await makePdf({ pages: 16, size: [595.28, 841.89] }), 'tall.pdf');
  await page.evaluate(() => {
    const list = document.querySelector('.bucket [data-list]');
    [...els.sourceList.querySelectorAll('.sheet')].slice(0, 8).forEach((s) => list.appendChild(s));
    refresh();
  });
  const overlaps = await page.evaluate(() => [els.sourceList, document.querySelector('.bucket [data-list]')].map((list) => {
    const boxes = [...list.querySelectorAll('.sheet')].map((s) => s.getBoundingClientRect());
    const cols = list === els.sourceList ? viewCols : 2;
    const bad = [];
    for (let i = cols; i < boxes.length; i++) {
      const above = boxes[i - cols];
      if (boxes[i].top < above.bottom) bad.push(i);
      // 141.458% of the frame's width, plus the sheet's two border pixels.
      if (Math.abs(boxes[i].height - ((boxes[i].width - 2) * 1.41458 + 2)) > 1) bad.push(`height ${i}`);
    }
    return bad;
  }));
  assert.deepEqual(overlaps, [[], []]);
  await close();
});
