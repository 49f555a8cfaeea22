// What the browser tests share: headless Chromium over the DevTools protocol
// (puppeteer-core, no browser of its own), the page opened from disk or from
// a static server on 127.0.0.1, the page's state read back in one go, and
// the native reference frames for the same keys.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {inflateSync} from 'node:zlib';
import puppeteer from 'puppeteer-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const pagePath = resolve(process.env.ZELVA_PAGE ?? join(root, 'build/web/zelva03.html'));
const sitePath = join(dirname(pagePath), 'site');
export const blinkPagePath = resolve(process.env.ZELVA_BLINK_PAGE ?? join(root, 'build/web/tests/blink.html'));
const referenceTool = resolve(process.env.ZELVA_REFERENCE ?? join(root, 'build/debug/tests/web/reference_frames'));

export async function launch() {
  // Chromium's sandbox cannot start as root (CI runs as root).
  const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  return puppeteer.launch({executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args});
}

// A static server for the site folder, as any host would serve it.
export async function serveSite() {
  const asked = [];  // every path asked for, in order
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    asked.push(path);
    if (path !== '/' && path !== '/index.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'}).end(readFileSync(join(sitePath, 'index.html')));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {url: `http://127.0.0.1:${server.address().port}/`, asked, close: () => new Promise((done) => server.close(done))};
}

export const fileUrl = () => pathToFileURL(pagePath).href;

// Opens the page; `hold` keeps the reader from starting until release().
export async function open(browser, url, {width = 1600, height = 1000, ratio = 1, hold = false, touch = false, mobile = false} = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('requestfailed', (request) => problems.push('request failed: ' + request.url()));
  page.on('request', (request) => {
    // The page itself, and data: addresses (its icon).
    const address = request.url();
    if (!address.startsWith(url.split('#')[0]) && !address.startsWith('data:')) problems.push('fetched ' + address);
  });
  await page.setViewport({width, height, deviceScaleFactor: ratio, hasTouch: touch, isMobile: mobile});
  if (hold) {
    await page.evaluateOnNewDocument(() => {
      const held = new Promise((resolve) => (window.releaseReader = resolve));
      for (const name of ['instantiate', 'instantiateStreaming']) {
        const instantiate = WebAssembly[name];
        WebAssembly[name] = async (...args) => {
          await held;
          return instantiate.apply(WebAssembly, args);
        };
      }
    });
  }
  await page.goto(url);
  page.problems = problems;
  return page;
}

// Until the reader sleeps for a key, or its run is over.
export async function idle(page) {
  await page.waitForFunction(() => window.zelvaInput && (zelvaInput.waiting || zelvaInput.ended), {
    timeout: 10000,
    polling: 'raf',
  });
}

