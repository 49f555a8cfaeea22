// Who takes a key: a focused button takes its own Enter and Space; the
// browser keeps Tab, its shortcuts, the function keys and the keys that
// scroll, on the title as on a page; the reader gets the rest, a held
// key's repeats dropped.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {assertShows, fileUrl, idle, launch, open, reference, state, type} from './browser.mjs';
import {lastKey, sendKey, settle, tabTo, watchKeys} from './input.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const kEnter = {key: 'Enter', code: 'Enter', text: '\r'};
const kSpace = {key: ' ', code: 'Space', text: ' '};

// Sends a key and waits until whatever it set going is over.
async function send(page, key) {
  await sendKey(page, key);
  await settle(page);
  await idle(page);
}

test('a focused button takes its own Enter and Space, and 4:3 toggles', async () => {
  // What the buttons press, as keys typed: three pages on, two back, two on.
  const keys = ['x', 'Enter', 'Enter', 'Escape', 'Escape', 'Enter', 'Enter'];
  const manifest = reference(keys);
  const page = await open(browser, fileUrl());
  await idle(page);
  for (const key of keys.slice(0, 3)) {
    await type(page, key);
    await idle(page);
  }
  assert.equal((await state(page)).address, '#3');
  await tabTo(page, 'button[data-key="Escape"]');
  await send(page, kEnter);
  assert.equal((await state(page)).address, '#2', 'Enter on EsC goes back');
  await send(page, {...kSpace, repeats: 8});
  assert.equal((await state(page)).address, '#1', 'Space on EsC goes back, once however long it is held');
  await tabTo(page, 'button[data-key="Enter"]');
  await send(page, {...kEnter, repeats: 8});
  assert.equal((await state(page)).address, '#2', 'a held Enter on EntEr: one page');
  await send(page, kSpace);
  assertShows(await state(page), manifest.checkpoints.at(-1), manifest, 'Space on EntEr');

  // 4:3 from the keyboard: the screen grows taller, and the reader gets no key.
  const before = await lastKey(page);
  const height = () => page.$eval('#screen', (element) => element.getBoundingClientRect().height);
  const flat = await height();
  await tabTo(page, '#aspect');
  await send(page, kEnter);
  assert.equal(await page.$eval('#aspect', (b) => b.getAttribute('aria-pressed')), 'true');
  assert.ok((await height()) > flat, 'Enter on 4:3 makes the screen taller');
  await send(page, kSpace);
  assert.equal(await page.$eval('#aspect', (b) => b.getAttribute('aria-pressed')), 'false');
  assert.equal(await height(), flat, 'Space on 4:3 toggles it back');
  assert.equal(await lastKey(page), before, 'the reader got none of those keys');
  assertShows(await state(page), manifest.checkpoints.at(-1), manifest, 'after 4:3');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the browser keeps Tab, its shortcuts, the function keys and the keys that scroll, on the title and on a page', async () => {
  const browsers = [
    {key: 'Tab', code: 'Tab'},
    {key: 'Tab', code: 'Tab', modifiers: ['Shift']},
    {key: 'f', code: 'KeyF', modifiers: ['Control']},
    {key: 'c', code: 'KeyC', modifiers: ['Control']},
    {key: 'a', code: 'KeyA', modifiers: ['Control']},
    {key: 't', code: 'KeyT', modifiers: ['Control']},
    {key: '+', code: 'Equal', modifiers: ['Control', 'Shift']},
    {key: '-', code: 'Minus', modifiers: ['Control']},
    {key: '0', code: 'Digit0', modifiers: ['Control']},
    {key: 'f', code: 'KeyF', modifiers: ['Meta']},
    {key: 'c', code: 'KeyC', modifiers: ['Meta']},
    {key: 'ArrowLeft', code: 'ArrowLeft', modifiers: ['Alt']},
    {key: 'F5', code: 'F5'},
    {key: 'F11', code: 'F11'},
    {key: 'F12', code: 'F12'},
    {key: 'ArrowDown', code: 'ArrowDown'},
    {key: 'PageDown', code: 'PageDown'},
    {key: 'End', code: 'End'},
  ];
  const manifest = reference(['x']);
  const page = await open(browser, fileUrl());
  await idle(page);
  const seen = await watchKeys(page);
  for (const where of ['the title', 'page 1']) {
    const before = await state(page);
    const reader = await lastKey(page);
    for (const key of browsers) {
      await sendKey(page, key);
      const name = [...(key.modifiers ?? []), key.key].join('+');
      const [event] = await seen();
      assert.equal(event?.key, key.key, `${name} on ${where}: the page saw it`);
      assert.equal(event.prevented, false, `${name} on ${where}: the browser's`);
      // Tab moves the focus, not the reader.
      if (name === 'Tab') assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BUTTON', 'Tab reaches the buttons');
      await page.evaluate(() => document.activeElement.blur());
    }
    await settle(page);
    // Back to the screen once the keys that scroll have scrolled to the end
    // (smoothly): with the text in view the keys would be the browser's.
    await page.evaluate(() => new Promise((done) => {
      let last = -1;
      const still = () => {
        if (scrollY === last) {
          scrollTo({top: 0, behavior: 'instant'});
          done();
        } else {
          last = scrollY;
          setTimeout(still, 100);
        }
      };
      still();
    }));
    assert.equal(await lastKey(page), reader, `on ${where}: the reader got none of them`);
    const after = await state(page);
    assert.equal(after.frames, before.frames, `on ${where}: nothing drawn`);
    assert.equal(after.address, before.address);
    if (where === 'the title') {
      // Select all works on the title's text, and a key of the reader's still opens the page.
      // (A protocol key runs no editing command of its own: it is named.)
      await sendKey(page, {key: 'a', code: 'KeyA', modifiers: ['Control'], commands: ['selectAll']});
      await seen();
      assert.ok((await page.evaluate(() => getSelection().toString())).trim().length > 0, 'Ctrl+A selects the title\'s text');
      await page.evaluate(() => getSelection().removeAllRanges());
      await type(page, 'x');
      await idle(page);
      assertShows(await state(page), manifest.checkpoints[1], manifest, 'after x');
      await seen();
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a held key turns one page: its repeats are dropped, and scroll nothing', async () => {
  const keys = ['Enter', 'Enter', 'Escape'];
  const manifest = reference(keys);
  const page = await open(browser, fileUrl());
  await idle(page);
  const seen = await watchKeys(page);
  for (let i = 0; i < keys.length; ++i) {
    const key = {Enter: kEnter, Escape: {key: 'Escape', code: 'Escape'}}[keys[i]];
    await send(page, {...key, repeats: 20});
    assertShows(await state(page), manifest.checkpoints[i + 1], manifest, `${keys[i]} held, key ${i + 1}`);
    const events = await seen();
    assert.equal(events.length, 21);
    assert.ok(events.every((event) => event.prevented), `${keys[i]}'s repeats are the reader's, not the page's to scroll`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});
