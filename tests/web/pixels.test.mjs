// The screen's pixels as a reader sees them (screenshots, in device
// pixels): at whole multiples every device pixel is one of the 16 palette
// colours and the very canvas pixel it repeats, at every device pixel ratio
// a browser reports (Chromium's are single precision: 1.100000023841858);
// scaled, the screen is the canvas averaged over each device pixel's area,
// and a 1-pixel stroke is as bright wherever it lands.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {decodePng, fileUrl, idle, launch, open, type} from './browser.mjs';
import {deviceBox, kScreenBox, kStrokes, palette, strokeWeights} from './pixels.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const painted = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

async function pageSeven(viewport) {
  const page = await open(browser, fileUrl() + '#7', viewport);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  await painted(page);
  return page;
}

const canvasPixels = async (page) =>
  Buffer.from(await page.evaluate(() => {
    const pixels = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 720, 400).data;
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000) binary += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    return btoa(binary);
  }), 'base64');

test('at whole multiples every device pixel of the screen is the palette colour of the canvas pixel it repeats, at every ratio', async () => {
  // CSS px windows where twice the screen fits, at each ratio.
  for (const [width, height, ratio] of [
    [1600, 1000, 1], [1455, 909, 1.1], [1453, 911, 1.1], [1280, 800, 1.25], [1200, 750, 1.333], [1202, 751, 1.33125], [1067, 667, 1.5],
    [914, 571, 1.75], [730, 500, 2], [487, 334, 3],
  ]) {
    const where = `${width}x${height} at ${ratio}`;
    const page = await pageSeven({width, height, ratio});
    const box = await page.evaluate(new Function(kScreenBox));
    assert.equal(box.smooth, false, `${where}: whole multiples`);
    const screen = deviceBox(box);
    assert.ok(screen.off < screen.unit, `${where}: the screen's corner and size ${screen.off} device px off the grid`);
    const [across, down] = box.scale;
    assert.deepEqual([screen.width, screen.height], [720 * across, 400 * down], where);
    const canvas = await canvasPixels(page);
    const shot = decodePng(Buffer.from(await page.screenshot()));
    let offPalette = 0;
    let wrong = 0;
    let first = null;
    for (let j = 0; j < screen.height; ++j) {
      for (let i = 0; i < screen.width; ++i) {
        const at = ((screen.top + j) * shot.width + screen.left + i) * 4;
        const colour = (shot.pixels[at] << 16) | (shot.pixels[at + 1] << 8) | shot.pixels[at + 2];
        const from = (Math.floor(j / down) * 720 + Math.floor(i / across)) * 4;
        if (!palette.has(colour)) ++offPalette;
        if (colour !== ((canvas[from] << 16) | (canvas[from + 1] << 8) | canvas[from + 2])) {
          ++wrong;
          first ??= `${i},${j}`;
        }
      }
    }
    assert.equal(offPalette, 0, `${where}: device pixels off the palette`);
    assert.equal(wrong, 0, `${where}: device pixels not the canvas pixel they repeat (first at ${first})`);
    await page.close();
  }
});

// The canvas averaged over each device pixel's area, one axis then the
// other: the model the scaled screen must match.
function areaAverage(canvas, width, height) {
  const weights = (count, pixels) =>
    Array.from({length: count}, (_, i) => {
      const start = (i * pixels) / count;
      const end = ((i + 1) * pixels) / count;
      const taps = [];
      for (let at = Math.floor(start); at < end; ++at) taps.push([at, (Math.min(end, at + 1) - Math.max(start, at)) / (end - start)]);
      return taps;
    });
  const xs = weights(width, 720);
  const ys = weights(height, 400);
  return (i, j, c) => {
    let sum = 0;
    for (const [y, wy] of ys[j]) for (const [x, wx] of xs[i]) sum += canvas[(y * 720 + x) * 4 + c] * wx * wy;
    return sum;
  };
}

test('scaled, the screen is the canvas averaged over each device pixel, and its strokes are even', async () => {
  for (const [name, viewport] of [
    ['upright phone', {width: 390, height: 844, ratio: 3, mobile: true, touch: true}],
    ['sideways phone', {width: 844, height: 390, ratio: 3, mobile: true, touch: true}],
    ['laptop', {width: 1366, height: 657, ratio: 1}],
    ['small window', {width: 480, height: 320, ratio: 1}],
    ['110 % zoom', {width: 1200, height: 700, ratio: 1.1}],
  ]) {
    const page = await pageSeven(viewport);
    const box = await page.evaluate(new Function(kScreenBox));
    assert.equal(box.smooth, true, `${name}: scaled`);
    const screen = deviceBox(box);
    assert.ok(screen.off < screen.unit, `${name}: the screen ${screen.off} device px off the grid`);
    assert.deepEqual([screen.width, screen.height], box.device, `${name}: drawn at the device pixels it covers`);
    const expected = areaAverage(await canvasPixels(page), screen.width, screen.height);
    let shot = decodePng(Buffer.from(await page.screenshot()));
    let worst = {difference: 0};
    for (let j = 0; j < screen.height; ++j) {
      for (let i = 0; i < screen.width; ++i) {
        for (let c = 0; c < 3; ++c) {
          const difference = Math.abs(shot.pixels[((screen.top + j) * shot.width + screen.left + i) * 4 + c] - expected(i, j, c));
          if (difference > worst.difference) worst = {difference, i, j};
        }
      }
    }
    assert.ok(worst.difference <= 2, `${name}: device pixel ${worst.i},${worst.j} is ${worst.difference.toFixed(1)} levels off`);
    // A stroke in every phase against the device pixels.
    await page.evaluate(new Function(kStrokes));
    await painted(page);
    shot = decodePng(Buffer.from(await page.screenshot()));
    const strokes = strokeWeights(shot, screen);
    assert.ok(strokes.spread <= 0.1, `${name}: strokes from ${strokes.min.toFixed(3)} to ${strokes.max.toFixed(3)}`);
    assert.ok(Math.abs(strokes.mean - 1) <= 0.1, `${name}: a stroke's brightness ${strokes.mean.toFixed(3)} of a screen pixel's`);
    await page.close();
  }
});
