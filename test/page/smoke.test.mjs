import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from '../support/browser.mjs';

after(closeBrowser);

test('the page loads its four libraries in both modes', async () => {
  for (const native of [false, true]) {
    const { page, errors, close } = await openPage({ native });
    const got = await page.evaluate(() => ({
      isNative, pdfjs: typeof pdfjsLib, worker: typeof pdfjsWorker, lib: typeof PDFLib, sortable: typeof Sortable,
    }));
    assert.deepEqual(got, { isNative: native, pdfjs: 'object', worker: 'object', lib: 'object', sortable: 'function' });
    assert.deepEqual(errors, []);
    await close();
  }
});
