// Keys, touches and the mouse as the browser sends them, over the DevTools
// protocol, for tests that check who takes them: the reader, a focused
// button or the browser. Unlike browser.mjs's press(), nothing here waits
// for the reader to have a key, since often it must not get one.

// Shift 8, Ctrl 2, Alt 1, Meta 4: the protocol's modifier bits.
const kModifiers = {Alt: 1, Control: 2, Meta: 4, Shift: 8};

// The virtual key codes the browser acts on for keys that are no character.
const kKeyCodes = {Home: 36, End: 35, PageUp: 33, PageDown: 34, ArrowUp: 38, ArrowDown: 40, Enter: 13, Escape: 27, Tab: 9};

export async function sendKey(page, {key, code = key, text, modifiers = [], repeats = 0, keyUp = true, commands}) {
  const client = await page.createCDPSession();
  const bits = modifiers.reduce((sum, name) => sum | kModifiers[name], 0);
  const down = {type: text ? 'keyDown' : 'rawKeyDown', key, code, text, modifiers: bits,
                windowsVirtualKeyCode: key.length === 1 ? key.toUpperCase().charCodeAt(0) : kKeyCodes[key], commands};
  await client.send('Input.dispatchKeyEvent', down);
  for (let i = 0; i < repeats; ++i) await client.send('Input.dispatchKeyEvent', {...down, autoRepeat: true, commands: undefined});
  if (keyUp) await client.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, modifiers: bits});
  await client.detach();
}

// Every keydown from now on, as it left the page's handlers: prevented or not.
export async function watchKeys(page) {
  await page.evaluate(() => {
    window.seenKeys = [];
    addEventListener('keydown', (event) => seenKeys.push({key: event.key, repeat: event.repeat, prevented: event.defaultPrevented}));
  });
  return () => page.evaluate(() => seenKeys.splice(0));
}

// Until the page has drawn twice: whatever an event set going has run.
export const settle = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 30)))));

// The reader's keys so far: the time of the last one the page gave it.
export const lastKey = (page) => page.evaluate(() => zelvaInput.lastKeyAt);

// One finger from `from` to `to` (CSS px in the window) over `ms`.
export async function swipe(page, from, to, {ms = 150, steps = 6} = {}) {
  const client = await page.createCDPSession();
  await client.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: from.x, y: from.y}]});
  for (let i = 1; i <= steps; ++i) {
    await new Promise((done) => setTimeout(done, ms / steps));
    const x = from.x + ((to.x - from.x) * i) / steps;
    const y = from.y + ((to.y - from.y) * i) / steps;
    await client.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{x, y}]});
  }
  await client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await client.detach();
}

// A finger held still at `at` for `ms`.
export const press = (page, at, ms) => swipe(page, at, at, {ms, steps: 4});

// The screen's box, and a point in it as fractions of its width and height.
export async function screenPoint(page, fx, fy) {
  const box = await page.$eval('#screen', (element) => element.getBoundingClientRect().toJSON());
  return {x: box.left + box.width * fx, y: box.top + box.height * fy};
}

// The focus moved to `selector` as a keyboard user moves it: from the
// focusable element after it, by Shift+Tab (a focus the page's own script
// or a screen reader made would not count as the reader's choice).
export async function tabTo(page, selector) {
  await page.evaluate((selector) => {
    const target = document.querySelector(selector);
    const focusable = [...document.querySelectorAll('a[href], button, [tabindex="0"]')]
      .filter((element) => !element.closest('[hidden]') && element.getClientRects().length > 0);
    const next = focusable[focusable.indexOf(target) + 1];
    next.focus();
  }, selector);
  await sendKey(page, {key: 'Tab', code: 'Tab', modifiers: ['Shift']});
  const focused = await page.evaluate((selector) => document.activeElement === document.querySelector(selector), selector);
  if (!focused) throw new Error(`Shift+Tab did not reach ${selector}`);
}
