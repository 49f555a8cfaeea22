// The page's layout on phones, tablets and desktops: the screen's share of
// the window, the buttons beside or under it with their labels inside them,
// never cut by the window's edge, the screen where it was at the closing,
// no sideways scrolling, the 4:3 choice, zoom, a new device pixel ratio,
// and the smoothed screen following every frame.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {fileUrl, idle, launch, type} from './browser.mjs';
import {devices, measure, openOn, sideways, upright} from './devices.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Page 7, on `device` (its window divided by `zoom`, as the browser's zoom does).
async function pageSeven(device, {zoom = 1} = {}) {
  const zoomed = {...device, width: device.width / zoom, height: device.height / zoom, ratio: device.ratio * zoom};
  const page = await openOn(browser, fileUrl() + '#7', zoomed);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  return page;
}

const inside = (inner, outer, slack = 0.5) =>
  inner.left >= outer.left - slack && inner.right <= outer.right + slack && inner.top >= outer.top - slack &&
  inner.bottom <= outer.bottom + slack;
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// What holds on every device and at every zoom: buttons of at least 44x44
// CSS px with their labels inside, apart from the screen and from each
// other, and nothing wider than the window.
function assertButtons(layout, where) {
  assert.ok(layout.scroll.width <= layout.window.width, `${where}: no sideways scrolling (${layout.scroll.width} px)`);
  assert.ok(layout.buttons.length >= 4, `${where}: the buttons`);
  for (const button of layout.buttons) {
    const what = `${where}, ${button.text}`;
    assert.ok(button.box.width >= 44 && button.box.height >= 44, `${what}: ${button.box.width}x${button.box.height} px`);
    assert.equal(button.overflows, false, `${what}: the label overflows`);
    for (const label of button.labels) assert.ok(inside(label, button.box), `${what}: "${label.text}" outside its button`);
    assert.ok(!overlap(button.box, layout.screen), `${what}: over the screen`);
    assert.ok(button.box.left >= 0 && button.box.right <= layout.window.width, `${what}: beyond the window's sides`);
  }
  layout.buttons.forEach((a, i) => layout.buttons.slice(i + 1).forEach((b) => assert.ok(!overlap(a.box, b.box), `${where}: ${a.text} over ${b.text}`)));
}

test('on every device the screen fills the window, with the buttons in view beside or under it', async () => {
  for (const device of devices) {
    const page = await pageSeven(device);
    const layout = await measure(page);
    const where = `${device.name} (${device.width}x${device.height})`;
    const widthShare = layout.screen.width / layout.window.width;
    const heightShare = layout.screen.height / layout.window.height;
    assertButtons(layout, where);
    for (const button of layout.buttons) assert.ok(button.box.bottom <= layout.window.height, `${where}, ${button.text}: below the window`);
    // It fills the window on its limiting side, near enough.
    assert.ok(Math.max(widthShare, heightShare) >= 0.85, `${where}: ${layout.screen.width}x${layout.screen.height}`);
    if (upright(device)) {
      assert.ok(widthShare >= 0.95, `${where}: ${(100 * widthShare).toFixed(1)} % of the width`);
      for (const button of layout.buttons) assert.ok(button.box.top >= layout.screen.bottom, `${where}: ${button.text} under the screen`);
    }
    if (sideways(device)) {
      assert.ok(heightShare >= 0.85, `${where}: ${(100 * heightShare).toFixed(1)} % of the height`);
      for (const button of layout.buttons) assert.ok(button.box.left >= layout.screen.right, `${where}: ${button.text} beside the screen`);
    }
    await page.close();
  }
});

// Windows where the bar was cut by the window's edge, or lay below it,
// besides the device table's.
const tight = [
  {name: 'laptop window', width: 1366, height: 730, ratio: 1},
  {name: 'laptop window at 125 %', width: 1536, height: 730, ratio: 1.25},
  {name: 'laptop window at 150 %', width: 1280, height: 632, ratio: 1.5},
  {name: 'phone, sideways, no room', width: 844, height: 390, ratio: 3, mobile: true},
  {name: 'small window', width: 480, height: 320, ratio: 1},
];

