// Touch on the screen: a swipe left is Enter and a swipe right Esc; a tap
// on the right two thirds is Enter, on the left third Esc. A long press, a
// vertical swipe and the mouse turn nothing, and a mouse drag selects text.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {assertShows, fileUrl, idle, launch, reference, state} from './browser.mjs';
import {devices, openOn} from './devices.mjs';
import {lastKey, press, screenPoint, settle, swipe} from './input.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const phone = devices.find((device) => device.name === 'phone, upright');

// A gesture the reader must take as one key: waits until it has.
const turns = (gesture) => async (page) => {
  const before = await lastKey(page);
  await gesture(page);
  await page.waitForFunction((t) => zelvaInput.lastKeyAt > t, {timeout: 5000}, before);
};
// A gesture the reader must not get at all.
const nothing = (gesture) => async (page, what = 'the gesture') => {
  const before = await state(page);
  const key = await lastKey(page);
  await gesture(page);
  await settle(page);
  assert.equal(await lastKey(page), key, `${what}: no key for the reader`);
  assert.equal((await state(page)).frames, before.frames, `${what}: nothing drawn`);
};

const across = async (page, from, to, y = 0.5) => swipe(page, await screenPoint(page, from, y), await screenPoint(page, to, y));
const tap = async (page, fx, fy = 0.5) => {
  const at = await screenPoint(page, fx, fy);
  await page.touchscreen.tap(at.x, at.y);
};

test('swipes and taps turn the pages; long presses, vertical swipes and short slides do not', async () => {
  for (const device of [phone, devices.find((d) => d.name === 'phone, sideways')]) {
    const steps = [
      ['a tap on the right of the title opens the page', turns((page) => tap(page, 0.8))],
      ['a swipe left turns forward', turns((page) => across(page, 0.8, 0.2))],
      ['a swipe left again', turns((page) => across(page, 0.9, 0.4))],
      ['a swipe right turns back', turns((page) => across(page, 0.2, 0.8))],
      ['a tap on the right two thirds is Enter', turns((page) => tap(page, 0.4, 0.3))],
      ['a tap on the left third is Esc', turns((page) => tap(page, 0.3, 0.8))],
      ['a long press', nothing(async (page) => press(page, await screenPoint(page, 0.6, 0.5), 800))],
      ['a vertical swipe', nothing(async (page) => swipe(page, await screenPoint(page, 0.5, 0.8), await screenPoint(page, 0.55, 0.1)))],
      ['a slide too short to be a swipe', nothing((page) => across(page, 0.5, 0.56))],
    ];
    const keys = ['Enter', 'Enter', 'Enter', 'Escape', 'Enter', 'Escape'];
    const manifest = reference(keys);
    const page = await openOn(browser, fileUrl(), device);
    let point = 0;
    for (const [what, step] of steps) {
      await idle(page);
      await step(page, `${device.name}: ${what}`);
      await idle(page);
      if (point < keys.length) ++point;
      assertShows(await state(page), manifest.checkpoints[point], manifest, `${device.name}: ${what}`);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test('the mouse selects the screen\'s text and turns no page', async () => {
  const page = await openOn(browser, fileUrl() + '#7', devices.find((d) => d.name === 'desktop'));
  await idle(page);
  await page.keyboard.press('x');
  await idle(page);
  const from = await screenPoint(page, 0.02, 0.34);
  const to = await screenPoint(page, 0.5, 0.42);
  const drag = nothing(async () => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, {steps: 8});
    await page.mouse.up();
  });
  await drag(page);
  assert.ok((await page.evaluate(() => getSelection().toString())).trim().length > 10, 'the drag selected text');
  await nothing(async () => page.mouse.click(to.x, to.y))(page);
  await nothing(async () => page.mouse.click(from.x, from.y))(page);
  await page.close();
});

test('a pinch magnifies the screen without laying it out again; zoomed in, a swipe pans, and a tap still turns', async () => {
  const page = await openOn(browser, fileUrl(), phone);
  await idle(page);
  await turns((page) => tap(page, 0.8))(page);  // page 1
  await idle(page);
  const box = () => page.$eval('#screen', (element) => element.getBoundingClientRect().toJSON());
  const laidOut = await box();
  const pinch = async (scaleFactor, x = 195, y = laidOut.top + laidOut.height / 2) => {
    const client = await page.createCDPSession();
    await client.send('Input.synthesizePinchGesture', {x, y, scaleFactor});
    await client.detach();
    await settle(page);
  };
  await pinch(2.5);
  assert.ok((await page.evaluate(() => visualViewport.scale)) > 2, 'zoomed in');
  assert.deepEqual(await box(), laidOut, 'the layout is as it was: the pinch only magnifies');
  // Chromium's emulated touches land at their point plus the zoomed view's
  // offset, unscaled: aim them at points of the page.
  const at = (x, y) => page.evaluate((x, y) => ({x: x - visualViewport.offsetLeft, y: y - visualViewport.offsetTop}), x, y);
  const middle = laidOut.top + laidOut.height / 2;
  const offset = () => page.evaluate(() => visualViewport.offsetLeft);
  const before = await offset();
  await nothing(async () => swipe(page, await at(300, middle), await at(150, middle)))(page, 'a swipe while zoomed in');
  assert.ok((await offset()) > before, 'the swipe panned the zoomed view');
  await turns(async () => {
    const point = await at(300, middle);
    await page.touchscreen.tap(point.x, point.y);
  })(page);
  await idle(page);
  assert.equal((await state(page)).address, '#2', 'a tap while zoomed in');
  await pinch(0.2, 20, 20);
  assert.ok((await page.evaluate(() => visualViewport.scale)) < 1.01, 'zoomed out');
  await turns(() => across(page, 0.85, 0.15))(page);
  await idle(page);
  assert.equal((await state(page)).address, '#3', 'a swipe once zoomed out');
  assert.deepEqual(page.problems, []);
  await page.close();
});
