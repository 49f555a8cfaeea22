// Figures of the web page in headless Chromium, printed by scripts/bench.sh:
// the page's size part by part, the time to the title beside the floor (a
// page holding only the title's picture), page turns, what runs while a
// page waits, and allocations before and after the title. Figures only:
// nothing here passes or fails.
//
//   node bench/web.mjs PAGE COUNTING_PAGE [OTHER_EDITION_PAGE]

import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {gunzipSync, gzipSync} from 'node:zlib';

import {idle, launch, open, type} from '../tests/web/browser.mjs';
import {devices, figures, measure, openOn, sideways, upright} from '../tests/web/devices.mjs';

const [pagePath, countingPath, otherPath] = process.argv.slice(2);
const pageUrl = pathToFileURL(pagePath).href;
const kPages = 54;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
};
const ms = (value) => value.toFixed(2) + ' ms';
// A figure the browser did not give (NaN) is left out; none at all is "n/a".
const spread = (all) => {
  const values = all.filter(Number.isFinite);
  if (values.length === 0) return 'n/a (the browser gave no figure)';
  return `median ${ms(quantile(values, 0.5))}, 95th percentile ${ms(quantile(values, 0.95))}, ` +
    `min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))} (${values.length} runs` +
    `${values.length < all.length ? `, ${all.length - values.length} without it` : ''})`;
};

const gz = (data) => gzipSync(data, {level: 9}).length;
const bytes = readFileSync(pagePath);
console.log(`zelva03.html: ${bytes.length} bytes, ${gz(bytes)} gzipped (gzip -9; goal at most 49152)`);
if (otherPath) {
  // The English edition's page: the same file over other pages and words.
  const other = readFileSync(otherPath);
  console.log(`${otherPath.split('/').pop()}: ${other.length} bytes, ${gz(other)} gzipped (gzip -9; goal at most 49152)`);
}

// The wasm's sections, by id: 10 the code, 11 the data.
const sections = (wasm) => {
  const found = {};
  const leb = (at) => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = wasm[at.i++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
    }
  };
  for (const at = {i: 8}; at.i < wasm.length;) {
    const id = wasm[at.i++];
    const size = leb(at);
    found[id] = wasm.subarray(at.i, at.i + size);
    at.i += size;
  }
  return found;
};

// The page part by part, as web/make_page.mjs wrote them in: each part's
// bytes in the file and gzip -9 of them alone (the file's gzip is less than
// their sum: each part alone has no context to share).
const partsOf = (path) => {
  const {parts} = JSON.parse(readFileSync(path + '.parts.json', 'utf8'));
  const page = readFileSync(path);
  const byPart = new Map();
  for (const {part, start, end} of parts) byPart.set(part, Buffer.concat([byPart.get(part) ?? Buffer.alloc(0), page.subarray(start, end)]));
  return byPart;
};
const row = (name, data, note = '') =>
  console.log(`  ${name.padEnd(34)} ${String(data.length).padStart(7)} bytes ${String(gz(data)).padStart(6)} gzipped${note}`);
{
  const byPart = partsOf(pagePath);
  const program = byPart.get('program');
  const base64 = program.toString('latin1').replace(/^<script[^>]*>|<\/script>$/g, '');
  const wasm = gunzipSync(Buffer.from(base64, 'base64'));
  const {10: code, 11: data} = sections(wasm);
  row('the program, gzipped, as base64', program, ` (the wasm: ${wasm.length} bytes)`);
  row('  its code (wasm code section)', code);
  row('  its data (wasm data section)', data);
  row("emscripten's glue", byPart.get('glue'));
  row('our scripts (minified)', byPart.get('scripts'));
  row('our styles (minified)', byPart.get('styles'));
  const placed = [...byPart.values()].reduce((sum, part) => sum + part.length, 0);
  console.log(`  ${'the HTML around them'.padEnd(34)} ${String(bytes.length - placed).padStart(7)} bytes`);
}

const browser = await launch();