test('on the title, a page and the closing no button is cut: the bar is in the window, or wholly a scroll away and the page says so; the screen stays put', async () => {
  for (const device of [...devices, ...tight]) {
    const page = await openOn(browser, fileUrl() + '#7', device);
    await idle(page);
    const screens = {};
    for (const [state, key] of [['the title', null], ['page 7', 'x'], ['the closing', '`']]) {
      if (key) {
        await type(page, key);
        await idle(page);
      }
      const layout = await measure(page);
      const where = `${device.name} (${device.width}x${device.height} at ${device.ratio}), ${state}`;
      const shown = {left: 0, top: 0, right: layout.window.width, bottom: layout.window.height};
      const inView = layout.buttons.filter((button) => inside(button.box, shown, 0.05));
      const below = layout.buttons.filter((button) => button.box.top >= layout.window.height);
      for (const button of layout.buttons) {
        assert.ok(inView.includes(button) || below.includes(button), `${where}: ${button.text} cut by the window's edge (${JSON.stringify(button.box)})`);
      }
      assert.ok(below.length === 0 || below.length === layout.buttons.length, `${where}: part of the bar in the window, part below`);
      const cue = await page.evaluate(() => {
        const line = document.getElementById('below');
        return line.hidden ? null : {...line.getBoundingClientRect().toJSON(), text: line.textContent};
      });
      if (below.length) {
        assert.ok(cue && inside(cue, shown, 0.05) && /botones/.test(cue.text), `${where}: nothing in the window says the buttons are below (${JSON.stringify(cue)})`);
        assert.ok(!overlap(cue, layout.screen), `${where}: the line over the screen`);
        for (const button of below) assert.ok(button.box.bottom <= layout.scroll.height, `${where}: ${button.text} out of reach`);
      } else {
        assert.equal(cue, null, `${where}: the line says the buttons are below, and they are not`);
      }
      screens[state] = layout.screen;
    }
    assert.deepEqual(screens['page 7'], screens['the title'], `${device.name}: the screen moved from the title to a page`);
    assert.deepEqual(screens['the closing'], screens['page 7'], `${device.name}: the screen moved at the closing`);
    await page.close();
  }
});

test('a desktop where twice the screen fits keeps it exactly twice, crisp', async () => {
  const page = await pageSeven(devices.find((d) => d.name === 'desktop'));
  const layout = await measure(page);
  assert.deepEqual([layout.screen.width, layout.screen.height, layout.smooth], [1440, 800, false]);
  assert.deepEqual(layout.scale, [2, 2]);
  await page.close();
});

test('4:3 never makes the screen smaller on the side that limits it', async () => {
  for (const device of devices) {
    const page = await pageSeven(device);
    const flat = await measure(page);
    await page.click('#aspect');
    const tall = await measure(page);
    const where = `${device.name} (${device.width}x${device.height})`;
    assert.equal(await page.$eval('#aspect', (b) => b.getAttribute('aria-pressed')), 'true');
    assertButtons(tall, `${where}, 4:3`);
    assert.ok(tall.screen.height >= flat.screen.height - 0.5, `${where}: ${flat.screen.height} px tall, then ${tall.screen.height}`);
    const sameWidth = Math.abs(tall.screen.width - flat.screen.width) < 1;
    if (sameWidth) {
      // Taller pixels at the same width: 720x540 in shape.
      assert.ok(Math.abs(tall.screen.height - (flat.screen.width * 540) / 720) < 1.5, `${where}: ${tall.screen.width}x${tall.screen.height}`);
    } else {
      // Where those do not fit, the height is the limit: the screen takes it and narrows.
      assert.ok(tall.screen.width < flat.screen.width, `${where}: narrower`);
      assert.ok(tall.screen.height >= 0.85 * tall.window.height, `${where}: ${tall.screen.height} px of ${tall.window.height}`);
      assert.ok(Math.abs(tall.screen.width / tall.screen.height - 4 / 3) < 0.01, `${where}: 4:3`);
    }
    await page.click('#aspect');
    assert.deepEqual((await measure(page)).screen, flat.screen, `${where}: back as it was`);
    await page.close();
  }
});

test('the browser\'s zoom never makes the screen smaller, and the buttons keep their labels', async () => {
  for (const [name, zooms] of [['desktop', [1.25, 2, 4]], ['phone, upright', [2]], ['phone, sideways', [2]], ['tablet, sideways', [2]]]) {
    const device = devices.find((d) => d.name === name);
    const page = await pageSeven(device);
    const plain = await measure(page);
    await page.close();
    for (const zoom of zooms) {
      const zoomed = await pageSeven(device, {zoom});
      const layout = await measure(zoomed);
      const where = `${name} at ${zoom * 100} %`;
      assert.ok(layout.screen.width * layout.ratio >= plain.screen.width * plain.ratio - 1,
                `${where}: ${layout.screen.width * layout.ratio} device px wide, ${plain.screen.width * plain.ratio} at 100 %`);
      assertButtons(layout, where);
      // In view, or a scroll away.
      for (const button of layout.buttons) assert.ok(button.box.bottom <= layout.scroll.height, `${where}: ${button.text} out of reach`);
      await zoomed.close();
    }
  }
});

