// What a screen reader gets: one announcement per page, from a live region
// of its own, as one piece naming the page and then reading its text as
// prose, the region emptied once it is out; the screen's layers are a
// labelled picture whose rows it never meets and a hidden canvas, inside
// the focusable screen; the buttons named in plain words; the whole issue
// as text under the screen, by headings.

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {fileUrl, idle, launch, open, state, type} from './browser.mjs';
import {devices, openOn} from './devices.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Box drawing, blocks and shades, the small square, the marks set around words.
const kArt = /[\u2500-\u259f\u25a0\u2219\u00b7\u2261]/u;

// Every change of the live region from now on: its text, how many nodes
// it holds, and when, beside the time the canvas last took a frame.
async function listen(page) {
  await page.evaluate(() => {
    window.heard = [];
    window.hearing?.disconnect();
    window.hearing = new MutationObserver(() => {
      const region = document.getElementById('speech');
      heard.push({text: region.textContent, nodes: [...region.childNodes].map((node) => node.nodeName),
                  at: performance.now(), frameAt: zelvaScreen.stats.lastFrameAt});
    });
    hearing.observe(document.getElementById('speech'), {childList: true, subtree: true, characterData: true});
  });
}
// What was announced (the region's emptyings left out), once the region
// has had time to settle.
async function heard(page, ms = 700) {
  await new Promise((done) => setTimeout(done, ms));
  return page.evaluate(() => (window.heard ?? []).filter((change) => change.text));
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
  const [{text, nodes: pieces, at, frameAt}] = said;
  assert.deepEqual(pieces, ['#text'], 'the announcement is one piece of text');
  assert.match(text, /^Página 7\. ZARPAZO \(Reportaje\) por Nebulo\. A finales/, 'the page named first, its paragraphs as sentences');
  assert.doesNotMatch(text, kArt, 'no box, block or shade glyph');
  assert.match(text, /ZARPAZO \(Reportaje\)/);
  // Lines that ran on are one sentence; the screen's frame is not read.
  assert.match(text, /un fichero de apenas 800 bytes, ZARPAZO\.TXT\. Lo firmaba/);
  assert.doesNotMatch(text, /ZVisor|geT yoU/);
  assert.ok(at > frameAt, 'announced after the frame was drawn, not on its way');
  // Emptied once it is out: reading down the page meets page 7 only in the text.
  const all = await page.evaluate(async () => {
    await new Promise((done) => setTimeout(done, 2000));
    return {changes: heard.map((change) => change.text), now: document.getElementById('speech').textContent};
  });
  assert.deepEqual(all.changes, [text, ''], 'announced, then emptied, nothing between');
  assert.equal(all.now, '');

  const layers = await page.evaluate(() => ({
    live: [...document.querySelectorAll('[aria-live]')].map((element) => element.id),
    canvasHidden: document.getElementById('canvas').getAttribute('aria-hidden'),
  }));
  assert.deepEqual(layers.live, ['speech'], 'the row layer is not live');
  assert.equal(layers.canvasHidden, 'true');
  // To assistive technology the screen is a focusable application holding
  // one labelled picture, and none of its rows: the whole tree, ignored
  // nodes left out, holds no row's text.
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  const nodes = [];
  const walk = (node, depth = 0) => {
    nodes.push({...node, depth});
    (node.children ?? []).forEach((child) => walk(child, depth + 1));
  };
  walk(tree);
  const label = 'Pantalla de ZelvaBrim 03, página 7';
  const application = nodes.find((node) => node.role === 'application');
  assert.equal(application?.name, label, 'the screen is named after its picture');
  assert.equal(application.focused, true, 'the screen has the focus after the turn');
  const picture = nodes.filter((node) => /^(img|image)$/.test(node.role) && node.name === label);
  assert.equal(picture.length, 1, 'one labelled picture');
  const rows = (await state(page)).rows;
  assert.match(rows[5], /ZARPAZO \(Reportaje\)/, 'the rows are still there to select, copy and find');
  const inside = [];
  // Ignored nodes ("none", nameless) stand for the rows' elements.
  const below = (node) => (node.children ?? []).forEach((child) => {
    if (child.role !== 'none' || child.name) inside.push([child.role.replace(/^image$/, 'img'), child.name ?? '']);
    below(child);
  });
  below(application);
  assert.deepEqual(inside, [['img', label]], 'inside the screen only the picture, its rows not there');
  // (The window's title has its middle dot.)
  const glyphs = nodes.find((node) => node.role !== 'RootWebArea' && (/Pag\[|geT yoU/.test(node.name ?? '') || kArt.test(node.name ?? '')));
  assert.equal(glyphs, undefined, `a row in the tree: ${glyphs?.role} "${glyphs?.name}"`);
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
  assert.match(said[0].text, /^Página 11\. NOTA:/);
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
      cue: document.getElementById('text-cue').getBoundingClientRect().toJSON(),
      titleTop: section.querySelector('h2').getBoundingClientRect().top,
      keysBottom: document.getElementById('keys').getBoundingClientRect().bottom,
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
  // Below the screen and its buttons, its cue at the fold, its heading under it.
  assert.ok(text.cue.top >= text.keysBottom && text.cue.bottom <= text.viewport, `the cue at the fold: ${JSON.stringify([text.cue, text.keysBottom, text.viewport])}`);
  assert.ok(text.titleTop >= text.viewport - 10, 'the text\'s heading below the first screenful');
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

test('Esc on page 1 says where the reader is, and draws nothing; an ignored key says nothing', async () => {
  const page = await openAt('');
  await type(page, 'x');
  await idle(page);
  await heard(page);
  await listen(page);
  const frames = (await state(page)).frames;
  await type(page, 'a');
  await idle(page);
  assert.deepEqual(await heard(page), [], 'a key the page ignores');
  await type(page, 'Escape');
  await idle(page);
  const said = await heard(page);
  assert.deepEqual(said.map((change) => change.text), ['Ya estás en la primera página.']);
  assert.equal((await state(page)).frames, frames, 'nothing drawn');
  // Not on page 2: Esc turns back, and page 1 is announced.
  await type(page, 'Enter');
  await idle(page);
  await heard(page);
  await listen(page);
  await type(page, 'Escape');
  await idle(page);
  assert.deepEqual((await heard(page)).map((change) => change.text.slice(0, 9)), ['Página 1.']);
  await page.close();
});

test('once the page has loaded the title is said, unless the reading has begun', async () => {
  const page = await open(browser, fileUrl());
  await listen(page);
  const said = await heard(page, 1800);
  assert.equal(said.length, 1);
  assert.match(said[0].text, /^Portada de ZelvaBrim 03, de Drako: .* Cualquier tecla empieza la lectura\.$/);
  await page.close();
  const begun = await open(browser, fileUrl());
  await listen(begun);
  await type(begun, 'x');
  assert.deepEqual((await heard(begun, 1800)).map((change) => change.text.slice(0, 9)), ['Página 1.'], 'only the page');
  await begun.close();
});

test('the title names the way in by the input at hand, and the buttons are named in plain words', async () => {
  for (const [device, way] of [['desktop', /Cualquier tecla empieza la lectura\.$/], ['phone, upright', /Un toque en la pantalla empieza la lectura\.$/]]) {
    const page = await openOn(browser, fileUrl(), devices.find((d) => d.name === device));
    await idle(page);
    const label = await page.$eval('#rows', (rows) => rows.getAttribute('aria-label'));
    assert.match(label, /^Portada de ZelvaBrim 03/, device);
    assert.match(label, way, device);
    const tree = await page.accessibility.snapshot();
    const buttons = [];
    const walk = (node) => {
      if (node.role === 'button') buttons.push(node.name);
      (node.children ?? []).forEach(walk);
    };
    walk(tree);
    // Full screen only where the browser has it (Chromium has).
    assert.deepEqual(buttons, ['Página siguiente', 'Página anterior', 'Salir', 'Monitor 4:3', 'Texto del número', 'Pantalla completa'], device);
    const faces = await page.$$eval('#keys button:not([hidden])', (all) => all.map((button) => button.textContent));
    assert.deepEqual(faces, ['EntEr siguiente', 'EsC anterior', '` salir', '4:3 monitor', 'Texto entero', 'Pantalla completa'], 'the faces keep the legend\'s spelling');
    await page.close();
  }
  // A keyboard on a touch screen: its first key names the key.
  const page = await openOn(browser, fileUrl(), devices.find((d) => d.name === 'tablet, upright'));
  await idle(page);
  await page.evaluate(() => dispatchEvent(new KeyboardEvent('keydown', {key: 'Shift'})));
  assert.match(await page.$eval('#rows', (rows) => rows.getAttribute('aria-label')), /Cualquier tecla/);
  await page.close();
});
