// The page under other conditions, by Chromium's emulation: forced colours
// (a high-contrast theme) leave the screen as the picture and draw the
// buttons in the system's colours; asked for less motion the closing's
// cursor stays lit, with no timer; printed, the text alone, no
// heading left at the foot of a sheet; and full screen, with the page
// saying how to leave it.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';

import {assertShows, delivered, fileUrl, idle, launch, open, reference, state, type} from './browser.mjs';
import {measure} from './devices.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const painted = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

async function pageSeven(options = {}) {
  const page = await open(browser, fileUrl() + '#7', options);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  return page;
}

// The screen as shown, in a screenshot clipped to it.
const screenShot = async (page) => {
  await painted(page);
  const box = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
  return Buffer.from(await page.screenshot({clip: {x: box.x, y: box.y, width: box.width, height: box.height}})).toString('base64');
};

test('forced colours leave the screen as the picture it is and draw the buttons in the system\'s colours', async () => {
  const page = await pageSeven();
  const plain = await screenShot(page);
  // Named to the DevTools protocol itself: puppeteer-core knows no such feature.
  const client = await page.createCDPSession();
  await client.send('Emulation.setEmulatedMedia', {features: [{name: 'forced-colors', value: 'active'}]});
  const colours = await page.evaluate(() => {
    // The system's colours as this engine gives them, and proof that the
    // theme is forced: transparent text elsewhere is given a colour.
    const probe = document.createElement('div');
    probe.style.cssText = 'color: transparent';
    document.body.append(probe);
    const forcedText = getComputedStyle(probe).color;
    probe.style.cssText = 'forced-color-adjust: none; color: ButtonText; background: ButtonFace';
    const system = {text: getComputedStyle(probe).color, face: getComputedStyle(probe).backgroundColor};
    probe.remove();
    const buttons = [...document.querySelectorAll('#keys button')].filter((b) => !b.hidden).map((button) => ({
      name: button.textContent.trim(), color: getComputedStyle(button).color, background: getComputedStyle(button).backgroundColor,
      pressed: button.getAttribute('aria-pressed') === 'true',
    }));
    return {forcedText, system, rows: getComputedStyle(document.getElementById('rows')).color, buttons};
  });
  assert.notEqual(colours.forcedText, 'rgba(0, 0, 0, 0)', 'the theme is forced');
  assert.equal(colours.rows, 'rgba(0, 0, 0, 0)', 'the row layer stays transparent over the picture');
  assert.equal(await screenShot(page), plain, 'the screen as without forced colours');
  for (const button of colours.buttons.filter((b) => !b.pressed)) {
    assert.deepEqual([button.color, button.background], [colours.system.text, colours.system.face], `${button.name}: the system's button colours`);
  }
  await page.close();
});

test('asked for less motion the closing\'s cursor stays lit, with no timer, and stops lit when asked while it blinks', async () => {
  const manifest = reference(['x', '`']);
  const closing = manifest.checkpoints[2];
  const page = await open(browser, fileUrl());
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await idle(page);
  for (const key of ['x', '`']) {
    await type(page, key);
    await idle(page);
  }
  await new Promise((done) => setTimeout(done, 1000));
  let shown = await state(page);
  assert.equal(shown.blinkTicks, 0, 'no blink in a second');
  assert.equal(shown.hash, closing.hash, 'the cursor lit');
  // Blinking again when the wish goes, and lit again when it comes back.
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'no-preference'}]);
  await page.waitForFunction(() => zelvaScreen.stats.blinkTicks >= 3, {timeout: 5000});
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.waitForFunction(() => zelvaScreen.stats.blinkTicks % 4 === 0, {timeout: 5000});
  const stopped = (await state(page)).blinkTicks;
  await new Promise((done) => setTimeout(done, 700));
  shown = await state(page);
  assert.equal(shown.blinkTicks, stopped, 'no tick after the wish');
  assert.equal(shown.blinkTicks % 4, 0, 'stopped in the shown phase');
  assert.equal(shown.hash, closing.hash, 'the cursor lit');
  await page.close();
});

const havePdfText = (() => {
  try {
    execFileSync('pdftotext', ['-v'], {stdio: 'ignore'});
    return true;
  } catch {
    return false;
  }
})();

