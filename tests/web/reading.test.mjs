// One reading through the page, opened from disk and from a static server:
// at every key the reader takes, the canvas holds exactly the native
// rasterizer's pixels for the grid the headless platform shows after the
// same keys, the text layer holds the grid's text and the address names the
// page.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {assertShows, fileUrl, idle, launch, open, reference, serveSite, state, type} from './browser.mjs';

// Title, any key, page 1, Enter, Esc, on to the final page, Esc, Enter, the closing.
const kPages = 54;
const keys = ['x', 'Enter', 'Escape', ...Array(kPages).fill('Enter'), 'Escape', 'Enter', 'Enter'];

let browser;
let site;
let manifest;
before(async () => {
  manifest = reference(keys);
  assert.equal(manifest.checkpoints.length, keys.length + 1);
  assert.equal(manifest.checkpoints.at(-2).page, manifest.finalPage);
  assert.ok(manifest.checkpoints.at(-1).ended);
  browser = await launch();
  site = await serveSite();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

for (const [origin, url] of [['file://', () => fileUrl()], ['a static server', () => site.url]]) {
  test(`a reading through the page opened from ${origin}`, async () => {
    const page = await open(browser, url());
    for (let i = 0; i <= keys.length; ++i) {
      await idle(page);
      const point = manifest.checkpoints[i];
      assertShows(await state(page), point, manifest, `before key ${i} (${keys[i] ?? 'end'}), page ${point.page}`);
      if (i < keys.length) await type(page, keys[i]);
    }
    // The closing picture's cursor blinks: both phases show, each exact.
    const phases = new Set();
    for (let tries = 0; tries < 40 && phases.size < 2; ++tries) {
      await new Promise((done) => setTimeout(done, 60));
      const shown = await state(page);
      assertShows(shown, manifest.checkpoints.at(-1), manifest, 'the closing picture');
      phases.add(shown.blinkTicks % 2);
    }
    assert.equal(phases.size, 2, 'the cursor blinks');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}
