// Keys follow the eye: the reader takes its keys only while its screen is in
// view and the focus is not in the text or on a control the reader went
// to; with the text in view Space, Enter and the scrolling keys are the
// browser's, and coming back to the screen (Home, a scroll, "Volver a la
// pantalla") gives them back at once. The focus is on the screen from the
// start and through the turns, never falls to the body at the closing, and
// a control a screen reader put the focus on presses nothing.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {fileUrl, idle, launch, open, state, type} from './browser.mjs';
import {lastKey, sendKey, settle, tabTo} from './input.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const kEnter = {key: 'Enter', code: 'Enter', text: '\r'};
const kSpace = {key: ' ', code: 'Space', text: ' '};

async function onPage(address = '') {
  const page = await open(browser, fileUrl() + address);
  await idle(page);
  await page.waitForFunction(() => !document.getElementById('issue-text').hidden, {timeout: 10000});
  await type(page, 'x');
  await idle(page);
  return page;
}
const send = async (page, key) => {
  await sendKey(page, key);
  await settle(page);
  await idle(page);
};
const where = (page) => page.evaluate(() => ({scroll: scrollY, focused: document.activeElement.id || document.activeElement.tagName}));

test('with the text in view Space scrolls and Enter turns no page; Home, a scroll or "Volver a la pantalla" give the keys back', async () => {
  const page = await onPage();
  assert.equal((await where(page)).focused, 'screen', 'the screen has the focus');
  // A wheel's scroll to the text, the focus left on the screen.
  await page.mouse.move(800, 500);
  await page.mouse.wheel({deltaY: 3000});
  await page.waitForFunction(() => scrollY > 2000);
  const reader = await lastKey(page);
  for (const [what, steps] of [['on the screen', []], ['after a click in the text', [async () => {
    const box = await page.$eval('#issue-text-5 p', (line) => line.getBoundingClientRect().toJSON());
    await page.mouse.click(box.left + 20, box.top + 5);
  }]]]) {
    for (const step of steps) await step();
    const before = await where(page);
    await send(page, kSpace);
    const after = await where(page);
    assert.ok(after.scroll > before.scroll, `${what}: Space scrolls (${before.scroll} to ${after.scroll})`);
    await send(page, kEnter);
    await send(page, {key: 'Escape', code: 'Escape'});
    assert.equal(await lastKey(page), reader, `${what}: the reader got no key`);
    assert.equal((await state(page)).address, '#1', `${what}: no page turned`);
  }
  assert.equal((await where(page)).focused, 'BODY', 'a click in the text takes the focus off the screen');

  // Home scrolls back to the screen (smoothly), and the next Enter turns the page.
  await send(page, {key: 'Home', code: 'Home'});
  await page.waitForFunction(() => scrollY === 0, {timeout: 3000});
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#2', 'after Home, Enter turns');
  assert.equal((await where(page)).focused, 'screen', 'the focus back on the screen');

  // Scrolled away and back by the wheel.
  await page.mouse.wheel({deltaY: 3000});
  await page.waitForFunction(() => scrollY > 2000);
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#2', 'the text in view: Enter turns no page');
  await page.mouse.wheel({deltaY: -10000});
  await page.waitForFunction(() => scrollY === 0);
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#3', 'scrolled back: Enter turns');

  // "Volver a la pantalla" at a section.
  const back = await page.$('#issue-text-9 .to-screen a');
  await back.scrollIntoView();
  await back.click();
  await settle(page);
  assert.deepEqual(await where(page), {scroll: 0, focused: 'screen'}, 'back at the screen, with the focus');
  await send(page, {key: 'Escape', code: 'Escape'});
  assert.equal((await state(page)).address, '#2', 'Esc turns back at once');

  // The text button's heading has the focus; Home, and the keys are the reader's again.
  await page.click('#to-text');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Página 2');
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#2', 'at the text, Enter turns no page');
  await send(page, {key: 'Home', code: 'Home'});
  await page.waitForFunction(() => scrollY === 0, {timeout: 3000});
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#3', 'after the text button and Home, Enter turns');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the focus stays on the screen through the turns, a pressed button keeps its own, and the closing moves it to "Leer otra vez"', async () => {
  const page = await open(browser, fileUrl());
  await idle(page);
  assert.equal((await where(page)).focused, 'screen', 'on the screen when the page opens');
  for (const key of ['x', 'Enter', 'Escape']) {
    await type(page, key);
    await idle(page);
    assert.equal((await where(page)).focused, 'screen', `after ${key}`);
  }
  await page.click('button[data-key="Enter"]');
  await idle(page);
  assert.equal((await where(page)).focused, 'screen', 'a click on EntEr leaves the focus on the screen');
  await tabTo(page, 'button[data-key="Escape"]');
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#1');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Escape', 'a button pressed keeps its focus');

  await tabTo(page, 'button[data-key="`"]');
  await send(page, kEnter);
  assert.equal((await state(page)).ended, true, 'the closing');
  const closing = await page.evaluate(() => ({focused: document.activeElement.id, announced: document.activeElement.textContent}));
  assert.equal(closing.focused, 'again', 'the focus goes to "Leer otra vez"');
  // Closed from the screen, the focus stays there.
  const other = await onPage();
  await type(other, '`');
  await idle(other);
  assert.equal((await where(other)).focused, 'screen');
  await other.close();
  await page.close();
});

test('a control a screen reader put the focus on presses nothing: Enter and Esc are the reader\'s, and the focus goes back to the screen', async () => {
  const page = await onPage();
  const steps = await page.evaluate(() => history.length);
  // As a screen reader's browse mode does: the focus moved there by no key of the page.
  // A modifier alone (Shift+H, a screen reader's previous heading) leaves the focus where it went.
  await page.evaluate(() => document.querySelector('#issue-text a[href="#40"]').focus());
  const at = await where(page);
  await send(page, {key: 'Shift', code: 'ShiftLeft'});
  assert.deepEqual(await where(page), at, 'Shift alone');
  for (const [control, key, address] of [
    ['button[data-key="`"]', kEnter, '#2'],
    ['#to-text', kEnter, '#3'],
    ['#issue-text a[href="#40"]', kEnter, '#4'],
    ['#issue-text a[href="#40"]', {key: 'Escape', code: 'Escape'}, '#3'],
    ['#aspect', kSpace, '#3'],  // Space on a page is no key, and 4:3 stays as it was
  ]) {
    await page.evaluate((selector) => document.querySelector(selector).focus(), control);
    await send(page, key);
    const shown = await state(page);
    assert.equal(shown.ended, false, `${key.key} on ${control}: no closing`);
    assert.equal(shown.address, address, `${key.key} on ${control}`);
    assert.deepEqual(await where(page), {scroll: 0, focused: 'screen'}, `${key.key} on ${control}: the screen in view, with the focus`);
    assert.equal(await page.evaluate(() => history.length), steps, `${key.key} on ${control}: no link followed`);
  }
  assert.equal(await page.$eval('#aspect', (button) => button.getAttribute('aria-pressed')), 'false');
  await page.close();
});