// Inside the program's data: the counting build (the same content) says
// where the font and the pages' scripts lie in its memory.
{
  const page = await open(browser, pathToFileURL(countingPath).href);
  await idle(page);
  const parts = await page.evaluate(() => {
    const bytes = (at, size) => Array.from(Module.HEAPU8.subarray(at, at + size));
    const pages = [];
    for (let i = 0; i < Module._zelva_page_count(); ++i) pages.push(...bytes(Module._zelva_page_bytes(i), Module._zelva_page_size(i)));
    return {font: bytes(Module._zelva_font_bytes(), Module._zelva_font_size()), pages};
  });
  row('    of it, the font (8x16, 256 glyphs)', Buffer.from(parts.font));
  row("    of it, the issue's text (packed)", Buffer.from(parts.pages));
  await page.close();
}
// From opening the file to the title drawn: a fresh browser context each
// time. Beside it, in the same run, the floor: a page holding nothing but
// the title's picture (a PNG of the native frame in a data: address), at
// the same window size and the screen's size, opened the same way, timed to
// its first paint.
{
  const viewport = {width: 1600, height: 1000};
  const openFresh = async (url) => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    await page.goto(url);
    return {page, context};
  };
  const shot = await openFresh(pageUrl);
  await idle(shot.page);
  const {png, width, height} = await shot.page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return {png: document.getElementById('canvas').toDataURL('image/png'), width: box.width, height: box.height};
  });
  await shot.context.close();
  const scratch = mkdtempSync(join(tmpdir(), 'zelva-floor-'));
  const floorPath = join(scratch, 'floor.html');
  writeFileSync(floorPath, '<!DOCTYPE html><html lang="es"><head><meta charset="utf-8"><title>ZelvaBrim 03</title></head>' +
    '<body style="margin:0;background:#000"><img alt="ZelvaBrim 03" style="display:block;margin:auto;image-rendering:pixelated" ' +
    `width="${width}" height="${height}" src="${png}"></body></html>\n`);
  const floorUrl = pathToFileURL(floorPath).href;

  const drawn = [];
  const painted = [];
  const floor = [];
  for (let run = 0; run < 15; ++run) {
    const {page, context} = await openFresh(pageUrl);
    await idle(page);
    const times = await page.evaluate(() => ({
      drawn: zelvaScreen.stats.firstFrameAt,
      painted: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
    }));
    drawn.push(times.drawn);
    painted.push(times.painted);
    await context.close();

    const plain = await openFresh(floorUrl);
    await plain.page.waitForFunction(() => performance.getEntriesByType('paint').length > 0, {timeout: 10000});
    floor.push(await plain.page.evaluate(() => {
      const paints = performance.getEntriesByType('paint');
      return (paints.find((p) => p.name === 'first-contentful-paint') ?? paints[0]).startTime;
    }));
    await plain.context.close();
  }
  rmSync(scratch, {recursive: true});
  console.log(`opening the file to the title drawn on the canvas: ${spread(drawn)}`);
  console.log(`opening the file to the first paint: ${spread(painted)}`);
  console.log(`the floor, a page of only the title's picture (PNG, ${png.length} characters as a data: address), ` +
    `to its first paint: ${spread(floor)}`);
  const ratio = (times) => (quantile(times.filter(Number.isFinite), 0.5) / quantile(floor, 0.5)).toFixed(2);
  console.log(`the title drawn against the floor (medians): ${ratio(drawn)}x (goal at most 1.1x); ` +
    `the page's first paint against it: ${painted.some(Number.isFinite) ? ratio(painted) + 'x' : 'n/a'}`);
}

// The screen on each device: its size, its share of the window, a text
// row's height in CSS px and in millimetres at the device's density.
{
  console.log('the screen on each device (page 7; goals: upright phone at least 95 % of the width, sideways at least 85 % of the height):');
  console.log('  device                          window      screen (CSS px)  width  height  row px  row mm  words under it  drawn');
  for (const device of devices) {
    const page = await openOn(browser, pageUrl + '#7', device);
    await idle(page);
    await type(page, 'x');
    await idle(page);
    const layout = await measure(page);
    const f = figures(device, layout);
    const goal = upright(device) ? (f.widthShare >= 0.95 ? ' (goal met)' : ' (goal missed)') :
      sideways(device) ? (f.heightShare >= 0.85 ? ' (goal met)' : ' (goal missed)') : '';
    const device_ = await page.evaluate(() => zelvaScreen.stats.device.join('x'));
    const drawn = layout.smooth ? `smoothed by area, ${device_} device px` : `whole multiples, ${layout.scale.join('x')}`;
    const pct = (share) => (100 * share).toFixed(1).padStart(5) + ' %';
    console.log(`  ${`${device.name}, ${device.ppi} ppi`.padEnd(31)} ${`${device.width}x${device.height}@${device.ratio}`.padEnd(11)} ` +
      `${f.screen.padEnd(16)} ${pct(f.widthShare)} ${pct(f.heightShare)} ${f.row.toFixed(2).padStart(6)} ${f.rowMm.toFixed(2).padStart(7)}  ` +
      `${(layout.words ? `${layout.words} px` : 'none').padEnd(14)}  ${drawn}${goal}`);
    await page.close();
  }
}

