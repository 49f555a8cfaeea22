// The README's screenshot of the web page: page 7 in headless Chromium, the
// screen at twice its size.
//
//   node tests/web/screenshot.mjs OUT.png

import {fileUrl, idle, launch, open, type} from './browser.mjs';

const browser = await launch();
const page = await open(browser, fileUrl() + '#7', {width: 1500, height: 900});
await idle(page);
await type(page, 'x');
await idle(page);
await page.screenshot({path: process.argv[2]});
await browser.close();
