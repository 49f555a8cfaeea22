// The screen and the text as one reading: on an upright phone the
// page's words stand under the screen and follow each turn; the page on the
// screen is marked in the text, and the text button lands on it; a page's
// link opens that page on the screen without reloading, Back returns to the
// link, and a link clicked with a modifier opens elsewhere and leaves this
// tab as it was.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {assertShows, fileUrl, idle, launch, reference, state, type} from './browser.mjs';
import {devices, openOn} from './devices.mjs';
import {lastKey, screenPoint, sendKey, settle, swipe, tabTo} from './input.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const phone = devices.find((device) => device.name === 'phone, upright');
const desktop = devices.find((device) => device.name === 'desktop');

async function openAt(device, address) {
  const page = await openOn(browser, fileUrl() + address, device);
  await idle(page);
  await page.waitForFunction(() => !document.getElementById('issue-text').hidden, {timeout: 10000});
  return page;
}
// The words under the screen, the marked section and the text's place, read together.
const reading = (page) => page.evaluate(() => {
  const words = document.getElementById('page-words');
  const box = words.getBoundingClientRect();
  const current = [...document.querySelectorAll('#issue-text section.current')];
  const marked = [...document.querySelectorAll('#issue-text [aria-current]')];
  const style = (element) => getComputedStyle(element);
  return {
    shown: !words.hidden && box.height > 0,
    top: box.top + scrollY,
    keysBottom: document.getElementById('keys').getBoundingClientRect().bottom + scrollY,
    fontSize: parseFloat(style(words.querySelector('p:not(.words-page)') ?? words).fontSize),
    text: words.innerText,
    current: current.map((section) => section.id),
    marked: marked.map((element) => [element.getAttribute('href'), element.getAttribute('aria-current')]),
    border: current[0] ? parseFloat(style(current[0]).borderLeftWidth) : 0,
    otherBorder: parseFloat(style(document.getElementById('issue-text-1')).borderLeftWidth),
    rowHeight: document.getElementById('screen').getBoundingClientRect().height / 25,
  };
});

