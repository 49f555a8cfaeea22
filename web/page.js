'use strict';
// The page around the reader: the canvas the frames are copied to and the
// one at the window's device pixels that shows them, the row layer, the
// layout and the touch buttons, full screen, the address, the focus and the
// blink timer. The reader (console/web/web_platform.cpp,
// reader/web_main.cpp) calls in here.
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
  // The same page in the other edition: its address follows the page read.
  const edition = document.getElementById('edition');
  const otherEdition = edition.getAttribute('href');
  edition.href = otherEdition + location.hash;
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
    if (!image || image.data.buffer !== buffer || image.data.byteOffset !== offset) {
      image = new ImageData(new Uint8ClampedArray(buffer, offset, kWidth * kHeight * 4), kWidth, kHeight);
      source = new Uint32Array(buffer, offset, kWidth * kHeight);  // the frame is 16-byte aligned
    }
    context.putImageData(image, 0, 0, x, y, width, height);
    stats.lastFrameAt = performance.now();
    if (shownAt) sharpen(x, y, width, height);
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
  // Asked for less motion, nothing blinks: the cursor and blinking glyphs
  // stay in their shown phase, lit.
  const still = matchMedia('(prefers-reduced-motion: reduce)');
  const runBlink = () => {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    if (blinkPeriod > 0 && !document.hidden && !still.matches) blinkTimer = setInterval(tick, blinkPeriod);
  };
  still.addEventListener('change', () => {
    // Four ticks bring both the cursor's phase and the glyphs' back.
    if (still.matches) while (stats.blinkTicks % 4 !== 0) tick();
    runBlink();
  });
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
    document.title = title + ' · ' + (name === 'final' ? zelvaWords.titleFinal : zelvaWords.titlePage + name);
    edition.href = otherEdition + '#' + name;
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
    edition.href = otherEdition;
    // Their places stay (page.css), and "Leer otra vez" takes them; the
    // focus goes on to it from a button that goes, never to the body.
    const going = document.activeElement?.matches('button[data-key]');
    for (const button of keys.querySelectorAll('button[data-key]')) button.hidden = true;
    again.hidden = false;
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
  // pixels. Elsewhere it is smoothed by area at the window's own device
  // pixels (below): every pixel as wide as its neighbours, only edges
  // soften.
  // The 4:3 choice makes the pixels taller (a VGA monitor showed them 1.35
  // times as tall as wide): the screen grows taller at the same width
  // where that fits; otherwise it takes the largest 4:3 size, no lower
  // than before.
  const kRoom = 0.1;
  const kTallPixels = 1.35;
  const kGap = 8;
  // What the browser's own arithmetic may lose, in device pixels: its
  // devicePixelRatio may be single precision (1.100000023841858), and its
  // lengths are floats.
  const kSlack = 1e-3;
  const kReadableRow = 12;  // CSS px
  // The widest screen of that shape (height / width) with room for the
  // buttons under it or beside it.
  const fitWidth = (wide, high, shape) =>
    Math.max(Math.min(wide, (high * (1 - kRoom)) / shape), Math.min(wide * (1 - kRoom), high / shape));
  // The whole multiples across and down if they come `near` the size,
  // else the size in whole device pixels and the next whole multiples to
  // draw it from.
  const wholeOrSmooth = (width, height, across, down, near) =>
    across >= 1 && down >= 1 && kWidth * across >= near * width && kHeight * down <= height + 0.5 ?
      {width: kWidth * across, height: kHeight * down, across, down, whole: true} :
      {width: Math.floor(width + kSlack), height: Math.floor(height + kSlack), across: Math.ceil((width - kSlack) / kWidth),
       down: Math.ceil((height - kSlack) / kHeight), whole: false};
  // In device pixels.
  const screenSize = (wide, high, tall, ratio) => {
    // At 2 device pixels a px or more the softened edges are too fine to
    // see, and a whole multiple must fill the window all but exactly.
    const near = ratio >= 2 ? 0.98 : 0.875;
    const flat = kHeight / kWidth;
    const plainWidth = fitWidth(wide, high, flat);
    const multiple = Math.floor((plainWidth + kSlack) / kWidth);
    const plain = wholeOrSmooth(plainWidth, plainWidth * flat, multiple, multiple, near);
    if (!tall) return plain;
    const shape = flat * kTallPixels;
    // Does the plain screen's width, with taller pixels, leave room for the buttons?
    const roomFor = Math.max(high * (1 - kRoom), plain.width <= wide * (1 - kRoom) ? high : 0);
    const sameWidth = plain.width * shape <= roomFor + 0.5;
    const width = sameWidth ? plain.width : fitWidth(wide, high, shape);
    const across = Math.floor((width + kSlack) / kWidth);
    const down = Math.round(across * kTallPixels);
    const nearShape = across >= 1 && Math.abs(down / across / kTallPixels - 1) <= 0.05;
    return wholeOrSmooth(width, width * shape, across, nearShape ? down : 0, near);
  };

  // The screen is shown from #sharp, a canvas of the window's own device
  // pixels shown one to one, so that no engine scales it: at whole
  // multiples each screen pixel is copied into a block of device pixels;
  // elsewhere it is smoothed here, in our own code, each device pixel the
  // average of the screen's pixels over the area it covers (the same as the
  // next whole multiple scaled down by area), so every screen pixel keeps
  // its width, only edges soften, and a 1-pixel stroke is as bright wherever
  // it lands. The engines' own smoothing differs: WebKit does not smooth a
  // canvas scaled by CSS at all, and bilinear steps make strokes 10 %
  // brighter or dimmer by where they fall. #sharp's size is whole layout
  // units (1/64 px) as well, a few black device pixels over the screen's
  // where it must be: a canvas of any other CSS size is drawn with a row or
  // a column a device pixel off.
  const sharp = document.createElement('canvas');
  sharp.id = 'sharp';
  sharp.setAttribute('aria-hidden', 'true');
  canvas.after(sharp);
  canvas.style.opacity = '0';  // unseen but kept in place under #sharp
  let sharpContext = null;
  let sharpImage = null;  // the smoothed screen, where it is scaled
  let sharpPixels = null;  // sharpImage's pixels, as 32-bit RGBA
  let across = null;  // the taps of each column and each row
  let down = null;
  let rowsAcross = null;  // each screen row averaged across, as 32-bit RGBA
  let source = null;  // the frame's pixels, as 32-bit RGBA
  const sameAsAbove = new Uint8Array(kHeight);  // a screen row alike the one above it
  let shownAt = null;  // the screen's size and whole multiples
  const kWeight = 256;  // a device pixel's whole area
  // For each of `count` device pixels along a side of `pixels` screen
  // pixels, the screen pixels it covers and their shares of its area, in
  // 256ths summing to 256.
  const taps = (count, pixels) => {
    const step = pixels / count;
    const most = Math.ceil(step) + 1;
    const from = new Int32Array(count * most);
    const weight = new Uint16Array(count * most);
    for (let i = 0; i < count; ++i) {
      const start = i * step;
      const end = start + step;
      let given = 0;
      let largest = 0;
      for (let t = 0, at = Math.floor(start + kSlack / 64); t < most; ++t, ++at) {
        const share = at < end ? Math.max(0, Math.min(end, at + 1) - Math.max(start, at)) : 0;
        from[i * most + t] = Math.min(at, pixels - 1);
        const w = Math.round((share / step) * kWeight);
        weight[i * most + t] = w;
        given += w;
        if (w > weight[i * most + largest]) largest = t;
      }
      weight[i * most + largest] += kWeight - given;  // the rounding's remainder to the largest share
    }
    return {from, weight, most, count, scale: count / pixels};
  };
  // Two pixels (32-bit RGBA) mixed by weights summing to 256, two channels
  // a multiplication.
  const mix = (p, wp, q, wq) =>
    ((((p & 0xff00ff) * wp + (q & 0xff00ff) * wq + 0x800080) >>> 8) & 0xff00ff) |
    (((((p >>> 8) & 0xff00ff) * wp + ((q >>> 8) & 0xff00ff) * wq + 0x800080) & 0xff00ff00) >>> 0);
  // The rectangle just drawn, smoothed into #sharp: the device pixels it
  // touches, across then down. On a screen wider and taller than 720x400
  // device pixels a device pixel covers at most two screen pixels a side
  // (most of them one, or two alike: a plain copy), and a device row that
  // covers one screen row is copied whole.
  const smoothen = (x, y, width, height) => {
    const wide = across.count;
    const i0 = Math.max(0, Math.floor(x * across.scale) - 1);
    const i1 = Math.min(wide, Math.ceil((x + width) * across.scale) + 1);
    const j0 = Math.max(0, Math.floor(y * down.scale) - 1);
    const j1 = Math.min(down.count, Math.ceil((y + height) * down.scale) + 1);
    const {from: fromX, weight: weightX, most: mostX} = across;
    // Rows alike the one above (blank scan lines, the black between text
    // rows) are copied, across and down.
    for (let row = Math.max(1, y); row <= Math.min(kHeight - 1, y + height); ++row) {
      let alike = 1;
      for (let at = row * kWidth, end = at + kWidth; at < end; ++at) {
        if (source[at] !== source[at - kWidth]) {
          alike = 0;
          break;
        }
      }
      sameAsAbove[row] = alike;
    }
    for (let row = y; row < y + height; ++row) {
      const line = row * kWidth;
      const out = row * wide;
      if (sameAsAbove[row]) {
        rowsAcross.copyWithin(out + i0, out - wide + i0, out - wide + i1);
        continue;
      }
      if (mostX === 2) {
        for (let i = i0; i < i1; ++i) {
          const second = weightX[2 * i + 1];
          const pixel = source[line + fromX[2 * i]];
          const next = second === 0 ? pixel : source[line + fromX[2 * i + 1]];
          rowsAcross[out + i] = pixel === next ? pixel : mix(pixel, kWeight - second, next, second);
        }
        continue;
      }
      for (let i = i0; i < i1; ++i) {
        let redBlue = 0;
        let greenAlpha = 0;
        for (let t = i * mostX, last = t + mostX; t < last; ++t) {
          const w = weightX[t];
          const pixel = source[line + fromX[t]];
          redBlue += (pixel & 0xff00ff) * w;
          greenAlpha += ((pixel >>> 8) & 0xff00ff) * w;
        }
        rowsAcross[out + i] = (((redBlue + 0x800080) >>> 8) & 0xff00ff) | (((greenAlpha + 0x800080) & 0xff00ff00) >>> 0);
      }
    }
    const {from: fromY, weight: weightY, most: mostY} = down;
    for (let j = j0; j < j1; ++j) {
      const out = j * wide;
      if (mostY === 2) {
        const second = weightY[2 * j + 1];
        const first = fromY[2 * j] * wide;
        if (second === 0 || sameAsAbove[fromY[2 * j + 1]]) {
          sharpPixels.set(rowsAcross.subarray(first + i0, first + i1), out + i0);
        } else {
          const next = fromY[2 * j + 1] * wide;
          for (let i = i0; i < i1; ++i) {
            const pixel = rowsAcross[first + i];
            const below = rowsAcross[next + i];
            sharpPixels[out + i] = pixel === below ? pixel : mix(pixel, kWeight - second, below, second);
          }
        }
        continue;
      }
      for (let i = i0; i < i1; ++i) {
        let redBlue = 0;
        let greenAlpha = 0;
        for (let t = j * mostY, last = t + mostY; t < last; ++t) {
          const w = weightY[t];
          const pixel = rowsAcross[fromY[t] * wide + i];
          redBlue += (pixel & 0xff00ff) * w;
          greenAlpha += ((pixel >>> 8) & 0xff00ff) * w;
        }
        sharpPixels[out + i] = (((redBlue + 0x800080) >>> 8) & 0xff00ff) | (((greenAlpha + 0x800080) & 0xff00ff00) >>> 0);
      }
    }
    sharpContext.putImageData(sharpImage, 0, 0, i0, j0, i1 - i0, j1 - j0);
  };
  // The rectangle just drawn on the canvas, onto #sharp.
  const sharpen = (x, y, width, height) => {
    const start = performance.now();
    if (sharpImage) {
      smoothen(x, y, width, height);
    } else {
      const [a, d] = shownAt.scale;
      sharpContext.drawImage(canvas, x, y, width, height, x * a, y * d, width * a, height * d);
    }
    stats.lastShownAt = performance.now();
    stats.lastCopyMs = stats.lastShownAt - start;
  };
  // The least length of at least `device` device pixels that is also whole
  // layout units, and those units in CSS px.
  const exactLength = (device, ratio) => {
    for (let at = device; at < device + 256; ++at) {
      const units = Math.round((at * 64) / ratio);
      if (Math.abs((units * ratio) / 64 - at) < kSlack) return {device: at, css: units / 64};
    }
    return {device, css: Math.ceil((device * 64) / ratio - kSlack) / 64};
  };
  // The screen shown at `size` (device pixels), in a bitmap of `bitmap`.
  const useSize = (size, bitmap) => {
    stats.scale = [size.across, size.down];
    stats.smooth = !size.whole;
    stats.device = [size.width, size.height];
    stats.bitmap = bitmap;
    const same = shownAt && shownAt.width === size.width && shownAt.height === size.height && shownAt.whole === size.whole &&
        sharp.width === bitmap[0] && sharp.height === bitmap[1];
    shownAt = {width: size.width, height: size.height, whole: size.whole, scale: [size.across, size.down]};
    if (same) return;
    sharp.width = bitmap[0];  // black again, past the screen too
    sharp.height = bitmap[1];
    sharpContext = sharp.getContext('2d', {alpha: false});
    sharpContext.imageSmoothingEnabled = false;
    if (size.whole) {
      sharpImage = sharpPixels = rowsAcross = across = down = null;  // let them go
    } else {
      sharpImage = new ImageData(size.width, size.height);
      sharpPixels = new Uint32Array(sharpImage.data.buffer);
      across = taps(size.width, kWidth);
      down = taps(size.height, kHeight);
      rowsAcross = new Uint32Array(kHeight * size.width);
    }
    if (source) sharpen(0, 0, kWidth, kHeight);
  };

  // The browser's own count of the device pixels #sharp covers, where it
  // tells it (not Safari): if it rounded its size to other whole pixels
  // than ours, the bitmap takes the pixels it covers rather than be
  // stretched by one.
  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver((entries) => {
    for (const entry of entries) {
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (!box || !shownAt) continue;
      const [width, height] = [box.inlineSize, box.blockSize];
      stats.observed = [width, height];
      if (width === sharp.width && height === sharp.height) continue;
      // A pixel's rounding apart, no more (Chromium's device emulation
      // counts CSS px here), and never less than the screen.
      if (Math.abs(width - sharp.width) > 2 || Math.abs(height - sharp.height) > 2) continue;
      if (width < shownAt.width || height < shownAt.height) continue;
      useSize({...shownAt, across: shownAt.scale[0], down: shownAt.scale[1]}, [width, height]);
    }
  }) : null;
  try {
    observer?.observe(sharp, {box: 'device-pixel-content-box'});
  } catch (error) {
    // No such box here: our own count stands.
  }

  // A length of whole device pixels in CSS px: the next whole layout unit
  // (1/64 px) at or over it. Under it, the canvas is drawn a hair short and
  // a row or a column of the screen is lost; in units of a device pixel, or
  // 1/60 px, it rounds back to the same whole device pixels.
  const cssOf = (device, ratio) => Math.ceil((device * 64) / ratio - kSlack) / 64 + 'px';
  const kHair = 1 / 256;  // of a device pixel: a corner written a hair over its place
  const place = (element, left, top) => {
    element.style.left = left + 'px';
    element.style.top = top + 'px';
  };
  // The window's size in CSS px as exactly as the browser knows it (its
  // client sizes are whole px: at 1.1 device pixels a px, 1309 of 1309.09).
  const windowSize = () => {
    const root = document.documentElement;
    const view = window.visualViewport;
    const exact = (whole, fine) => (fine > 0 && Math.abs(fine - whole) < 1 ? fine : whole);
    return [exact(root.clientWidth, view && view.width * view.scale), exact(root.clientHeight, view && view.height * view.scale)];
  };
  // The button bar in a row under the screen and in a column beside it,
  // measured once per layout at the corner, where nothing squeezes it; with
  // each the place of the page buttons on its first line, which "Leer otra
  // vez" takes at the closing: the bar keeps its size, and the screen its
  // place.
  const turns = [...keys.querySelectorAll('button[data-key]')];
  const measureBar = (wide) => {
    place(keys, 0, 0);
    keys.style.maxWidth = wide - 2 * kGap + 'px';
    const read = (className) => {
      keys.className = className;
      const bar = keys.getBoundingClientRect();
      const boxes = turns.map((button) => button.getBoundingClientRect());
      const first = boxes[0];
      const line = className ? boxes : boxes.filter((box) => Math.abs(box.top - first.top) < 1);
      const span = {left: Math.min(...line.map((b) => b.left)) - bar.left, top: Math.min(...line.map((b) => b.top)) - bar.top,
                    right: Math.max(...line.map((b) => b.right)) - bar.left, bottom: Math.max(...line.map((b) => b.bottom)) - bar.top};
      return {width: bar.width, height: bar.height, className, span};
    };
    // The column only where the row leaves no room: each is a layout.
    let column = null;
    return {row: read(''), get column() {
      if (!column) {
        place(keys, 0, 0);
        column = read('beside');
      }
      return column;
    }};
  };

  const layout = () => {
    let bar = null;
    let barWide = -1;
    // Twice when a scroll bar came or went with the first pass.
    for (let pass = 0; pass < 2; ++pass) {
      const ratio = devicePixelRatio || 1;
      const [wide, high] = windowSize();
      const tall = aspect.getAttribute('aria-pressed') === 'true';
      const size = screenSize(wide * ratio, high * ratio, tall, ratio);
      const width = size.width / ratio;
      const height = size.height / ratio;
      if (wide !== barWide) {
        bar = measureBar(wide);
        barWide = wide;
      }
      // The screen's corner on whole device pixels of the window, wherever
      // the stage starts, as an offset in the stage that is also a whole
      // number of the browser's layout units (1/64 px; in some engines and
      // modes of a CSS px): an offset between them is rounded to one, off
      // the device grid, and a row or a column of the screen is blended.
      // Within a layout unit of a whole CSS px first, where some lie on the
      // device grid near enough: Chromium places the canvas's pixels from
      // the whole px, and elsewhere draws some columns or rows a device
      // pixel off.
      const stageBox = stage.getBoundingClientRect();
      // `css` is the middle of the room there is (0 to twice it): the
      // nearest such corner to it.
      const corner = (css, origin) => {
        const target = Math.max(0, css) * ratio + origin;
        const middle = Math.floor(Math.max(0, css) + kSlack);
        for (let step = 0; step < 64; ++step) {
          for (const whole of [middle - step, middle + 1 + step]) {
            for (const at of [whole, whole + 1 / 64, whole - 1 / 64]) {
              const device = at * ratio + origin;
              if (at >= 0 && at <= 2 * css + kSlack && Math.abs(device - Math.round(device)) < kSlack) return at;
            }
          }
        }
        for (let at = Math.floor(target + kSlack); at > target - 64 && at > origin - 1; --at) {
          const units = Math.round(((at - origin) * 64) / ratio);
          if (units >= 0 && Math.abs((units * ratio) / 64 - (at - origin)) < kSlack) return units / 64;
        }
        return Math.max(0, Math.floor(target) - origin) / ratio;
      };
      const originX = (stageBox.left + scrollX) * ratio;
      const originY = (stageBox.top + scrollY) * ratio;
      let shownBar;
      let left;
      let top;
      let barLeft;
      let barTop;
      let stageHeight = high;
      let away = false;
      // Rows too small to read: the page's words stand right under the
      // screen and its buttons (issue_text.js writes them).
      const wordsShown = height / kRows < kReadableRow;
      if (high - height >= bar.row.height + 2 * kGap) {
        shownBar = bar.row;
        top = corner(wordsShown ? 0 : (high - height - kGap - shownBar.height) / 2, originY);
        left = corner((wide - width) / 2, originX);
        barLeft = (wide - shownBar.width) / 2;
        barTop = top + height + kGap;
        if (wordsShown) stageHeight = barTop + shownBar.height + kGap;
      } else if (wide - width >= bar.column.width + kGap + 2 && high >= bar.column.height) {
        shownBar = bar.column;
        left = corner((wide - width - kGap - shownBar.width) / 2, originX);
        top = corner((high - height) / 2, originY);
        barLeft = left + width + kGap;
        barTop = (high - shownBar.height) / 2;
      } else {
        // No room in the window: the buttons wait wholly below it, a scroll
        // away, never cut by its edge, and a line under the screen says so.
        shownBar = bar.row;
        away = true;
        left = corner((wide - width) / 2, originX);
        top = corner(Math.max(0, (high - height - kCue) / 2), originY);
        barLeft = (wide - shownBar.width) / 2;
        barTop = Math.max(high, top + height + kCue) + kGap;
        stageHeight = barTop + shownBar.height + kGap;
      }
      keys.className = shownBar.className;
      place(keys, barLeft, barTop);
      const {span} = shownBar;
      again.style.left = span.left + 'px';
      again.style.top = span.top + 'px';
      again.style.width = span.right - span.left + 'px';
      again.style.height = span.bottom - span.top + 'px';
      below.hidden = !away;
      if (away) {
        const under = high - (top + height);
        // Under the screen where the line fits; else at the foot of the strip beside it.
        if (under >= kCue) {
          below.className = '';
          place(below, 0, top + height);
          below.style.width = wide + 'px';
        } else {
          below.className = 'beside';
          const right = left + width;
          place(below, right, high - kCue * 2);
          below.style.width = Math.max(0, wide - right) + 'px';
        }
      }
      stage.style.height = stageHeight + 'px';
      words.hidden = !wordsShown;
      screen.style.left = left + kHair / ratio + 'px';
      screen.style.top = top + kHair / ratio + 'px';
      screen.style.width = cssOf(size.width, ratio);
      screen.style.height = cssOf(size.height, ratio);
      canvas.style.width = screen.style.width;
      canvas.style.height = screen.style.height;
      const bitmapWidth = exactLength(size.width, ratio);
      const bitmapHeight = exactLength(size.height, ratio);
      sharp.style.width = bitmapWidth.css + 'px';
      sharp.style.height = bitmapHeight.css + 'px';
      useSize(size, [bitmapWidth.device, bitmapHeight.device]);

      const rowHeight = height / kRows;
      rowLayer.style.fontSize = rowHeight * 0.8 + 'px';
      rowLayer.style.lineHeight = rowHeight + 'px';
      screenWidth = width;
      const [nowWide, nowHigh] = windowSize();
      if (nowWide === wide && nowHigh === high) break;
    }
    for (const line of rows) unfitted.add(line);
    fitRows();
  };
  let screenWidth = kWidth;
  const kCue = 22;  // the line that says the buttons are below, in CSS px
  const below = document.getElementById('below');
  below.addEventListener('click', () => keys.scrollIntoView({block: 'end'}));
  aspect.addEventListener('mousedown', (event) => event.preventDefault());
  aspect.addEventListener('click', () => {
    aspect.setAttribute('aria-pressed', aspect.getAttribute('aria-pressed') === 'true' ? 'false' : 'true');
    layout();
  });
  // Full screen, where the browser has it (not on an iPhone): the button
  // goes in and comes out, and the browser's own way out stays. Where the
  // page may keep Esc (keyboard lock), Esc stays the reader's and a held
  // Esc leaves; the bar says which.
  const full = document.getElementById('full');
  const leave = document.getElementById('leave');
  const whole = document.documentElement;
  const requestFull = whole.requestFullscreen || whole.webkitRequestFullscreen;
  const exitFull = document.exitFullscreen || document.webkitExitFullscreen;
  const fullElement = () => document.fullscreenElement || document.webkitFullscreenElement;
  full.hidden = !requestFull || !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  full.addEventListener('mousedown', (event) => event.preventDefault());
  full.addEventListener('click', () => {
    const asked = fullElement() ? exitFull.call(document) : requestFull.call(whole, {navigationUI: 'hide'});
    if (asked && asked.catch) asked.catch(() => {});  // refused: the page stays as it is
  });
  const fullChanged = async () => {
    const on = !!fullElement();
    full.setAttribute('aria-pressed', on ? 'true' : 'false');
    let kept = false;
    if (navigator.keyboard && navigator.keyboard.lock) {
      if (on) {
        try {
          await navigator.keyboard.lock(['Escape']);
          kept = true;
        } catch (error) {
          // Not granted: Esc leaves full screen at once, as the browser has it.
        }
      } else {
        navigator.keyboard.unlock();
      }
    }
    if (on !== !!fullElement()) return;  // changed again meanwhile
    stats.escapeKept = kept;
    leave.textContent = kept ? zelvaWords.holdEsc : zelvaWords.escLeaves;
    leave.hidden = !on;
    layout();
  };
  document.addEventListener('fullscreenchange', fullChanged);
  document.addEventListener('webkitfullscreenchange', fullChanged);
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
