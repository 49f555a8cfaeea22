// The closing and the page's accessibility: after the back-quote the page
// buttons go, "Leer otra vez" reads the issue again from the title, and the
// address names no page; axe-core finds no serious violation on the title,
// a page or the closing; the page asks its server for nothing but itself
// (its icon is inside it), describes itself, and labels nothing that has
// no role.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {assertShows, fileUrl, idle, launch, open, reference, serveSite, state, type} from './browser.mjs';
import {axeViolations, described} from './axe.mjs';
import {devices, measure, openOn} from './devices.mjs';
import {sendKey} from './input.mjs';

let browser;
let site;
before(async () => {
  browser = await launch();
  site = await serveSite();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

test('the closing offers to read again, from the title, and names no page', async () => {
  const manifest = reference(['x', 'Enter', '`', 'x']);
  for (const [how, press] of [
    ['clicked', (page) => page.click('#again')],
    ['from the keyboard', async (page) => {
      await page.focus('#again');
      await sendKey(page, {key: 'Enter', code: 'Enter', text: '\r'});
    }],
  ]) {
    const page = await open(browser, fileUrl() + '#7');
    await idle(page);
    for (const key of ['x', 'Enter', '`']) {
      await type(page, key);
      await idle(page);
    }
    assertShows(await state(page), manifest.checkpoints[3], manifest, 'the closing picture', '#7');
    assert.equal(await page.evaluate(() => location.href.includes('#')), false, 'the address names no page');
    const layout = await measure(page);
    assert.deepEqual(layout.buttons.map((button) => button.text), ['4:3 monitor', 'Leer otra vez', 'Texto entero', 'Pantalla completa'],
                     'the page buttons are gone');
    const again = layout.buttons[1].box;
    assert.ok(again.width >= 44 && again.height >= 44 && again.bottom <= layout.window.height, `Leer otra vez: ${JSON.stringify(again)}`);
    await Promise.all([page.waitForNavigation(), press(page)]);
    await idle(page);
    const title = await state(page);
    assert.equal(title.ended, false, `${how}: the reader runs again`);
    assert.equal(title.hash, manifest.checkpoints[0].hash, `${how}: the title`);
    assert.equal(await page.$eval('#again', (button) => button.hidden), true);
    await type(page, 'x');
    await idle(page);
    // The address named no page, so the title leads to page 1 (not 7).
    assertShows(await state(page), manifest.checkpoints[1], manifest, `${how}: page 1`);
    await page.close();
  }
});

test('axe-core finds no serious violation on the title, a page or the closing', async () => {
  for (const device of devices.filter((d) => ['phone, upright', 'desktop'].includes(d.name))) {
    const page = await openOn(browser, fileUrl() + '#7', device);
    for (const [where, key] of [['the title', 'x'], ['page 7', '`'], ['the closing', null]]) {
      await idle(page);
      const violations = await axeViolations(page);
      assert.deepEqual(violations, [], `${device.name}, ${where}:\n${described(violations)}`);
      if (key) await type(page, key);
    }
    // The 4:3 button pressed, too.
    await page.click('#aspect');
    const pressed = await axeViolations(page);
    assert.deepEqual(pressed, [], `${device.name}, 4:3 pressed:\n${described(pressed)}`);
    await page.close();
  }
});

test('served, the page asks for nothing but itself, describes itself in Spanish, and labels only what has a role', async () => {
  const page = await open(browser, site.url);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  await new Promise((done) => setTimeout(done, 300));
  assert.deepEqual(site.asked, ['/'], 'no favicon.ico or anything else asked for');
  const head = await page.evaluate(() => ({
    icon: document.querySelector('link[rel="icon"]')?.href ?? '',
    description: document.querySelector('meta[name="description"]')?.content ?? '',
    language: document.documentElement.lang,
    // A label means something only on an element with a role: a control, or a role given.
    meaningless: [...document.querySelectorAll('[aria-label]')]
      .filter((element) => !element.hasAttribute('role') && !element.matches('button, a[href], input, select, textarea'))
      .map((element) => element.outerHTML.slice(0, 80)),
  }));
  assert.deepEqual(head.meaningless, []);
  assert.match(head.icon, /^data:image\/svg\+xml,/);
  assert.equal(head.language, 'es');
  assert.match(head.description, /revista/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the text button brings the issue\'s text into view with the focus on its heading, and axe-core finds nothing there at any impact', async () => {
  for (const device of devices.filter((d) => ['phone, upright', 'desktop'].includes(d.name))) {
    const page = await openOn(browser, fileUrl(), device);
    await idle(page);
    await page.waitForFunction(() => document.getElementById('issue-text-title'));
    await page.click('#to-text');
    const shown = await page.evaluate(() => {
      const heading = document.getElementById('issue-text-title');
      const box = heading.getBoundingClientRect();
      return {focused: document.activeElement === heading, top: box.top, bottom: box.bottom, high: innerHeight};
    });
    assert.ok(shown.focused, `${device.name}: the focus is not on the text's heading`);
    assert.ok(shown.top > -1 && shown.bottom <= shown.high, `${device.name}: the heading is not in view: ${JSON.stringify(shown)}`);
    // Every impact, on the text: minor and moderate findings included.
    const violations = await axeViolations(page, {impacts: ['minor', 'moderate', 'serious', 'critical']});
    assert.deepEqual(violations, [], `${device.name}, the issue's text:\n${described(violations)}`);
    await page.close();
  }
});