test('on an upright phone the page\'s words stand under the screen and follow the swipes; the text button lands on its section', async () => {
  const page = await openAt(phone, '#6');
  const turn = async (gesture) => {
    const key = await lastKey(page);
    await gesture();
    await page.waitForFunction((t) => zelvaInput.lastKeyAt > t, {timeout: 5000}, key);
    await idle(page);
    await settle(page);
  };
  await turn(async () => {
    const at = await screenPoint(page, 0.8, 0.5);
    await page.touchscreen.tap(at.x, at.y);
  });
  let now = await reading(page);
  assert.ok(now.rowHeight < 12, `rows of ${now.rowHeight} px`);
  assert.ok(now.shown, 'the words are there');
  assert.match(now.text, /^Página 6\n/);
  // The swipe's words are written after the frame, not on its way.
  await page.evaluate(() => {
    window.wordsAt = [];
    new MutationObserver(() => wordsAt.push({at: performance.now(), frameAt: zelvaScreen.stats.lastFrameAt}))
      .observe(document.getElementById('page-words'), {childList: true});
  });
  await turn(async () => swipe(page, await screenPoint(page, 0.85, 0.5), await screenPoint(page, 0.15, 0.5)));
  now = await reading(page);
  assert.equal((await state(page)).address, '#7');
  assert.match(now.text, /^Página 7\n+ZARPAZO \(Reportaje\)\n+por Nebulo\n+A finales de enero/);
  assert.ok(now.fontSize >= 16, `the words at ${now.fontSize} px`);
  assert.ok(now.top >= now.keysBottom && now.top - now.keysBottom <= 24, `right under the buttons: ${now.top} after ${now.keysBottom}`);
  const [written] = await page.evaluate(() => wordsAt);
  assert.ok(written.at > written.frameAt, 'the words written after the frame');
  // On the screen and in the window's first screenful: no black above the screen.
  assert.equal(await page.$eval('#screen', (screen) => screen.getBoundingClientRect().top + scrollY), 0);
  assert.deepEqual(now.current, ['issue-text-7']);
  assert.deepEqual(now.marked, [['#7', 'page']]);
  assert.ok(now.border > now.otherBorder, 'the section marked visibly');

  // A tap while the swipe's fling runs only stops the fling (on a busy
  // machine that can be a while): a reader taps again. A tap's click comes
  // a moment after the finger lifts.
  for (let tries = 0; tries < 3; ++tries) {
    await new Promise((done) => setTimeout(done, 600));
    await page.tap('#to-text');
    const landed = await page.waitForFunction(() => document.activeElement.matches('#issue-text h3'), {timeout: 1500})
      .then(() => true, () => false);
    if (landed) break;
  }
  const landed = await page.evaluate(() => {
    const heading = document.querySelector('#issue-text-7 h3');
    const box = heading.getBoundingClientRect();
    return {focused: document.activeElement === heading, on: document.activeElement.outerHTML.slice(0, 60), top: box.top, bottom: box.bottom, high: innerHeight};
  });
  assert.ok(landed.focused, `the focus on page 7's heading: ${JSON.stringify(landed)}`);
  assert.ok(landed.top > -1 && landed.bottom <= landed.high, `page 7's heading in view: ${JSON.stringify(landed)}`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('on a desktop the words stay in the screen and the text keeps its cue; the page on the screen is marked all the same', async () => {
  const page = await openAt(desktop, '#7');
  await type(page, 'x');
  await idle(page);
  await settle(page);
  const now = await reading(page);
  assert.equal(now.shown, false, 'rows of a reading size: no words under the screen');
  assert.deepEqual(now.current, ['issue-text-7']);
  await type(page, 'Enter');
  await idle(page);
  await settle(page);
  assert.deepEqual((await reading(page)).marked, [['#8', 'page']], 'the mark follows the turn');
  await page.close();
});

// Opens the page on page 3 with the text scrolled to page 12's link.
async function atLink(device = desktop, number = '12') {
  const page = await openAt(device, '#3');
  await type(page, 'x');
  await idle(page);
  const link = await page.$(`#issue-text h3 a[href="#${number}"]`);
  await link.scrollIntoView();
  await page.evaluate(() => (window.notReloaded = true));
  return {page, link};
}
const here = (page) => page.evaluate(() => ({
  notReloaded: window.notReloaded === true, scroll: scrollY, address: location.hash, length: history.length,
  focused: document.activeElement?.id || document.activeElement?.getAttribute('href') || document.activeElement?.tagName,
}));

test('a page\'s link opens that page on the screen without reloading, Back returns to the link, and 4:3 stays', async () => {
  const manifest = reference(['x', ...Array(9).fill('Enter')], {address: '#3'});
  for (const how of ['click', 'Enter']) {
    const {page, link} = await atLink();
    await page.click('#aspect');
    // Command is no modifier on Linux, for the browser as for the page: a plain click.
    if (how === 'click') await page.keyboard.down('Meta');
    await link.scrollIntoView();
    const before = await here(page);
    // Where the text stood when the link was taken (Shift+Tab may scroll it).
    await page.evaluate(() => addEventListener('click', () => (window.scrollAtLink = scrollY), {capture: true, once: true}));
    if (how === 'click') {
      await link.click();
      await page.keyboard.up('Meta');
    } else {
      await tabTo(page, '#issue-text h3 a[href="#12"]');
      await sendKey(page, {key: 'Enter', code: 'Enter', text: '\r'});
    }
    await idle(page);
    await settle(page);
    const opened = await here(page);
    assert.equal(opened.notReloaded, true, `${how}: no reload`);
    assert.equal(opened.scroll, 0, `${how}: the screen in view`);
    assert.equal(opened.focused, 'screen', `${how}: the focus on the screen`);
    assert.equal(opened.length, before.length + 1, `${how}: one step in the history`);
    assertShows(await state(page), manifest.checkpoints.at(-1), manifest, `${how}: page 12`, '#3');
    assert.equal(await page.$eval('#aspect', (button) => button.getAttribute('aria-pressed')), 'true', `${how}: 4:3 stays`);
    // The keys are the reader's again at once.
    await type(page, 'Enter');
    await idle(page);
    assert.equal((await state(page)).address, '#13', `${how}: Enter turns on`);

    await page.evaluate(() => new Promise((done) => {
      addEventListener('popstate', () => setTimeout(done, 50), {once: true});
      history.back();
    }));
    await settle(page);
    const back = await here(page);
    const linkScroll = await page.evaluate(() => window.scrollAtLink);
    assert.equal(back.notReloaded, true, `${how}, Back: no reload`);
    assert.ok(linkScroll > 1000 && Math.abs(back.scroll - linkScroll) <= 1, `${how}, Back: the text where the link was (${back.scroll}, was ${linkScroll})`);
    assert.equal(back.focused, '#12', `${how}, Back: the focus on the link`);
    assert.equal(back.address, '#13', `${how}, Back: the address names the page on the screen`);
    assert.match((await state(page)).rows[2], /Pag\[13/, `${how}, Back: the screen keeps its page`);
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test('a link clicked with Ctrl, Shift or the middle button leaves this tab as it was', async () => {
  for (const [how, click, opensTab] of [
    ['Ctrl', {modifiers: ['Control']}, true],
    ['Shift', {modifiers: ['Shift']}, true],
    ['middle button', {button: 'middle'}, true],
  ]) {
    const {page, link} = await atLink();
    const before = await here(page);
    const shown = await state(page);
    const opened = opensTab ? browser.waitForTarget((target) => target.url().endsWith('#12'), {timeout: 5000}) : null;
    for (const key of click.modifiers ?? []) await page.keyboard.down(key);
    await link.click({button: click.button ?? 'left'});
    for (const key of click.modifiers ?? []) await page.keyboard.up(key);
    const other = opened && (await opened);
    await settle(page);
    const after = await here(page);
    assert.deepEqual({...after, length: 0}, {...before, length: 0, focused: after.focused}, `${how}: this tab as it was`);
    assert.equal(after.focused, '#12', `${how}: the focus stays on the link`);
    const now = await state(page);
    assert.equal(now.frames, shown.frames, `${how}: nothing drawn here`);
    assert.equal(now.address, '#3');
    if (other) {
      assert.ok(other.url().endsWith('#12'), `${how}: opened elsewhere`);
      await (await other.page())?.close();
    }
    await page.close();
  }
});

test('after the closing a page\'s link opens the page afresh on that page, 4:3 kept', async () => {
  const page = await openAt(desktop, '');
  await type(page, 'x');
  await idle(page);
  await type(page, '`');
  await idle(page);
  await page.click('#aspect');
  const link = await page.$('#issue-text h3 a[href="#5"]');
  await link.scrollIntoView();
  await Promise.all([page.waitForNavigation(), link.click()]);
  await idle(page);
  const shown = await state(page);
  assert.equal(shown.ended, false);
  assert.equal(shown.address, '#5');
  assert.match(shown.rows[2], /Pag\[5/);
  assert.equal(await page.$eval('#aspect', (button) => button.getAttribute('aria-pressed')), 'true');
  await page.close();
});
