// The page's keys and looks, case by case: the touch buttons, the Spanish
// dead key, keys typed before the reader started, keys a page ignores, the
// address, the text layer, and the screen scaled crisp in any window.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {assertShows, decodePng, delivered, fileUrl, idle, launch, open, press, reference, state, type} from './browser.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Opens the page, plays `steps` (a key name, or a function of the page),
// and checks every checkpoint against the reference for `keys`.
async function reading({steps, keys, address = '', viewport = {}}) {
  const manifest = reference(keys, {address});
  const page = await open(browser, fileUrl() + address, viewport);
  let point = 0;
  await idle(page);
  assertShows(await state(page), manifest.checkpoints[0], manifest, 'at the start', address);
  for (const step of steps) {
    if (typeof step === 'function') {
      await step(page);
      if (step.isKey) ++point;
    } else {
      await type(page, step);
      ++point;
    }
    await idle(page);
    assertShows(await state(page), manifest.checkpoints[point], manifest, `after ${point} keys`, address);
  }
  assert.equal(point, keys.length, 'every reference key was played');
  assert.deepEqual(page.problems, []);
  return page;
}

// A step that must change nothing on the screen and draw nothing.
const unchanged = (what, act) => async (page) => {
  const before = await state(page);
  await act(page);
  await idle(page);
  const now = await state(page);
  assert.equal(now.frames, before.frames, `${what}: nothing drawn`);
  assert.equal(now.hash, before.hash, `${what}: pixels unchanged`);
};

const dead = (page) => press(page, 'Dead', 'BracketLeft');
// What a Spanish keyboard sends for the dead key's "`" followed by Space.
const deadThenSpace = Object.assign(
  async (page) => {
    await dead(page);
    await press(page, '`', 'Space', {text: '`'});
  },
  {isKey: true});

test('the touch buttons send Enter, Esc and the back-quote', async () => {
  const tap = (label) => async (page) => {
    const button = await page.waitForSelector(`xpath/.//button[b="${label}"]`);
    await delivered(page, () => button.tap());
  };
  const click = (label) => async (page) => {
    const button = await page.waitForSelector(`xpath/.//button[b="${label}"]`);
    await delivered(page, () => button.click());
  };
  const steps = [tap('EntEr'), tap('EntEr'), click('EsC'), tap('EntEr'), tap('EsC'), tap('`')];
  // Each tap is one key of the reference; the steps count them by hand.
  const keys = ['Enter', 'Enter', 'Escape', 'Enter', 'Escape', '`'];
  const manifest = reference(keys);
  const page = await open(browser, fileUrl(), {touch: true});
  for (let i = 0; i < steps.length; ++i) {
    await idle(page);
    assertShows(await state(page), manifest.checkpoints[i], manifest, `before tap ${i}`);
    await steps[i](page);
  }
  await idle(page);
  assertShows(await state(page), manifest.checkpoints.at(-1), manifest, 'the closing picture');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the buttons take no focus: it stays on the screen');
  await page.close();
});

test('the dead key then Space is the back-quote, and leaves', async () => {
  const page = await reading({steps: ['x', 'Enter', deadThenSpace], keys: ['x', 'Enter', '`']});
  // The reference played three keys: the third was the composed back-quote.
  await page.close();
});

test('the dead key alone is no key, on the title and on a page', async () => {
  const page = await reading({
    steps: [unchanged('dead key on the title', dead), 'x', unchanged('dead key on page 1', dead), 'Enter'],
    keys: ['x', 'Enter'],
  });
  await page.close();
});

test('keys a page ignores change nothing and draw nothing', async () => {
  const ignored = ['a', ' ', 'Escape'].map((key) => unchanged(key + ' on page 1', (page) => type(page, key)));
  const page = await reading({steps: ['x', ...ignored, 'Enter'], keys: ['x', 'Enter']});
  await page.close();
});

test('keys typed before the reader started count, in order', async () => {
  const keys = ['x', 'Escape', 'Enter', 'Enter', 'Escape'];
  const manifest = reference(keys);
  const page = await open(browser, fileUrl(), {hold: true});
  await page.waitForFunction(() => window.zelvaInput !== undefined);
  for (const key of keys) await type(page, key);
  assert.equal(await page.evaluate(() => zelvaScreen.stats.frames), 0, 'nothing drawn before the start');
  await page.evaluate(() => window.releaseReader());
  await idle(page);
  assertShows(await state(page), manifest.checkpoints.at(-1), manifest, 'after the held keys');
  assert.equal(manifest.checkpoints.at(-1).page, 2);
  await page.close();
});

test('an address names the page the title leads to', async () => {
  for (const [address, keys, page] of [
    ['#7', ['x', 'Escape', 'Enter', 'Enter'], 8],
    ['#54', ['Enter', 'Enter'], 55],
    ['#final', ['x', 'Escape'], 54],
    ['#99', ['x'], 1],
  ]) {
    const shown = await reading({steps: keys, keys, address});
    const manifest = reference(keys, {address});
    assert.equal(manifest.checkpoints.at(-1).page, page, address);
    await shown.close();
  }
});

