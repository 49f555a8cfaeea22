// What a screen reader gets: one announcement per page, from a live region
// of its own, naming the page and then reading its text as prose; the
// screen's layers are a labelled picture and a hidden canvas; the whole
// issue as text under the screen, by headings, with links that open each
// page on the screen.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {fileUrl, idle, launch, open, state, type} from './browser.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Box drawing, blocks and shades, the small square, the marks set around words.
const kArt = /[\u2500-\u259f\u25a0\u2219\u00b7\u2261]/u;

// Every change of the live region from now on: its text, and when, beside
// the time the canvas last took a frame.
async function listen(page) {
  await page.evaluate(() => {
    window.heard = [];
    new MutationObserver(() => {
      const region = document.getElementById('speech');
      heard.push({text: region.innerText, at: performance.now(), frameAt: zelvaScreen.stats.lastFrameAt});
    }).observe(document.getElementById('speech'), {childList: true, subtree: true, characterData: true});
  });
}
// What was announced, once the region has had time to settle.
async function heard(page) {
  await new Promise((done) => setTimeout(done, 700));
  return page.evaluate(() => window.heard);
}

// The page, once the reader waits at the title and the text is in.
async function openAt(address) {
  const page = await open(browser, fileUrl() + address);
  await idle(page);
  await page.waitForFunction(() => !document.getElementById('issue-text').hidden, {timeout: 10000});
  return page;
}

test('turning from page 6 to 7 announces page 7 once, by number, as prose', async () => {
  const page = await openAt('#6');
  await type(page, 'x');
  await idle(page);
  await heard(page);
  await listen(page);
  await type(page, 'Enter');
  await idle(page);
  const said = await heard(page);
  assert.equal(said.length, 1, 'one announcement');
  const [{text, at, frameAt}] = said;
  assert.match(text, /^Página 7\n/, 'the page named first');
  assert.doesNotMatch(text, kArt, 'no box, block or shade glyph');
  assert.match(text, /ZARPAZO \(Reportaje\)/);
  // Lines that ran on are one sentence; the screen's frame is not read.
  assert.match(text, /un fichero de apenas 800 bytes, ZARPAZO\.TXT\. Lo firmaba/);
  assert.doesNotMatch(text, /ZVisor|geT yoU/);
  assert.ok(at > frameAt, 'announced after the frame was drawn, not on its way');

  const layers = await page.evaluate(() => {
    const text = document.getElementById('rows');
    return {
      live: [...document.querySelectorAll('[aria-live]')].map((element) => element.id),
      textRole: text.getAttribute('role'),
      textLabel: text.getAttribute('aria-label'),
      canvasHidden: document.getElementById('canvas').getAttribute('aria-hidden'),
    };
  });
  assert.deepEqual(layers.live, ['speech'], 'the row layer is not live');
  assert.equal(layers.textRole, 'img');
  assert.equal(layers.textLabel, 'Pantalla de ZelvaBrim 03, página 7');
  assert.equal(layers.canvasHidden, 'true');
  // The rows are still there to select, copy and find.
  assert.match((await state(page)).rows[5], /ZARPAZO \(Reportaje\)/);
  await page.close();
});

test('fast turns and repeats announce only the page being read', async () => {
  const page = await openAt('#6');
  await type(page, 'x');
  await idle(page);
  await heard(page);
  await listen(page);
  // Five pages in quick succession: only where the reader stops is said.
  for (let i = 0; i < 5; ++i) {
    await type(page, 'Enter');
    await idle(page);
  }
  let said = await heard(page);
  assert.equal(said.length, 1, 'one announcement for five fast turns');
  assert.match(said[0].text, /^Página 11\n/);
  // There and back again before it settles: nothing new to say.
  await type(page, 'Enter');
  await idle(page);
  await type(page, 'Escape');
  await idle(page);
  said = await heard(page);
  assert.equal(said.length, 1, 'back on the page last announced: no repeat');
  await page.close();
});

test('the title and the closing picture are labelled, and the end is announced', async () => {
  const page = await openAt('');
  const label = () => page.evaluate(() => document.getElementById('rows').getAttribute('aria-label'));
  assert.match(await label(), /^Portada de ZelvaBrim 03/);
  const tree = await page.accessibility.snapshot();
  const names = [];
  const walk = (node) => {
    names.push(node.name ?? '');
    (node.children ?? []).forEach(walk);
  };
  walk(tree);
  assert.ok(!names.some((name) => kArt.test(name)), 'no art in the accessibility tree: ' + names.find((name) => kArt.test(name)));
  await type(page, 'x');
  await idle(page);
  await listen(page);
  await type(page, '`');
  await idle(page);
  const said = await heard(page);
  assert.equal(said.length, 1);
  assert.match(said[0].text, /^Fin de la lectura\./);
  assert.match(await label(), /^Despedida de ZelvaBrim 03/);
  await page.close();
});