// The page's state at one moment: canvas pixels, blink ticks and text are
// read together, before the timer can tick again.
export async function state(page) {
  return page.evaluate(async () => {
    const canvas = document.getElementById('canvas');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const blinkTicks = zelvaScreen.stats.blinkTicks;
    const rows = [...document.querySelectorAll('#rows div')].map((row) => row.textContent);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', pixels));
    return {
      hash: [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join(''),
      blinkTicks,
      rows,
      address: location.hash,
      title: document.title,
      frames: zelvaScreen.stats.frames,
      blinkPeriod: zelvaScreen.stats.blinkPeriod,
      scale: zelvaScreen.stats.scale,
      ended: zelvaInput.ended,
    };
  });
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The native rasterizer's frames for the same keys (names as KeyboardEvent.key).
// `address`: the page's address when opened ('#7'), read as the page reads it.
export function reference(keys, {address = ''} = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'zelva-frames-'));
  try {
    execFileSync(referenceTool, [...(address ? ['--address', address.replace(/^#/, '')] : []), dir, ...keys]);
    const manifest = JSON.parse(readFileSync(join(dir, 'frames.json'), 'utf8'));
    for (const point of manifest.checkpoints) {
      point.hash = sha256(readFileSync(join(dir, point.frame)));
      if (point.ended) point.cursorOffHash = sha256(readFileSync(join(dir, point.cursorOffFrame)));
    }
    return manifest;
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The blink test page's screens in each phase, by name (see reference_frames.cpp).
export function blinkReference() {
  const dir = mkdtempSync(join(tmpdir(), 'zelva-blink-'));
  try {
    execFileSync(referenceTool, ['--blink', dir]);
    const frames = {};
    for (const name of ['steady', 'blinking-0', 'blinking-1', 'ended-0-0', 'ended-0-1', 'ended-1-0', 'ended-1-1']) {
      frames[name] = sha256(readFileSync(join(dir, name + '.rgba')));
    }
    return frames;
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// What the address and the title say for a checkpoint's page (the
// reference names the page's address).
export function addressOf(point, manifest, opened = '') {
  if (point.page === 0) return {hash: opened, title: 'ZelvaBrim 03'};
  if (point.ended) return {hash: '', title: 'ZelvaBrim 03'};  // the closing names no page
  const title = 'ZelvaBrim 03 · ' + (point.page === manifest.finalPage ? 'página final' : 'página ' + point.page);
  return {hash: point.address, title};
}

// Runs `act` and, unless the run is over, waits until the page's key
// queue has taken what it sent (a tap's click comes after the touch).
export async function delivered(page, act) {
  const before = await page.evaluate(() => (zelvaInput.ended ? null : zelvaInput.lastKeyAt));
  await act();
  if (before !== null) await page.waitForFunction((t) => zelvaInput.lastKeyAt > t, {timeout: 10000}, before);
}

// A browser key press the DevTools protocol's way, with key and code as given.
export async function press(page, key, code, {text} = {}) {
  await delivered(page, async () => {
    const client = await page.createCDPSession();
    await client.send('Input.dispatchKeyEvent', {type: text ? 'keyDown' : 'rawKeyDown', key, code, text});
    await client.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code});
    await client.detach();
  });
}

// A key typed as a US keyboard sends it: its key, its code and its text.
const kCodes = {Enter: 'Enter', Escape: 'Escape', '`': 'Backquote', ' ': 'Space'};
export async function type(page, key) {
  const code = kCodes[key] ?? (/^[a-z]$/.test(key) ? 'Key' + key.toUpperCase() : key);
  await press(page, key, code, {text: key.length === 1 ? key : key === 'Enter' ? '\r' : undefined});
}

// The RGBA pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced).
export function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = {2: 3, 6: 4}[png[25]];
  if (png[24] !== 8 || !channels || png[28] !== 0) throw new Error('unexpected PNG format');
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? line[x - channels] : 0;
      const up = previous[x];
      const corner = x >= channels ? previous[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - corner);
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      line[x] = (line[x] + add) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 4; ++c) out[(y * width + x) * 4 + c] = c < channels ? line[x * channels + c] : 255;
    }
    previous = line;
  }
  return {width, height, pixels: out};
}

// Checks the page against one checkpoint of the reference.
export function assertShows(shown, point, manifest, where, opened = '') {
  if (point.ended) {
    // The closing picture with its blinking cursor: the phase the page's
    // ticks say, read together with the pixels.
    const cursorShown = shown.blinkTicks % 2 === 0;
    assert.equal(shown.hash, cursorShown ? point.hash : point.cursorOffHash, `${where}: pixels (cursor ${cursorShown ? 'on' : 'off'})`);
  } else {
    assert.equal(shown.hash, point.hash, `${where}: pixels`);
  }
  assert.deepEqual(shown.rows, point.rows, `${where}: text layer`);
  const address = addressOf(point, manifest, opened);
  assert.equal(shown.address, address.hash, `${where}: address`);
  assert.equal(shown.title, address.title, `${where}: title`);
}