test('an address typed while reading opens that page afresh', async () => {
  const page = await open(browser, fileUrl());
  await idle(page);
  await type(page, 'x');
  await idle(page);
  await Promise.all([page.waitForNavigation(), page.evaluate(() => (location.hash = '#12'))]);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  const shown = await state(page);
  assert.equal(shown.address, '#12');
  assert.match(shown.rows[2], /Pag\[12/);
  await page.close();
});

test('the text layer lies over the screen, row by row, to select, copy and find', async () => {
  const page = await open(browser, fileUrl() + '#7');
  await idle(page);
  await type(page, 'x');
  await idle(page);
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const rows = [...document.querySelectorAll('#rows div')].map((row) => row.getBoundingClientRect());
    const row = [...document.querySelectorAll('#rows div')].find((line) => line.textContent.includes('ZARPAZO'));
    const range = document.createRange();
    range.selectNodeContents(row);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const selected = getSelection().toString();
    getSelection().removeAllRanges();
    return {canvas: canvas.toJSON(), rows: rows.map((r) => r.toJSON()), selected, text: row.textContent,
            found: window.find('ZARPAZO'), missing: window.find('no such words on this page')};
  });
  assert.equal(layout.rows.length, 25);
  layout.rows.forEach((row, i) => {
    const where = `row ${i + 1}`;
    assert.ok(Math.abs(row.left - layout.canvas.left) < 1, `${where} starts where the screen does`);
    assert.ok(Math.abs(row.width - layout.canvas.width) < 2, `${where} is as wide as the screen`);
    assert.ok(Math.abs(row.top - (layout.canvas.top + (i * layout.canvas.height) / 25)) < 1, `${where} lies on its cells`);
  });
  assert.equal(layout.selected, layout.text);
  assert.match(layout.text, /ZARPAZO/);
  assert.equal(layout.found, true, 'the browser finds the page\'s words');
  assert.equal(layout.missing, false);
  await page.close();
});

// The screen in a screenshot is the canvas scaled by whole multiples, each
// canvas pixel a solid block: nothing smoothed.
async function assertCrisp(page, [across, down], ratio) {
  const {canvas, box} = await page.evaluate(() => {
    const element = document.getElementById('canvas');
    const pixels = element.getContext('2d').getImageData(0, 0, 720, 400).data;
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000) binary += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    const rect = element.getBoundingClientRect();
    return {canvas: btoa(binary), box: {x: rect.left + scrollX, y: rect.top + scrollY, width: rect.width, height: rect.height}};
  });
  // In device pixels (as near as layout's 1/64 px units come): whole
  // multiples, on whole pixels.
  const device = (value) => {
    assert.ok(Math.abs(value * ratio - Math.round(value * ratio)) < 0.02, `${value} px is whole device pixels`);
    return Math.round(value * ratio);
  };
  assert.deepEqual([device(box.width), device(box.height)], [720 * across, 400 * down], 'whole multiples');
  // The page from its corner, so that whole CSS pixels start on a device pixel.
  const left = device(box.x);
  const top = device(box.y);
  const clip = {x: 0, y: 0, width: Math.ceil(box.x + box.width), height: Math.ceil(box.y + box.height)};
  const whole = decodePng(Buffer.from(await page.screenshot({clip, captureBeyondViewport: true})));
  const shot = {width: 720 * across, height: 400 * down, pixels: Buffer.alloc(720 * across * 400 * down * 4)};
  for (let y = 0; y < shot.height; ++y) {
    whole.pixels.copy(shot.pixels, y * shot.width * 4, ((top + y) * whole.width + left) * 4, ((top + y) * whole.width + left + shot.width) * 4);
  }
  const pixels = Buffer.from(canvas, 'base64');
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      const from = (Math.floor(y / down) * 720 + Math.floor(x / across)) * 4;
      const to = (y * shot.width + x) * 4;
      if (pixels.compare(shot.pixels, to, to + 3, from, from + 3) !== 0) {
        assert.fail(`screen pixel ${x},${y} is not canvas pixel ${Math.floor(x / across)},${Math.floor(y / down)}`);
      }
    }
  }
}

test('where whole multiples fill the window, the screen is scaled by them, crisp', async () => {
  for (const [width, height, ratio, scale, aspect] of [
    [1600, 1000, 1, [2, 2], false],
    [760, 480, 1, [1, 1], false],  // the multiple within an eighth of the window's width
    [2400, 1800, 1, [3, 4], true],  // the 4:3 monitor's tall pixels
    [720, 500, 2, [2, 2], false],  // a phone's or a laptop's dense screen: multiples of its own pixels
    [1000, 700, 1.5, [2, 2], false],
  ]) {
    const page = await open(browser, fileUrl(), {width, height, ratio});
    await idle(page);
    if (aspect) await (await page.$('#aspect')).click();
    const shown = await state(page);
    assert.deepEqual(shown.scale, scale, `${width}x${height} at ${ratio}`);
    await assertCrisp(page, scale, ratio);
    await page.close();
  }
});

test('after the closing picture the keys are the browser\'s', async () => {
  const page = await reading({steps: ['x', '`'], keys: ['x', '`']});
  const before = await state(page);
  await type(page, 'Enter');
  const prevented = await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', {key: 'Enter', cancelable: true});
    dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(prevented, false);
  assert.equal((await state(page)).frames, before.frames);
  await page.close();
});
