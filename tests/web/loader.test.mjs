// The program's way into the page (web/loader.js): gzipped inside the file,
// inflated by the browser's DecompressionStream, compiled as it inflates or
// once inflated; where the browser has no DecompressionStream, the screen
// says so in Spanish, and nothing is fetched either way.

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {after, before, test} from 'node:test';
import {gunzipSync} from 'node:zlib';

import {fileUrl, idle, launch, open, pagePath} from './browser.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Opens the page with `prepare` run before any of its scripts.
async function openWith(prepare) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('request', (request) => {
    if (!request.url().startsWith(fileUrl()) && !request.url().startsWith('data:image/')) problems.push('fetched ' + request.url());
  });
  await page.evaluateOnNewDocument(prepare);
  await page.goto(fileUrl());
  page.problems = problems;
  return page;
}

test('the page holds the program gzipped, as base64, and no other copy of it', () => {
  const html = readFileSync(pagePath, 'utf8');
  const found = html.match(/<script id="program" type="text\/plain">([A-Za-z0-9+/=]+)<\/script>/);
  assert.ok(found, 'no #program in the page');
  const wasm = gunzipSync(Buffer.from(found[1], 'base64'));
  assert.deepEqual([...wasm.subarray(0, 4)], [0, 0x61, 0x73, 0x6d]);
  assert.equal(html.match(/[A-Za-z0-9+/]{1000,}/g).length, 1, 'another long base64 run in the page');
});

test('without instantiateStreaming the program is compiled once inflated, and reads the same', async () => {
  const page = await openWith(() => {
    delete WebAssembly.instantiateStreaming;
  });
  await idle(page);
  const stats = await page.evaluate(() => zelvaScreen.stats);
  assert.ok(stats.frames >= 1, 'the title was not drawn');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a browser without DecompressionStream is told so on the screen, in Spanish', async () => {
  const page = await openWith(() => {
    delete window.DecompressionStream;
  });
  await page.waitForSelector('#refused', {timeout: 10000});
  const shown = await page.evaluate(() => {
    const message = document.getElementById('refused');
    const box = message.getBoundingClientRect();
    return {
      text: message.textContent,
      inScreen: message.parentElement.id,
      visible: box.width > 100 && box.height > 50 && getComputedStyle(message).visibility === 'visible',
      canvasHidden: document.getElementById('canvas').hidden,
      frames: zelvaScreen.stats.frames,
    };
  });
  assert.match(shown.text, /Este navegador no puede abrir la revista/);
  assert.match(shown.text, /DecompressionStream/);
  assert.equal(shown.inScreen, 'screen');
  assert.ok(shown.visible, 'the message is not on show');
  assert.ok(shown.canvasHidden);
  assert.equal(shown.frames, 0);
  assert.deepEqual(page.problems, []);
  await page.close();
});