test('printed, the page is the issue\'s text alone, and no heading ends a sheet', {skip: !havePdfText && 'needs pdftotext (poppler-utils)'}, async () => {
  const page = await pageSeven();
  await page.waitForFunction(() => document.querySelectorAll('#issue-text h3').length > 50, {timeout: 5000});
  await page.emulateMediaType('print');
  const shown = await page.evaluate(() => ({
    stage: getComputedStyle(document.getElementById('stage')).display,
    keys: getComputedStyle(document.getElementById('keys')).display,
    textTop: document.getElementById('issue-text').getBoundingClientRect().top + scrollY,
    headings: [...document.querySelectorAll('#issue-text h2, #issue-text h3')].map((heading) => heading.textContent.trim()),
  }));
  assert.deepEqual([shown.stage, shown.keys], ['none', 'none'], 'no screen, no buttons');
  assert.ok(shown.textTop < 100, `the text from the top (${shown.textTop} px)`);
  const dir = mkdtempSync(join(tmpdir(), 'zelva-print-'));
  try {
    writeFileSync(join(dir, 'page.pdf'), await page.pdf({format: 'A4'}));
    execFileSync('pdftotext', ['-layout', join(dir, 'page.pdf'), join(dir, 'page.txt')]);
    const sheets = readFileSync(join(dir, 'page.txt'), 'utf8').split('\f').filter((sheet) => sheet.trim());
    assert.ok(sheets.length >= 2, `${sheets.length} sheets`);
    assert.match(sheets[0].trim().split('\n')[0], /Texto del número/, 'the first sheet starts with the text');
    for (const [i, sheet] of sheets.slice(0, -1).entries()) {
      const last = sheet.trim().split('\n').at(-1).trim();
      assert.ok(!shown.headings.includes(last), `sheet ${i + 1} ends with the heading "${last}"`);
    }
    const all = sheets.join('\n');
    for (const heading of ['Página 1', 'Página 7', 'Página final']) assert.ok(all.includes(heading), `${heading} printed`);
    assert.ok(!/EntEr|EsC anterior|Texto entero|Leer otra vez/.test(all), 'no button printed');
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
  await page.close();
});

test('full screen: the button goes in and out, Esc stays the reader\'s where the page may keep it, and the page says how to leave', async () => {
  const manifest = reference(['x', 'Escape'], {address: '#7'});
  const page = await pageSeven({width: 1366, height: 657});
  assert.equal(await page.$eval('#full', (button) => button.hidden), false, 'the button, where the browser has full screen');
  await page.click('#full');
  await page.waitForFunction(() => !!document.fullscreenElement && !document.getElementById('leave').hidden, {timeout: 5000});
  const inFull = await page.evaluate(() => ({
    pressed: document.getElementById('full').getAttribute('aria-pressed'),
    hint: document.getElementById('leave').textContent,
    kept: zelvaScreen.stats.escapeKept,
  }));
  assert.equal(inFull.pressed, 'true');
  const layout = await measure(page);
  const hint = await page.$eval('#leave', (line) => line.getBoundingClientRect().toJSON());
  assert.ok(hint.top >= 0 && hint.bottom <= layout.window.height && hint.height > 0, `the hint in view: ${JSON.stringify(hint)}`);
  for (const button of layout.buttons) assert.ok(button.box.bottom <= layout.window.height, `${button.text} in view in full screen`);
  if (inFull.kept) {
    assert.match(inFull.hint, /mantén pulsada Esc/, 'says to hold Esc');
    await delivered(page, () => page.keyboard.press('Escape'));
    await idle(page);
    assertShows(await state(page), manifest.checkpoints[2], manifest, 'Esc in full screen', '#7');
    assert.equal(await page.evaluate(() => !!document.fullscreenElement), true, 'still in full screen');
  } else {
    assert.match(inFull.hint, /Esc sale/, 'says Esc leaves');
  }
  await page.click('#full');
  await page.waitForFunction(() => !document.fullscreenElement && document.getElementById('leave').hidden, {timeout: 5000});
  assert.equal(await page.$eval('#full', (button) => button.getAttribute('aria-pressed')), 'false');
  await page.close();
});
