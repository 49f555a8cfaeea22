// The README's screenshots of the web page: page 7 in headless Chromium, the
// screen at twice its size; and, given a second file, on an upright phone
// (390x844 CSS px, here at 2 device pixels a px to keep the file small).
//
//   node tests/web/screenshot.mjs OUT.png [PHONE.png]

import {fileUrl, idle, launch, open, type} from './browser.mjs';

const browser = await launch();
for (const [path, viewport] of [
  [process.argv[2], {width: 1500, height: 900}],
  [process.argv[3], {width: 390, height: 844, ratio: 2, mobile: true, touch: true}],
]) {
  if (!path) continue;
  const page = await open(browser, fileUrl() + '#7', viewport);
  await idle(page);
  await type(page, 'x');
  await idle(page);
  await page.screenshot({path});
  await page.close();
}
await browser.close();
