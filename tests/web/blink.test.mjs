// Blinking on the page: glyphs with the blink bit and the closing cursor
// blink in the VGA's phases, every phase exactly the native rasterizer's
// pixels, and the timer runs only while something blinks.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {blinkPagePath, blinkReference, idle, launch, open, state, type} from './browser.mjs';

let browser;
let frames;
before(async () => {
  frames = blinkReference();
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Watches the page until it has shown every frame in `want` (or 8 s have
// passed); every moment must show the frame `expected` names for the ticks
// counted so far. Returns the frames seen.
async function watch(page, expected, want) {
  const seen = new Set();
  for (const end = Date.now() + 8000; Date.now() < end && want.some((name) => !seen.has(name));) {
    const shown = await state(page);
    const name = expected(shown.blinkTicks);
    assert.equal(shown.hash, frames[name], `after ${shown.blinkTicks} ticks: ${name}`);
    seen.add(name);
    await sleep(40);
  }
  return seen;
}

test('blinking glyphs, then none, then the cursor with them', async () => {
  const page = await open(browser, pathToFileURL(blinkPagePath).href);
  await idle(page);
  // Glyphs alone: a tick every 16 of the VGA's 70 Hz frames, each a phase.
  assert.equal((await state(page)).blinkPeriod, 228);
  const glyphPhases = ['blinking-0', 'blinking-1'];
  const glyphs = await watch(page, (ticks) => `blinking-${ticks % 2 === 0 ? 1 : 0}`, glyphPhases);
  assert.deepEqual([...glyphs].sort(), glyphPhases);

  // Nothing blinks: no timer, the glyphs shown.
  await type(page, 'x');
  await idle(page);
  const steady = await state(page);
  assert.equal(steady.blinkPeriod, 0);
  assert.equal(steady.hash, frames.steady);
  await sleep(600);
  const later = await state(page);
  assert.equal(later.blinkTicks, steady.blinkTicks, 'no tick while nothing blinks');
  assert.equal(later.frames, steady.frames, 'nothing drawn');

  // The end: the cursor every 8 frames, the glyphs every second tick.
  await type(page, 'x');
  await idle(page);
  assert.equal((await state(page)).blinkPeriod, 114);
  const phase = (ticks) => `ended-${Math.floor(ticks / 2) % 2 === 0 ? 1 : 0}-${ticks % 2 === 0 ? 1 : 0}`;
  const endPhases = ['ended-0-0', 'ended-0-1', 'ended-1-0', 'ended-1-1'];
  const ended = await watch(page, phase, endPhases);
  assert.deepEqual([...ended].sort(), endPhases);
  assert.deepEqual(page.problems, []);
  await page.close();
});
