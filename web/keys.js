'use strict';
// The key queue, from the page's first moment on: keys typed before the
// reader has started are kept in order, and the reader takes them one by one
// (console/web/web_platform.cpp). Once the run is over the keys are the
// browser's again.
var zelvaInput = (() => {
  const keys = [];
  let wake = null;
  let ended = false;
  const push = (key, code, modifiers) => {
    if (ended) return;
    keys.push({key, code, modifiers});
    zelvaInput.lastKeyAt = performance.now();
    if (wake) {
      const resolve = wake;
      wake = null;
      zelvaInput.waiting = false;
      resolve();
    }
  };
  addEventListener('keydown', (event) => {
    if (ended || event.isComposing) return;
    // Shift 1, Ctrl 2, Alt 4, Meta 8, AltGr 16, as console/web/dom_keys.hpp reads them.
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0);
    push(event.key, event.code, modifiers);
    // The reader's keys must not scroll the page or start a search; the
    // browser keeps its shortcuts (Ctrl, Alt, Meta), Tab, the function keys
    // and the dead keys (whose character comes with the next key).
    const browsers = (modifiers & 14) !== 0 || event.key === 'Tab' || event.key === 'Dead' ||
        /^F\d/.test(event.key);
    if (!browsers) event.preventDefault();
  });
  return {
    push,
    lastKeyAt: 0,
    waiting: false,  // the reader sleeps until the next key
    take: () => keys.shift(),
    wait: () => new Promise((resolve) => {
      if (keys.length) {
        resolve();
      } else {
        wake = resolve;
        zelvaInput.waiting = true;
      }
    }),
    ended: false,
    end: () => {
      ended = zelvaInput.ended = true;
      keys.length = 0;
    },
  };
})();