test('the whole issue as text: 55 headings under one, each page\'s prose, below the screen', async () => {
  const page = await openAt('');
  const text = await page.evaluate(() => {
    const section = document.getElementById('issue-text');
    const headings = [...section.querySelectorAll('h3')];
    return {
      title: section.querySelector('h2').textContent,
      labelledBy: document.getElementById(section.getAttribute('aria-labelledby'))?.textContent,
      headings: headings.map((heading) => heading.textContent),
      links: headings.map((heading) => heading.querySelector('a')?.getAttribute('href')),
      seven: document.getElementById('issue-text-7').textContent,
      all: section.textContent,
      top: section.getBoundingClientRect().top,
      stageBottom: document.getElementById('stage').getBoundingClientRect().bottom,
      viewport: innerHeight,
      wide: document.documentElement.scrollWidth > document.documentElement.clientWidth,
      found: window.find('Catacumba'),
    };
  });
  assert.equal(text.title, 'Texto del número');
  assert.equal(text.labelledBy, 'Texto del número');
  assert.equal(text.headings.length, 55);
  assert.deepEqual(text.headings.slice(0, 2), ['Página 1', 'Página 2']);
  assert.equal(text.headings.at(-1), 'Página final');
  assert.deepEqual(text.links, [...Array(54).keys()].map((i) => '#' + (i + 1)).concat(['#final']));
  assert.match(text.seven, /ZARPAZO \(Reportaje\)\s+por Nebulo\s+A finales de enero/);
  assert.doesNotMatch(text.all, kArt, 'no art in the text');
  assert.match(text.all, /ZelvaBrim\s+Número 3/, 'the art that carries words says them');
  assert.ok(text.top >= text.viewport && text.top >= text.stageBottom, 'the text starts below the first screenful');
  assert.equal(text.wide, false, 'no sideways scrolling');
  assert.equal(text.found, true, 'the browser finds a word of a page not on the screen');

  // A screen reader reads it by headings (the whole tree: the short one
  // leaves out a heading whose only child is its link).
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  const headings = [];
  const walk = (node) => {
    if (node.role === 'heading') headings.push([node.level, node.name]);
    (node.children ?? []).forEach(walk);
  };
  walk(tree);
  assert.deepEqual(headings.slice(0, 2), [[1, 'ZelvaBrim 03'], [2, 'Texto del número']]);
  assert.equal(headings.filter(([level]) => level === 3).length, 55);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the text reflows in a narrow window, as at 400 % zoom', async () => {
  // 1280 CSS px at 400 %: 320 px of layout, at four device pixels each.
  const page = await open(browser, fileUrl(), {width: 320, height: 640, ratio: 4});
  await idle(page);
  await page.waitForFunction(() => !document.getElementById('issue-text').hidden, {timeout: 10000});
  const fit = await page.evaluate(() => {
    const section = document.getElementById('issue-text');
    const box = section.getBoundingClientRect();
    return {left: box.left, right: box.right, width: document.documentElement.clientWidth,
            overflow: section.scrollWidth - section.clientWidth, fontSize: parseFloat(getComputedStyle(section).fontSize)};
  });
  assert.ok(fit.left >= 0 && fit.right <= fit.width, `the text within the window: ${fit.left}-${fit.right} of ${fit.width}`);
  assert.ok(fit.overflow <= 0, 'no line wider than the text');
  assert.ok(fit.fontSize >= 16, 'body text at a readable size');
  await page.close();
});

test('a page\'s link in the text opens that page on the screen, by click or by Enter', async () => {
  for (const [how, number] of [['click', '12'], ['Enter', '53']]) {
    const page = await openAt('');
    const link = await page.$(`#issue-text a[href="#${number}"]`);
    await link.scrollIntoView();
    await page.evaluate(() => (window.before = true));
    if (how === 'click') {
      await link.click();
    } else {
      await link.focus();
      await page.keyboard.press('Enter');
    }
    // The address changes, and the page opens afresh at it: on that page,
    // with no key of the reader's.
    await page.waitForFunction(() => !window.before && window.zelvaInput?.waiting, {polling: 50, timeout: 10000});
    await idle(page);
    assert.equal(await page.evaluate(() => scrollY), 0, `${how}: the screen in view`);
    const shown = await state(page);
    assert.equal(shown.address, '#' + number, how);
    assert.match(shown.rows[2], new RegExp(`Pag\\[${number}`), `${how}: page ${number} on the screen`);
    await page.close();
  }
});
