// The reading in the other engines: Firefox (Debian's firefox-esr, through
// puppeteer-core's WebDriver BiDi) and WebKit, the engine of every iPhone
// browser (Debian's webkit2gtk-driver under Xvfb, through Debian's
// python3-selenium: webkit_reading.py). The title, a page by its address,
// Enter, Esc and the closing picture, each checked against the native
// rasterizer's frame, the text layer, the address and the title.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {createHash} from 'node:crypto';
import {dirname, join} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

import {assertShows, fileUrl, reference} from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const address = '#7';
const keys = ['x', 'Enter', 'Escape', '`'];

// The page's state, read in one go in any engine (no DevTools protocol):
// the canvas's pixels as base64, hashed here.
const kState = `
  const canvas = document.getElementById('canvas');
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let binary = '';
  for (let i = 0; i < pixels.length; i += 0x8000) binary += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
  return {pixels: btoa(binary), blinkTicks: zelvaScreen.stats.blinkTicks, address: location.hash, title: document.title,
          rows: [...document.querySelectorAll('#rows div')].map((row) => row.textContent)};`;
const kIdle = 'return !!window.zelvaInput && (zelvaInput.waiting || zelvaInput.ended)';

function check(states, engine) {
  const manifest = reference(keys, {address});
  assert.equal(states.length, manifest.checkpoints.length, `${engine}: a state at every key`);
  states.forEach(({pixels, ...state}, i) => {
    const shown = {...state, hash: createHash('sha256').update(Buffer.from(pixels, 'base64')).digest('hex')};
    assertShows(shown, manifest.checkpoints[i], manifest, `${engine}, after ${i} keys`, address);
  });
  assert.ok(manifest.checkpoints.at(-1).ended, 'the reading ends at the closing picture');
}

test('the reading in Firefox', async () => {
  const browser = await puppeteer.launch({browser: 'firefox', executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr', headless: true});
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewport({width: 1600, height: 1000});
    await page.goto(fileUrl() + address);
    const idle = () => page.waitForFunction(new Function(kIdle), {polling: 20, timeout: 10000});
    const read = () => page.evaluate(new Function(kState));
    await idle();
    const states = [await read()];
    // Puppeteer's names for the keys: the same key and code as a US keyboard's.
    for (const key of ['KeyX', 'Enter', 'Escape', 'Backquote']) {
      const before = await page.evaluate(() => zelvaInput.lastKeyAt);
      await page.keyboard.press(key);
      await page.waitForFunction((t) => zelvaInput.ended || zelvaInput.lastKeyAt > t, {polling: 20, timeout: 10000}, before);
      await idle();
      states.push(await read());
    }
    check(states, 'Firefox');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

// An X server of our own, on the first free display (Xvfb writes its number).
async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                       {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    server.on('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
  });
  return {display, stop: () => server.kill()};
}

test('the reading in WebKit', async () => {
  const x = await startXvfb();
  try {
    const reader = spawn('/usr/bin/python3', [join(here, 'webkit_reading.py')],
                         {env: {...process.env, DISPLAY: x.display}, stdio: ['pipe', 'pipe', 'pipe']});
    let out = '';
    let err = '';
    reader.stdout.on('data', (chunk) => (out += chunk));
    reader.stderr.on('data', (chunk) => (err += chunk));
    // WebDriver's names for the keys: the key's character, or Enter and Escape.
    reader.stdin.end(JSON.stringify({url: fileUrl() + address, keys: ['x', 'Enter', 'Escape', '`'], state: kState, idle: kIdle}));
    const code = await new Promise((resolve) => reader.on('exit', resolve));
    assert.equal(code, 0, `webkit_reading.py failed:\n${err}`);
    check(JSON.parse(out), 'WebKit');
  } finally {
    x.stop();
  }
});
