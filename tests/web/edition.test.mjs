// The English edition's page (zelva03-en.html): the same reader over the
// English pages, in English words (its language, the title's label, the
// announcements, the text), and each edition's page offering the
// other at the page being read.

import assert from 'node:assert/strict';
import {dirname, join} from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {idle, launch, open, pagePath, type} from './browser.mjs';

const englishUrl = pathToFileURL(join(dirname(pagePath), 'zelva03-en.html')).href;
const spanishUrl = pathToFileURL(pagePath).href;
// Box drawing, blocks and shades, the small square, the marks set around words.
const kArt = /[\u2500-\u259f\u25a0\u2219\u00b7\u2261]/u;

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const rowsText = (page) => page.$$eval('#rows div', (rows) => rows.map((row) => row.textContent).join('\n'));
const textIn = (page) =>
  page.waitForFunction(() => !document.getElementById('issue-text').hidden, {timeout: 10000});
// Every announcement from now on, in order.
const listen = (page) => page.evaluate(() => {
  window.heard = [];
  new MutationObserver(() => {
    const text = document.getElementById('speech').textContent;
    if (text) heard.push(text);
  }).observe(document.getElementById('speech'), {childList: true, subtree: true, characterData: true});
});

test('the English edition reads in English: its language, its title, page 7 announced as "Page 7", its text', async () => {
  const page = await open(browser, englishUrl);
  await idle(page);
  await textIn(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.match(await page.$eval('#rows', (rows) => rows.getAttribute('aria-label')), /^Cover of ZelvaBrim 03.*Any key starts the reading\.$/);
  const text = await page.evaluate(() => ({
    title: document.getElementById('issue-text-title').textContent,
    headings: [...document.querySelectorAll('#issue-text h3')].map((heading) => heading.textContent),
    buttons: [...document.querySelectorAll('#keys button:not([hidden])')].map((button) => button.getAttribute('aria-label') ?? button.textContent),
    description: document.querySelector('meta[name=description]').content,
  }));
  assert.equal(text.title, 'Text of the issue');
  assert.equal(text.headings.length, 55);
  assert.equal(text.headings[6], 'Page 7');
  assert.equal(text.headings[54], 'Final page');
  assert.deepEqual(text.buttons.slice(0, 5), ['Next page', 'Previous page', 'Leave', '4:3 monitor', 'Text of the issue']);
  assert.match(text.description, /English edition/);

  await type(page, 'x');
  await idle(page);
  await listen(page);
  for (let turn = 1; turn < 7; ++turn) {
    await type(page, 'Enter');
    await idle(page);
  }
  assert.match(await rowsText(page), /ZARPAZO \(Report\)[\s\S]*by Nebulo/, 'the English page on the screen');
  await page.waitForFunction(() => heard.length > 0, {timeout: 5000});
  const said = await page.evaluate(() => heard.at(-1));
  assert.match(said, /^Page 7\. ZARPAZO \(Report\) by Nebulo\./);
  assert.doesNotMatch(said, kArt, 'no box, block or shade glyph');
  assert.equal(await page.evaluate(() => location.hash), '#7');
  assert.match(await page.evaluate(() => document.title), /page 7$/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('each edition offers the other at the page being read, and back', async () => {
  const page = await open(browser, englishUrl + '#7');
  await idle(page);
  const link = () => page.$eval('#edition', (a) => ({href: a.href, text: a.textContent, lang: a.lang}));
  // On the title opened at #7 the other edition's link keeps #7 too.
  assert.deepEqual(await link(), {href: spanishUrl + '#7', text: 'Español', lang: 'es'});
  await type(page, 'x');
  await idle(page);
  await type(page, 'Enter');
  await idle(page);
  assert.equal(await page.evaluate(() => location.hash), '#8');
  assert.equal((await link()).href, spanishUrl + '#8', 'the link follows the page read');

  await Promise.all([page.waitForNavigation(), page.click('#edition')]);
  await idle(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'es');
  assert.equal(await page.evaluate(() => location.hash), '#8');
  assert.deepEqual(await link(), {href: englishUrl + '#8', text: 'English', lang: 'en'});
  await type(page, 'x');  // the title's key leads to the page the address names
  await idle(page);
  assert.match(await rowsText(page), /Pag\[8[^0-9][\s\S]*/, 'page 8 on the screen');
  assert.doesNotMatch(await rowsText(page), /\bby Nebulo\b|\bthe\b/, 'in Spanish');
  assert.equal(await page.evaluate(() => location.hash), '#8');

  await Promise.all([page.waitForNavigation(), page.click('#edition')]);
  await idle(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.evaluate(() => location.hash), '#8');
  await type(page, 'x');
  await idle(page);
  await type(page, '`');  // the closing: no page named, and the link none either
  await idle(page);
  assert.equal((await link()).href, spanishUrl);
  await page.close();
});
