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

const [pagePath, countingPath] = process.argv.slice(2);
const pageUrl = pathToFileURL(pagePath).href;
const kPages = 54;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
};
const ms = (value) => value.toFixed(2) + ' ms';
const spread = (values) =>
  `median ${ms(quantile(values, 0.5))}, 95th percentile ${ms(quantile(values, 0.95))}, ` +
  `min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))} (${values.length} runs)`;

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

// Page turns: from the key's event to its page on the canvas, and to the
// text layer done, over a whole reading (to the final page, back to page 1,
// to the final page again).
const reading = ['x', ...Array(kPages).fill('Enter'), ...Array(kPages).fill('Escape'), ...Array(kPages).fill('Enter')];
{
  const page = await open(browser, pageUrl);
  await idle(page);
  const drawn = [];
  const text = [];
  for (const key of reading.slice(1)) {
    await type(page, key);
    await idle(page);
    const turn = await page.evaluate(() => {
      const {lastFrameAt, lastFrameKeyAt, lastTextAt} = zelvaScreen.stats;
      return lastFrameKeyAt === zelvaInput.lastKeyAt ? {drawn: lastFrameAt - lastFrameKeyAt, text: lastTextAt - lastFrameKeyAt} : null;
    });
    if (turn) {
      drawn.push(turn.drawn);
      text.push(turn.text);
    }
  }
  console.log(`a page turn, key event to the page on the canvas: ${spread(drawn)} (goal at most 2 ms)`);
  console.log(`  and to the text layer done: ${spread(text)}`);
  await page.close();
}

// What runs while the page waits, over 5 seconds, from a trace of the
// renderer: its main thread's tasks, and those that ran the page's own
// script (timers, event handlers, animation frames).
async function quiet(page, what) {
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async (name) => (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  await new Promise((done) => setTimeout(done, 1000));  // what the last key set going has settled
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
