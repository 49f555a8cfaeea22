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
  // Whose a key is. A focused control takes its own: a button or a link its
  // Enter and Space, a text field everything. The browser keeps Tab, its
  // shortcuts (with Ctrl, Alt or Command, but not AltGr, which types), the
  // function keys and the keys that scroll: the reader ignores them on a
  // page, and on the title they would open the page under a reader who
  // meant to move, find, copy or zoom. The rest are the reader's, one
  // press one key: a held key's repeats are dropped, or a held Enter would
  // run through the issue.
  const kControls = 'button, a[href], summary, input, select, textarea, [contenteditable]';
  const kTyped = 'input, select, textarea, [contenteditable]';
  const kScrolling = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);
  const browsers = (event) =>
    ((event.ctrlKey || event.altKey || event.metaKey) && !event.getModifierState('AltGraph')) || event.key === 'Tab' ||
    /^F\d+$/.test(event.key) || kScrolling.has(event.key);
  addEventListener('keydown', (event) => {
    if (ended || event.isComposing) return;
    const control = event.target instanceof Element ? event.target.closest(kControls) : null;
    if (control && control.matches(kTyped)) return;
    if (control && (event.key === 'Enter' || event.key === ' ')) {
      if (event.repeat) event.preventDefault();  // one press, one click
      return;
    }
    if (browsers(event)) return;
    // The dead key's character comes with the next key: the browser must
    // see it, and the reader counts it as no key.
    if (event.key !== 'Dead') event.preventDefault();  // no scrolling, no quick find
    if (event.repeat) return;
    // Shift 1, Ctrl 2, Alt 4, Meta 8, AltGr 16, as console/web/dom_keys.hpp reads them.
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0);
    push(event.key, event.code, modifiers);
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