test('content after the screen\'s stage starts below it and can be scrolled to', async () => {
  for (const device of devices.filter((d) => ['phone, upright', 'phone, sideways', 'desktop'].includes(d.name))) {
    const page = await pageSeven(device);
    const {after, layout} = await page.evaluate(() => {
      // Long enough for a scroll bar where the window has them.
      const next = document.createElement('section');
      next.textContent = 'Más abajo';
      next.style.height = '3000px';
      document.getElementById('stage').after(next);
      dispatchEvent(new Event('resize'));
      const box = next.getBoundingClientRect();
      return {after: {top: box.top + scrollY, bottom: box.bottom + scrollY}, layout: document.documentElement.scrollHeight};
    });
    const shown = await measure(page);
    // Where the rows are too small to read, the page's words come right under the stage.
    const words = await page.$eval('#page-words', (words) => !words.hidden);
    assert.equal(words, shown.screen.height / 25 < 12, `${device.name}: the words under the screen`);
    if (!words) assert.ok(after.top >= shown.window.height, `${device.name}: it starts in the first window (${after.top} px)`);
    assert.ok(after.top >= Math.max(shown.screen.bottom, ...shown.buttons.map((b) => b.box.bottom)), `${device.name}: under the stage`);
    assert.ok(layout >= after.bottom, `${device.name}: the page scrolls to it`);
    assertButtons(shown, `${device.name}, with more after it`);
    assert.ok(shown.screen.right <= shown.window.width, `${device.name}: the screen within the window beside a scroll bar`);
    await page.close();
  }
});

test('a new device pixel ratio lays the page out again, with or without a resize', async () => {
  // The page's resize listener withheld: only its watch on the ratio is left.
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const add = window.addEventListener;
    window.addEventListener = function (type, ...rest) {
      if (type !== 'resize') return add.call(this, type, ...rest);
    };
  });
  await page.setViewport({width: 1600, height: 1000, deviceScaleFactor: 1});
  await page.goto(fileUrl());
  await idle(page);
  // Chromium's emulation tells media queries of a new ratio with a new size.
  for (const [width, ratio, scale] of [[1440, 2, [4, 4]], [1200, 3, [5, 5]], [1600, 1, [2, 2]]]) {
    await page.setViewport({width, height: 1000, deviceScaleFactor: ratio});
    await page.waitForFunction((want) => zelvaScreen.stats.scale.join() === want, {timeout: 5000}, scale.join()).catch(() => {});
    const layout = await measure(page);
    assert.deepEqual(layout.scale, scale, `at ${ratio} device pixels a px`);
    assert.equal(layout.screen.width, (720 * scale[0]) / ratio);
  }
  await page.close();
});

test('the smoothed screen follows every frame: page turns, blinks, 4:3', async () => {
  // #sharp against the canvas averaged over each of its pixels' area,
  // worked out afresh in the page: the rectangles drawn one by one must
  // give what the whole screen would.
  const follows = (page) =>
    page.evaluate(() => {
      const source = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 720, 400).data;
      const sharp = document.getElementById('sharp');
      const bitmap = sharp.getContext('2d').getImageData(0, 0, sharp.width, sharp.height).data;
      // The screen's own pixels, at the bitmap's corner; past them black.
      const [width, height] = zelvaScreen.stats.device;
      for (let j = 0; j < sharp.height; ++j) {
        for (let i = j < height ? width : 0; i < sharp.width; ++i) {
          if (bitmap[(j * sharp.width + i) * 4] || bitmap[(j * sharp.width + i) * 4 + 1]) return `pixel ${i},${j} past the screen lit`;
        }
      }
      const shown = new Uint8ClampedArray(width * height * 4);
      for (let j = 0; j < height; ++j) shown.set(bitmap.subarray(j * sharp.width * 4, (j * sharp.width + width) * 4), j * width * 4);
      const spans = (count, pixels) =>
        Array.from({length: count}, (_, i) => {
          const start = (i * pixels) / count;
          const end = ((i + 1) * pixels) / count;
          const taps = [];
          for (let at = Math.floor(start); at < end; ++at) taps.push([at, (Math.min(end, at + 1) - Math.max(start, at)) / (end - start)]);
          return taps;
        });
      const xs = spans(width, 720);
      const ys = spans(height, 400);
      for (let j = 0; j < height; ++j) {
        for (let i = 0; i < width; ++i) {
          for (let c = 0; c < 3; ++c) {
            let sum = 0;
            for (const [y, wy] of ys[j]) for (const [x, wx] of xs[i]) sum += source[(y * 720 + x) * 4 + c] * wx * wy;
            if (Math.abs(shown[(j * width + i) * 4 + c] - sum) > 2) return `pixel ${i},${j}: ${shown[(j * width + i) * 4 + c]}, not ${sum}`;
          }
        }
      }
      return `${width}x${height}`;
    });
  const page = await openOn(browser, fileUrl(), devices.find((d) => d.name === 'phone, sideways'));
  await idle(page);
  assert.equal(await follows(page), '2106x1170', 'the title');
  for (const key of ['x', 'Enter', 'Enter', 'Escape']) {
    await type(page, key);
    await idle(page);
    assert.equal(await follows(page), '2106x1170', `after ${key}`);
  }
  await page.click('#aspect');
  assert.equal(await follows(page), '1560x1170', 'with 4:3');
  await type(page, '`');
  await idle(page);
  const ticks = await page.evaluate(() => zelvaScreen.stats.blinkTicks);
  await page.waitForFunction((t) => zelvaScreen.stats.blinkTicks >= t + 3, {timeout: 5000}, ticks);
  assert.equal(await follows(page), '1560x1170', 'the closing, its cursor blinking');
  await page.close();
});
