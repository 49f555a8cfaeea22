'use strict';
// The key queue, from the page's first moment on: keys typed before the
// reader has started are kept in order, and the reader takes them one by one
// (console/web/web_platform.cpp). Once the run is over the keys are the
// browser's again.
var zelvaInput = (() => {
  const keys = [];
  let wake = null;
  let ended = false;
  // `own`: a key the page gives the reader itself (a link turning to its
  // page), not one the reader pressed.
  const push = (key, code, modifiers, own = false) => {
    if (ended) return;
    keys.push({key, code, modifiers});
    zelvaInput.lastKeyAt = performance.now();
    if (!own) zelvaInput.onKey?.(key);
    if (wake) {
      const resolve = wake;
      wake = null;
      zelvaInput.waiting = false;
      resolve();
    }
  };

  // Where the focus came from. A control the reader went to (Tab, a click,
  // a tap, or the page moving it there for them) takes its own Enter and
  // Space; one a screen reader put the focus on while reading past it
  // (browse mode does) presses nothing: the key is the reader's.
  const kControls = 'button, a[href], summary, input, select, textarea, [contenteditable]';
  const kTyped = 'input, select, textarea, [contenteditable]';
  let tabAt = -Infinity;
  let pointerAt = -Infinity;
  let ownFocus = false;
  let chosen = null;  // the element the focus last went to by the reader's own hand
  addEventListener('pointerdown', (event) => {
    pointerAt = event.timeStamp;
  }, true);
  addEventListener('focusin', (event) => {
    if (event.target === chosen) return;  // back in the window, where the reader left it
    const now = event.timeStamp;
    chosen = ownFocus || now - tabAt < 1000 || now - pointerAt < 1000 ? event.target : null;
    tabAt = -Infinity;
  }, true);
  // The page's own focus moves, made for the reader: they count as theirs.
  const focus = (element) => {
    ownFocus = true;
    try {
      element.focus({preventScroll: true});
    } finally {
      ownFocus = false;
    }
    if (document.activeElement === element) chosen = element;
  };

  // The screen is in view when most of its height is in the window (and
  // before it is laid out).
  const screenInView = (screen) => {
    const box = screen.getBoundingClientRect();
    return box.height === 0 || Math.min(box.bottom, innerHeight) - Math.max(box.top, 0) >= box.height / 2;
  };

  // Whose a key is. The browser keeps Tab, its shortcuts (with Ctrl, Alt or
  // Command, but not AltGr, which types), the function keys and the keys
  // that scroll: the reader ignores them on a page, and on the title they
  // would open the page under a reader who meant to move, find, copy or
  // zoom. A control the reader went to takes its own Enter and Space, a
  // text field everything. The rest are the reader's while the screen is in
  // view; with the text in view they are the browser's (Space scrolls).
  // One press, one key: a held key's repeats are dropped, or a held Enter
  // would run through the issue.
  const kScrolling = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);
  // A modifier alone is no key: a screen reader's Shift+H on the way to a
  // heading must leave the focus where it is.
  const kModifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'OS']);
  const browsers = (event) =>
    ((event.ctrlKey || event.altKey || event.metaKey) && !event.getModifierState('AltGraph')) || event.key === 'Tab' ||
    /^F\d+$/.test(event.key) || kScrolling.has(event.key) || kModifiers.has(event.key);
  const handled = new WeakSet();
  const keydown = (event) => {
    if (handled.has(event)) return;
    handled.add(event);
    if (event.key === 'Tab') tabAt = event.timeStamp;
    if (ended || event.isComposing || browsers(event)) return;
    const target = event.target instanceof Element ? event.target : null;
    const control = target?.closest(kControls);
    if (control && control.matches(kTyped)) return;
    const screen = document.getElementById('screen');
    // Put there by a screen reader: the key goes to the screen, and so does the focus.
    const wandered = control && chosen !== control;
    if (control && !wandered && (event.key === 'Enter' || event.key === ' ')) {
      if (event.repeat) event.preventDefault();  // one press, one click
      return;
    }
    if (screen && !wandered && !screenInView(screen)) return;
    // The dead key's character comes with the next key: the browser must
    // see it, and the reader counts it as no key.
    if (event.key !== 'Dead') event.preventDefault();  // no scrolling, no quick find, no click
    if (screen && document.activeElement !== screen && (!control || wandered)) {
      focus(screen);
      if (wandered) scrollTo(scrollX, 0);  // where the screen stands
    }
    if (event.repeat) return;
    // Shift 1, Ctrl 2, Alt 4, Meta 8, AltGr 16, as console/web/dom_keys.hpp reads them.
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0);
    push(event.key, event.code, modifiers);
  };
  // Until the screen is there, and for keys whose focus is elsewhere; the
  // screen handles its own (page.js).
  addEventListener('keydown', keydown);
  return {
    push,
    keydown,
    focus,
    screenInView,
    onKey: null,  // called with each key the reader pressed, as it is queued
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
