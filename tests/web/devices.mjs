// The windows the page is laid out for, and what its layout gives in each:
// the screen's size and share of the window, a text row's height, the
// buttons' boxes and their labels' boxes. Shared by the layout tests and
// bench/web.mjs.

import {open} from './browser.mjs';

// CSS px, device pixels per CSS px, and the screen's pixel density where a
// row's height is worked out in millimetres (a CSS inch, 96 px, on a desktop).
export const devices = [
  {name: 'phone, upright', width: 390, height: 844, ratio: 3, mobile: true, phone: true, ppi: 460},
  {name: 'phone, sideways', width: 844, height: 390, ratio: 3, mobile: true, phone: true, ppi: 460},
  {name: 'small phone, upright', width: 360, height: 740, ratio: 2, mobile: true, phone: true, ppi: 400},
  {name: 'small phone, sideways', width: 740, height: 360, ratio: 2, mobile: true, phone: true, ppi: 400},
  {name: 'tablet, upright', width: 768, height: 1024, ratio: 2, mobile: true, ppi: 264},
  {name: 'tablet, sideways', width: 1024, height: 768, ratio: 2, mobile: true, ppi: 264},
  {name: 'laptop', width: 1366, height: 657, ratio: 1, ppi: 96},
  {name: 'desktop', width: 1600, height: 1000, ratio: 1, ppi: 96},
];

// Phones, whose goals are the screen across the width upright and over the
// height sideways.
export const upright = (device) => device.phone && device.height > device.width;
export const sideways = (device) => device.phone && device.width > device.height;

export const openOn = (browser, url, device, options = {}) =>
  open(browser, url, {width: device.width, height: device.height, ratio: device.ratio, mobile: device.mobile,
                      touch: device.mobile, ...options});

// The layout as the page shows it, in CSS px.
export async function measure(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left + scrollX, top: r.top + scrollY, right: r.right + scrollX, bottom: r.bottom + scrollY,
              width: r.width, height: r.height};
    };
    const root = document.documentElement;
    const buttons = [...document.querySelectorAll('#keys button')].filter((b) => !b.hidden).map((button) => {
      // Every piece of the label, text nodes included.
      const range = document.createRange();
      const labels = [...button.childNodes].map((node) => {
        range.selectNodeContents(node);
        return {text: node.textContent.trim(), ...box({getBoundingClientRect: () => range.getBoundingClientRect()})};
      });
      return {text: button.textContent.trim(), box: box(button), labels, overflows: button.scrollWidth > button.clientWidth ||
              button.scrollHeight > button.clientHeight};
    });
    return {
      window: {width: root.clientWidth, height: root.clientHeight},
      scroll: {width: root.scrollWidth, height: root.scrollHeight},
      ratio: devicePixelRatio,
      screen: box(document.getElementById('screen')),
      buttons,
      scale: zelvaScreen.stats.scale,
      smooth: zelvaScreen.stats.smooth,
      // The font size of the page's words under the screen, where they show.
      words: (() => {
        const words = document.getElementById('page-words');
        const line = words.querySelector('p:not(.words-page)');
        return !words.hidden && line ? parseFloat(getComputedStyle(line).fontSize) : 0;
      })(),
    };
  });
}

// A device's figures: the screen in CSS px, its share of the window, a row's height.
export function figures(device, layout) {
  const row = layout.screen.height / 25;
  return {
    screen: `${+layout.screen.width.toFixed(1)}x${+layout.screen.height.toFixed(1)}`,
    widthShare: layout.screen.width / layout.window.width,
    heightShare: layout.screen.height / layout.window.height,
    row,
    rowMm: (row * device.ratio * 25.4) / device.ppi,
  };
}
