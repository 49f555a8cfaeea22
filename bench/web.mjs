// Figures of the web page in headless Chromium, printed by scripts/bench.sh:
// the page's size, the time to the title, page turns, what runs while a
// page waits, and allocations after the title. Figures only: nothing here
// passes or fails.
//
//   node bench/web.mjs PAGE COUNTING_PAGE

import {readFileSync} from 'node:fs';
import {pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';

import {idle, launch, open, type} from '../tests/web/browser.mjs';
import {devices, figures, measure, openOn, sideways, upright} from '../tests/web/devices.mjs';

const [pagePath, countingPath] = process.argv.slice(2);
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

const bytes = readFileSync(pagePath);
console.log(`zelva03.html: ${bytes.length} bytes, ${gzipSync(bytes, {level: 9}).length} gzipped (goal at most 102400)`);

const browser = await launch();

// From opening the file to the title drawn: a fresh browser context each time.
{
  const drawn = [];
  const painted = [];
  for (let run = 0; run < 15; ++run) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({width: 1600, height: 1000});
    await page.goto(pageUrl);
    await idle(page);
    const times = await page.evaluate(() => ({
      drawn: zelvaScreen.stats.firstFrameAt,
      painted: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
    }));
    drawn.push(times.drawn);
    painted.push(times.painted);
    await context.close();
  }
  console.log(`opening the file to the title drawn on the canvas: ${spread(drawn)} (goal at most 100 ms)`);
  console.log(`opening the file to the first paint: ${spread(painted)}`);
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
    const drawn = `${layout.smooth ? 'sharp bilinear from ' : 'whole multiples '}${layout.scale.join('x')}`;
    const pct = (share) => (100 * share).toFixed(1).padStart(5) + ' %';
    console.log(`  ${`${device.name}, ${device.ppi} ppi`.padEnd(31)} ${`${device.width}x${device.height}@${device.ratio}`.padEnd(11)} ` +
      `${f.screen.padEnd(16)} ${pct(f.widthShare)} ${pct(f.heightShare)} ${f.row.toFixed(2).padStart(6)} ${f.rowMm.toFixed(2).padStart(7)}  ` +
      `${(layout.words ? `${layout.words} px` : 'none').padEnd(14)}  ${drawn}${goal}`);
    await page.close();
  }
}

// Page turns: from the key's event to its page on the canvas, and to the
// text layer done, over a whole reading (to the final page, back to page 1,
// to the final page again); on a phone, also to the canvas copied at the
// next whole multiple for the browser to scale down.
const reading = ['x', ...Array(kPages).fill('Enter'), ...Array(kPages).fill('Escape'), ...Array(kPages).fill('Enter')];
for (const device of [null, devices.find((d) => d.name === 'phone, upright')]) {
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
         shown: smooth ? lastShownAt - lastFrameKeyAt : NaN, copy: smooth ? lastCopyMs : NaN} : null;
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
  if (device) {
    console.log(`  and to the canvas copied at the next whole multiple: ${spread(shown)}`);
    console.log(`  that copy itself: ${spread(copy)}`);
  }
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

// Allocations: the counting build's allocator counts every call.
{
  const page = await open(browser, pathToFileURL(countingPath).href);
  await idle(page);
  const count = () => page.evaluate(() => Module._zelva_allocations());
  const atTitle = await count();
  for (const key of [...reading.slice(1), 'Enter']) {
    await type(page, key);
    await idle(page);
  }
  const atEnd = await count();
  console.log(`allocations up to the title: ${atTitle}; after it, over a whole reading (${reading.length} keys) and the closing: ${atEnd - atTitle}`);
  await page.close();
}

await browser.close();
