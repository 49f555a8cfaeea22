// The reading in the other engines: Firefox (Debian's firefox-esr, through
// puppeteer-core's WebDriver BiDi) and WebKit, the engine of every iPhone
// browser (Debian's webkit2gtk-driver under Xvfb, through Debian's
// python3-selenium: webkit_reading.py, webkit_page.py). The title, a page by
// its address, Enter, Esc and the closing picture, each checked against the
// native rasterizer's frame, the text layer, the address and the title; and
// the screen's pixels as shown: scaled, 1-pixel strokes as bright wherever
// they land, and at whole multiples nothing but the palette's colours.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {createHash} from 'node:crypto';
import {dirname, join} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

import {assertShows, decodePng, fileUrl, reference} from './browser.mjs';
import {deviceBox, kScreenBox, kStrokes, palette, strokeWeights} from './pixels.mjs';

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

// The screen in a screenshot: scaled (the strokes fixture drawn) or at
// whole multiples (the title, every device pixel a palette colour).
function checkLooks(engine, scaled, whole) {
  const strokesBox = scaled.box;
  assert.equal(strokesBox.smooth, true, `${engine}: the window scales the screen`);
  const screen = deviceBox(strokesBox);
  assert.ok(screen.off < screen.unit, `${engine}: the screen ${screen.off} device px off the grid`);
  const strokes = strokeWeights(scaled.shot, screen);
  assert.ok(strokes.spread <= 0.1, `${engine}: strokes from ${strokes.min.toFixed(3)} to ${strokes.max.toFixed(3)} of a screen pixel's brightness`);
  assert.ok(Math.abs(strokes.mean - 1) <= 0.1, `${engine}: a stroke's brightness ${strokes.mean.toFixed(3)} of a screen pixel's`);
  assert.equal(whole.box.smooth, false, `${engine}: whole multiples`);
  const exact = deviceBox(whole.box);
  let offPalette = 0;
  for (let j = exact.top; j < exact.top + exact.height; ++j) {
    for (let i = exact.left; i < exact.left + exact.width; ++i) {
      const at = (j * whole.shot.width + i) * 4;
      if (!palette.has((whole.shot.pixels[at] << 16) | (whole.shot.pixels[at + 1] << 8) | whole.shot.pixels[at + 2])) ++offPalette;
    }
  }
  assert.equal(offPalette, 0, `${engine}: device pixels off the palette at whole multiples`);
}

test('the screen\'s pixels in Firefox', async () => {
  const browser = await puppeteer.launch({browser: 'firefox', executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr', headless: true});
  try {
    const look = async (width, height, script) => {
      const page = await browser.newPage();
      await page.setViewport({width, height});
      await page.goto(fileUrl());
      await page.waitForFunction(new Function(kIdle), {polling: 20, timeout: 10000});
      if (script) await page.evaluate(new Function(script));
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const box = await page.evaluate(new Function(kScreenBox));
      const shot = decodePng(Buffer.from(await page.screenshot()));
      await page.close();
      return {box, shot};
    };
    checkLooks('Firefox', await look(1300, 760, kStrokes), await look(1600, 1000, null));
  } finally {
    await browser.close();
  }
});

test('the screen\'s pixels in WebKit', async () => {
  const x = await startXvfb();
  try {
    const look = async (window, script) => {
      const driver = spawn('/usr/bin/python3', [join(here, 'webkit_page.py')], {env: {...process.env, DISPLAY: x.display}, stdio: ['pipe', 'pipe', 'pipe']});
      let out = '';
      let err = '';
      driver.stdout.on('data', (chunk) => (out += chunk));
      driver.stderr.on('data', (chunk) => (err += chunk));
      driver.stdin.end(JSON.stringify({url: fileUrl(), window, idle: kIdle, scripts: [`${script ?? ''}\n${kScreenBox}`]}));
      const code = await new Promise((resolve) => driver.on('exit', resolve));
      assert.equal(code, 0, `webkit_page.py failed:\n${err}`);
      const [{result, png}] = JSON.parse(out);
      return {box: result, shot: decodePng(Buffer.from(png, 'base64'))};
    };
    checkLooks('WebKit', await look([1300, 800], kStrokes), await look([1600, 1000], null));
  } finally {
    x.stop();
  }
});
