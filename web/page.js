'use strict';
// The page around the reader: the canvas the frames are copied to, the row
// layer, the touch buttons, the address, the focus and the blink timer. The
// reader (console/web/web_platform.cpp, reader/web_main.cpp) calls in here.
var zelvaScreen = (() => {
  const kWidth = 720;
  const kHeight = 400;
  const kRows = 25;
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', {alpha: false});
  const rowLayer = document.getElementById('rows');
  const keys = document.getElementById('keys');
  const aspect = document.getElementById('aspect');
  const again = document.getElementById('again');
  const title = document.title;
  const words = document.getElementById('page-words');
  // The rows are the picture's own text, to select and find: a screen
  // reader hears the picture's label, never the glyphs row by row.
  const rows = [];
  for (let i = 0; i < kRows; ++i) {
    const line = rowLayer.appendChild(document.createElement('div'));
    line.setAttribute('aria-hidden', 'true');
    rows.push(line);
  }

  // For the tests and benchmarks: times are performance.now() values.
  const stats = {blinkPeriod: 0, blinkTicks: 0, frames: 0, firstFrameAt: 0, lastFrameAt: 0, lastFrameKeyAt: 0, lastTextAt: 0, lastShownAt: 0, lastCopyMs: 0};
  let image = null;

  // Copies a rectangle of the frame in wasm memory onto the canvas.
  const draw = (buffer, offset, x, y, width, height) => {
    if (!image || image.data.buffer !== buffer) {
      image = new ImageData(new Uint8ClampedArray(buffer, offset, kWidth * kHeight * 4), kWidth, kHeight);
    }
    context.putImageData(image, 0, 0, x, y, width, height);
    stats.lastFrameAt = performance.now();
    if (smooth) sharpen(x, y, width, height);
    stats.lastFrameKeyAt = zelvaInput.lastKeyAt;
    if (stats.frames++ === 0) stats.firstFrameAt = stats.lastFrameAt;
  };

  // Each row is stretched to the screen's width: the monospace font's own
  // width is whatever the browser picked, and box-drawing glyphs may come
  // from another font. Measured once per batch of rows, after the frame.
  const unfitted = new Set();
  const fitRows = () => {
    const widths = [...unfitted].map((line) => [line, line.offsetWidth]);
    unfitted.clear();
    for (const [line, width] of widths) line.style.transform = width ? `scaleX(${screenWidth / width})` : '';
    stats.lastTextAt = performance.now();
  };
  const row = (number, line) => {
    rows[number - 1].textContent = line;
    if (unfitted.size === 0) queueMicrotask(fitRows);
    unfitted.add(rows[number - 1]);
  };

  // The blinks tick only while something on the screen blinks.
  let blinkTimer = 0;
  let blinkPeriod = 0;
  const tick = () => {
    ++stats.blinkTicks;
    Module._zelva_blink_tick();
  };
  const runBlink = () => {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    if (blinkPeriod > 0 && !document.hidden) blinkTimer = setInterval(tick, blinkPeriod);
  };
  // A new pace starts from the shown phase, as the reader's ticks do.
  const blink = (periodMs) => {
    blinkPeriod = stats.blinkPeriod = periodMs;
    stats.blinkTicks = 0;
    runBlink();
  };
  document.addEventListener('visibilitychange', runBlink);

  // The address names the page being read (`hash`, '' for none), without
  // adding to the history; the entry's state stays unless given.
  const openedAt = location.hash.slice(1);  // where the title leads
  let ownHash = location.hash;
  let shown = null;  // the page's address on the screen; null on the title, '' at the closing
  const setAddress = (hash, state = history.state) => {
    ownHash = hash;
    try {
      history.replaceState(state, '', hash || location.pathname + location.search);
    } catch (error) {
      location.replace(hash || '#');
    }
  };
  const page = (name) => {
    shown = name;
    setAddress('#' + name);
    document.title = title + ' · ' + (name === 'final' ? 'página final' : 'página ' + name);
  };
  // An address typed or followed while reading opens that page afresh.
  addEventListener('hashchange', () => {
    if (location.hash !== ownHash) location.reload();
  });

  // The closing: the page buttons go, one reads the issue again from the
  // title, and the address names no page.
  const end = () => {
    document.title = title;
    shown = '';
    setAddress('', null);
    // The focus goes on to "Leer otra vez" from a button that goes, never to the body.
    const going = document.activeElement?.matches('button[data-key]');
    for (const button of keys.querySelectorAll('button[data-key]')) button.hidden = true;
    again.hidden = false;
    layout();
    if (going) zelvaInput.focus(again);
  };
  again.addEventListener('click', () => {
    if (location.hash) location.replace(location.href.split('#')[0]);
    else location.reload();
  });

  for (const button of keys.querySelectorAll('button[data-key]')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());  // keep the focus where it is
    button.addEventListener('click', () => zelvaInput.push(button.dataset.key, button.dataset.code, 0));
  }

  // Touch on the screen: a swipe left is Enter and a swipe right Esc, as a
  // page is turned; a tap on the right two thirds is Enter, on the left
  // third Esc. A press held long is the browser's (it selects), and so is
  // the mouse (it selects by dragging).
  let touch = null;
  // The screen is where the reading happens: it has the focus from the
  // start, and its keys are taken here (a screen reader in browse mode
  // passes them through to it).
  screen.addEventListener('keydown', zelvaInput.keydown);
  screen.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch' || !event.isPrimary) return;
    const selection = getSelection();
    touch = {x: event.clientX, y: event.clientY, at: event.timeStamp, selecting: selection && !selection.isCollapsed};
  });
  screen.addEventListener('pointercancel', () => {
    touch = null;
  });
  screen.addEventListener('pointerup', (event) => {
    if (!touch || event.pointerType !== 'touch' || !event.isPrimary) return;
    const {x, y, at, selecting} = touch;
    touch = null;
    const dx = event.clientX - x;
    const dy = event.clientY - y;
    const held = event.timeStamp - at;
    const box = screen.getBoundingClientRect();
    const turn = (forward) => zelvaInput.push(forward ? 'Enter' : 'Escape', forward ? 'Enter' : 'Escape', 0);
    if (Math.abs(dx) >= Math.max(30, box.width / 10) && Math.abs(dx) >= 2 * Math.abs(dy) && held < 1000) {
      if (!screen.classList.contains('zoomed')) turn(dx < 0);
    } else if (Math.hypot(dx, dy) < 10 && held < 500 && !selecting) {
      turn(event.clientX - box.left >= box.width / 3);  // a tap that clears a selection only clears it
    }
  });
  // Zoomed in with two fingers, a horizontal swipe pans the page.
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', () => screen.classList.toggle('zoomed', visualViewport.scale > 1.01));
  }

  // The screen's size comes from the window's size in device pixels alone
  // (never from the buttons', which grow with the browser's zoom): the
  // largest that fits with a tenth of the window left for the buttons,
  // under the screen or beside it. Where a whole multiple of the 720x400
  // screen comes within an eighth of that (a fiftieth at 2 device pixels a
  // px or more), it is that multiple, every pixel a block of device
  // pixels. Elsewhere the screen is drawn at the next whole multiple with
  // no smoothing and the browser scales that down smoothly ("sharp
  // bilinear"): every pixel as wide as its neighbours, only edges soften.
  // The 4:3 choice makes the pixels taller (a VGA monitor showed them 1.35
  // times as tall as wide): the screen grows taller at the same width
  // where that fits; otherwise it takes the largest 4:3 size, no lower
  // than before.
  const kRoom = 0.1;
  const kTallPixels = 1.35;
  const kGap = 8;
  const kReadableRow = 12;  // CSS px
  // The widest screen of that shape (height / width) with room for the
  // buttons under it or beside it.
  const fitWidth = (wide, high, shape) =>
    Math.max(Math.min(wide, (high * (1 - kRoom)) / shape), Math.min(wide * (1 - kRoom), high / shape));
  // The whole multiples across and down if they come `near` the size,
  // else the size itself and the next whole multiples to draw it from.
  const wholeOrSmooth = (width, height, across, down, near) =>
    across >= 1 && down >= 1 && kWidth * across >= near * width && kHeight * down <= height + 0.5 ?
      {width: kWidth * across, height: kHeight * down, across, down, whole: true} :
      {width: Math.round(width), height: Math.round(height), across: Math.ceil(width / kWidth - 1e-9),
       down: Math.ceil(height / kHeight - 1e-9), whole: false};
  const screenSize = (wide, high, tall, ratio) => {
    // At 2 device pixels a px or more the softened edges are too fine to
    // see, and a whole multiple must fill the window all but exactly.
    const near = ratio >= 2 ? 0.98 : 0.875;
    const flat = kHeight / kWidth;
    const plainWidth = fitWidth(wide, high, flat);
    const multiple = Math.floor(plainWidth / kWidth + 1e-9);
    const plain = wholeOrSmooth(plainWidth, plainWidth * flat, multiple, multiple, near);
    if (!tall) return plain;
    const shape = flat * kTallPixels;
    // Does the plain screen's width, with taller pixels, leave room for the buttons?
    const roomFor = Math.max(high * (1 - kRoom), plain.width <= wide * (1 - kRoom) ? high : 0);
    const sameWidth = plain.width * shape <= roomFor + 0.5;
    const width = sameWidth ? plain.width : fitWidth(wide, high, shape);
    const across = Math.floor(width / kWidth + 1e-9);
    const down = Math.round(across * kTallPixels);
    const nearShape = across >= 1 && Math.abs(down / across / kTallPixels - 1) <= 0.05;
    return wholeOrSmooth(width, width * shape, across, nearShape ? down : 0, near);
  };

  // #sharp, made when first needed: the screen at the next whole multiple.
  let sharp = null;
  let sharpContext = null;
  let smooth = null;  // the multiples #sharp holds, while it is shown
  // The rectangle just drawn, copied into #sharp at its multiples (the
  // browser scales it down when it paints).
  const sharpen = (x, y, width, height) => {
    const start = performance.now();
    const [across, down] = smooth;
    sharpContext.drawImage(canvas, x, y, width, height, x * across, y * down, width * across, height * down);
    stats.lastShownAt = performance.now();
    stats.lastCopyMs = stats.lastShownAt - start;
  };

  let screenWidth = kWidth;
  const place = (element, left, top) => {
    element.style.left = left + 'px';
    element.style.top = top + 'px';
  };
  const layout = () => {
    const root = document.documentElement;
    // Twice when a scroll bar came or went with the first pass.
    for (let pass = 0; pass < 2; ++pass) {
      const ratio = devicePixelRatio || 1;
      const wide = root.clientWidth;
      const high = root.clientHeight;
      const tall = aspect.getAttribute('aria-pressed') === 'true';
      const size = screenSize(wide * ratio, high * ratio, tall, ratio);
      // Sizes and corners in whole device pixels that are also whole layout
      // units (1/64 CSS px): the browser rounds anything else, and blends a
      // row or a column of the screen, or scales it by a hair more or less.
      const whole = (device) => {
        for (let at = Math.floor(device + 1e-6); at > device - 64; --at) {
          const units = (at / ratio) * 64;
          if (Math.abs(units - Math.round(units)) < 1e-6) return Math.round(units) / 64;
        }
        return Math.floor(device) / ratio;
      };
      // A corner in whole CSS px as well where it can be: the browser may
      // move a composited canvas there.
      const snap = (css) => {
        for (let at = Math.floor(css); at > css - 16; --at) {
          if (Math.abs(at * ratio - Math.round(at * ratio)) < 1e-6) return Math.max(0, at);
        }
        return whole(css * ratio);
      };
      const width = size.whole ? size.width / ratio : whole(size.width);
      const height = size.whole ? size.height / ratio : whole(size.height);

      // Measured at the corner, where nothing squeezes them.
      place(keys, 0, 0);
      keys.className = '';
      keys.style.maxWidth = wide - 2 * kGap + 'px';
      let barWidth = keys.offsetWidth;
      let barHeight = keys.offsetHeight;
      let left;
      let top;
      let stageHeight = high;
      // Rows too small to read: the page's words stand right under the
      // screen and its buttons (issue_text.js writes them).
      const wordsShown = height / kRows < kReadableRow;
      if (high - height >= barHeight + 2 * kGap) {
        top = wordsShown ? 0 : snap((high - height - kGap - barHeight) / 2);
        left = snap((wide - width) / 2);
        place(keys, (wide - barWidth) / 2, top + height + kGap);
        if (wordsShown) stageHeight = top + height + 2 * kGap + barHeight;
      } else {
        keys.className = 'beside';
        barWidth = keys.offsetWidth;
        barHeight = keys.offsetHeight;
        if (wide - width >= barWidth + kGap + 2 && high >= barHeight) {
          left = snap((wide - width - kGap - barWidth) / 2);
          top = snap((high - height) / 2);
          place(keys, left + width + kGap, (high - barHeight) / 2);
        } else {
          // No room in the window: the buttons follow the screen, a scroll away.
          keys.className = '';
          barWidth = keys.offsetWidth;
          barHeight = keys.offsetHeight;
          left = snap((wide - width) / 2);
          top = snap(Math.max(0, (high - height) / 2));
          place(keys, (wide - barWidth) / 2, top + height + kGap);
          stageHeight = Math.max(high, top + height + 2 * kGap + barHeight);
        }
      }
      stage.style.height = stageHeight + 'px';
      words.hidden = !wordsShown;
      place(screen, left, top);
      screen.style.width = width + 'px';
      screen.style.height = height + 'px';

      const shown = size.whole ? canvas : sharp ?? makeSharp();
      // Unseen but kept in place (and in the accessibility tree) under #sharp.
      canvas.style.opacity = size.whole ? '' : '0';
      if (sharp) sharp.style.display = size.whole ? 'none' : '';
      shown.style.width = width + 'px';
      shown.style.height = height + 'px';
      if (size.whole) {
        if (sharp && sharp.width) sharp.width = sharp.height = 0;  // let its pixels go
        smooth = null;
      } else if (!smooth || smooth[0] !== size.across || smooth[1] !== size.down) {
        smooth = [size.across, size.down];
        sharp.width = kWidth * size.across;
        sharp.height = kHeight * size.down;
        sharpContext = sharp.getContext('2d', {alpha: false});
        sharpContext.imageSmoothingEnabled = false;
        sharpen(0, 0, kWidth, kHeight);
      }

      const rowHeight = height / kRows;
      rowLayer.style.fontSize = rowHeight * 0.8 + 'px';
      rowLayer.style.lineHeight = rowHeight + 'px';
      screenWidth = width;
      stats.scale = [size.across, size.down];
      stats.smooth = !size.whole;
      if (root.clientWidth === wide && root.clientHeight === high) break;
    }
    for (const line of rows) unfitted.add(line);
    fitRows();
  };
  const makeSharp = () => {
    sharp = document.createElement('canvas');
    sharp.id = 'sharp';
    sharp.setAttribute('aria-hidden', 'true');
    canvas.after(sharp);
    return sharp;
  };
  aspect.addEventListener('mousedown', (event) => event.preventDefault());
  aspect.addEventListener('click', () => {
    aspect.setAttribute('aria-pressed', aspect.getAttribute('aria-pressed') === 'true' ? 'false' : 'true');
    layout();
  });
  addEventListener('resize', layout);
  // A new device pixel ratio (the window moved to another monitor, or the
  // browser's zoom) need not come with a resize.
  const watchRatio = () => {
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, {once: true});
  };
  watchRatio();
  layout();
  zelvaInput.focus(screen);

  return {
    draw, row, blink, page, end, setAddress, stats,
    get shown() {
      return shown;
    },
    openedAt,
  };
})();