// Page turns: from the key's event to its page on the canvas, and to the
// text layer done, over a whole reading (to the final page, back to page 1,
// to the final page again); and to the screen shown: the frame copied into
// the canvas of device pixels (whole multiples on the desktop, smoothed by
// area on the phone and the 4K monitor).
const reading = ['x', ...Array(kPages).fill('Enter'), ...Array(kPages).fill('Escape'), ...Array(kPages).fill('Enter')];
// A 4K monitor at 200 %: the largest screen the page smooths in script.
const monitor = {name: '4K monitor at 200 %', width: 1920, height: 1080, ratio: 2};
for (const device of [null, devices.find((d) => d.name === 'phone, upright'), monitor]) {
  const page = device ? await openOn(browser, pageUrl, device) : await open(browser, pageUrl);
  await idle(page);
  const drawn = [];
  const text = [];
  const shown = [];
  const copy = [];
  for (const key of reading.slice(1)) {
    await type(page, key);
    await idle(page);
    const turn = await page.evaluate(() => {
      const {lastFrameAt, lastFrameKeyAt, lastTextAt, lastShownAt, lastCopyMs, smooth} = zelvaScreen.stats;
      return lastFrameKeyAt === zelvaInput.lastKeyAt ?
        {drawn: lastFrameAt - lastFrameKeyAt, text: lastTextAt - lastFrameKeyAt,
         shown: lastShownAt - lastFrameKeyAt, copy: lastCopyMs, smooth} : null;
    });
    if (turn) {
      drawn.push(turn.drawn);
      text.push(turn.text);
      shown.push(turn.shown);
      copy.push(turn.copy);
    }
  }
  const where = device ? `on the ${device.name} (${device.width}x${device.height}@${device.ratio})` : 'at 1600x1000';
  console.log(`a page turn ${where}, key event to the page on the canvas: ${spread(drawn)} (goal at most 2 ms)`);
  console.log(`  and to the text layer done: ${spread(text)}`);
  console.log(`  and to the screen shown at the device's pixels: ${spread(shown)}`);
  console.log(`  that copy itself (${device ? 'smoothed by area' : 'whole multiples'}): ${spread(copy)}`);
  await page.close();
}

// What runs while the page waits, over 5 seconds, from a trace of the
// renderer: its main thread's tasks, and those that ran the page's own
// script (timers, event handlers, animation frames).
async function quiet(page, what) {
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async (name) => (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  // What the last key set going has settled: the announcement 0.3 s after
  // the turn, and the live region emptied 1.5 s after that.
  await new Promise((done) => setTimeout(done, 2500));
  const busyBefore = await metric('TaskDuration');
  await page.tracing.start({categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline']});
  await new Promise((done) => setTimeout(done, 5000));
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8'));
  const busy = (await metric('TaskDuration')) - busyBefore;
  const main = new Set(
    trace.traceEvents.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const onMain = trace.traceEvents.filter((e) => main.has(`${e.pid}:${e.tid}`));
  const count = (name) => onMain.filter((e) => e.name === name && e.ph !== 'E').length;
  console.log(
    `${what}, 5 s: ${count('RunTask')} tasks on the renderer's main thread, ${count('TimerFire')} timer fires, ` +
      `${count('FunctionCall')} calls into the page's script, ${count('FireAnimationFrame')} animation frames; ` +
      `main thread busy ${ms(busy * 1000)}`);
  await client.detach();
}
{
  const phone = await openOn(browser, pageUrl, devices.find((d) => d.name === 'phone, upright'));
  await idle(phone);
  await type(phone, 'x');
  await idle(phone);
  await quiet(phone, 'waiting on page 1 on the upright phone');
  await phone.close();
  const page = await open(browser, pageUrl);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  await quiet(page, 'waiting on page 1');
  await type(page, '`');
  await idle(page);
  await quiet(page, 'the closing picture, its cursor blinking');
  await page.close();
  const blank = await browser.newPage();
  await blank.goto('about:blank');
  await quiet(blank, 'for comparison, an empty page');
  await blank.close();
}

// Allocations: the counting build's allocator counts every call; its count
// is read as the title is drawn, once the issue's text is written (after
// the title is painted), and after a whole reading.
{
  const countingUrl = pathToFileURL(countingPath).href;
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => {
    const watch = (name, method, key) => {
      let value;
      Object.defineProperty(window, name, {
        configurable: true,
        get: () => value,
        set(object) {
          value = object;
          const original = object[method];
          object[method] = (...args) => {
            if (!(key in window)) window[key] = {allocations: Module._zelva_allocations(), at: performance.now()};
            return original.apply(object, args);
          };
        },
      });
    };
    watch('zelvaScreen', 'draw', 'atTitle');
    watch('zelvaIssueText', 'fill', 'atText');
  });
  await page.setViewport({width: 1600, height: 1000});
  await page.goto(countingUrl);
  await idle(page);
  await page.waitForFunction(() => window.atText && zelvaIssueText, {timeout: 10000});
  const count = () => page.evaluate(() => Module._zelva_allocations());
  const {atTitle, atText, afterText} = await page.evaluate(() => ({atTitle, atText, afterText: Module._zelva_allocations()}));
  for (const key of [...reading.slice(1), 'Enter']) {
    await type(page, key);
    await idle(page);
  }
  const atEnd = await count();
  console.log(`allocations up to the title drawn: ${atTitle.allocations}; the issue's text, written ` +
    `${(atText.at - atTitle.at).toFixed(1)} ms after the title was drawn: ${afterText - atTitle.allocations}; ` +
    `after it, over a whole reading (${reading.length} keys) and the closing: ${atEnd - afterText}`);

  await context.close();
}

await browser.close();
