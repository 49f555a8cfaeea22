'use strict';
// The page around the reader: the canvas the frames are copied to, the text
// layer, the touch buttons, the address and the blink timer. The reader
// (console/web/web_platform.cpp, reader/web_main.cpp) calls in here.
var zelvaScreen = (() => {
  const kWidth = 720;
  const kHeight = 400;
  const kRows = 25;
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', {alpha: false});
  const text = document.getElementById('text');
  const keys = document.getElementById('keys');
  const aspect = document.getElementById('aspect');
  const title = document.title;
  const rows = [];
  for (let i = 0; i < kRows; ++i) rows.push(text.appendChild(document.createElement('div')));

  // For the tests and benchmarks: times are performance.now() values.
  const stats = {blinkPeriod: 0, blinkTicks: 0, frames: 0, firstFrameAt: 0, lastFrameAt: 0, lastFrameKeyAt: 0, lastTextAt: 0};
  let image = null;

  // Copies a rectangle of the frame in wasm memory onto the canvas.
  const draw = (buffer, offset, x, y, width, height) => {
    if (!image || image.data.buffer !== buffer) {
      image = new ImageData(new Uint8ClampedArray(buffer, offset, kWidth * kHeight * 4), kWidth, kHeight);
    }
    context.putImageData(image, 0, 0, x, y, width, height);
    stats.lastFrameAt = performance.now();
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

  // The address names the page being read, without adding to the history.
  let ownHash = location.hash;
  const page = (name) => {
    ownHash = '#' + name;
    try {
      history.replaceState(null, '', ownHash);
    } catch (error) {
      location.replace(ownHash);
    }
    document.title = title + ' · ' + (name === 'final' ? 'página final' : 'página ' + name);
  };
  // An address typed or followed while reading opens that page afresh.
  addEventListener('hashchange', () => {
    if (location.hash !== ownHash) location.reload();
  });

  const end = () => {
    document.title = title;
    keys.querySelectorAll('button[data-key]').forEach((button) => {
      button.disabled = true;
    });
  };

  for (const button of keys.querySelectorAll('button[data-key]')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());  // keep the focus where it is
    button.addEventListener('click', () => zelvaInput.push(button.dataset.key, button.dataset.code, 0));
  }

  // Whole multiples of the 720x400 screen in device pixels, the largest
  // that fits; 1 with scrolling when even that does not. The 4:3 choice
  // makes pixels taller, as a VGA monitor showed them, by whole multiples
  // too (3 wide by 4 tall is nearly exact).
  let screenWidth = kWidth;
  const layout = () => {
    const ratio = devicePixelRatio || 1;
    const wide = document.documentElement.clientWidth * ratio;
    const high = (document.documentElement.clientHeight - keys.offsetHeight) * ratio;
    const tall = aspect.getAttribute('aria-pressed') === 'true';
    const tallness = (n) => (tall ? Math.round(n * 1.35) : n);
    let across = 1;
    while (kWidth * (across + 1) <= wide && kHeight * tallness(across + 1) <= high) ++across;
    const down = tallness(across);
    const width = (kWidth * across) / ratio;
    const height = (kHeight * down) / ratio;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    screen.style.width = width + 'px';
    stage.style.width = width + 'px';
    stage.style.left = Math.max(0, Math.floor((wide - kWidth * across) / 2)) / ratio + 'px';
    stage.style.top = Math.max(0, Math.floor((high - kHeight * down) / 2)) / ratio + 'px';
    const rowHeight = height / kRows;
    text.style.fontSize = rowHeight * 0.8 + 'px';
    text.style.lineHeight = rowHeight + 'px';
    screenWidth = width;
    for (const line of rows) unfitted.add(line);
    fitRows();
    stats.scale = [across, down];
  };
  aspect.addEventListener('click', () => {
    aspect.setAttribute('aria-pressed', aspect.getAttribute('aria-pressed') === 'true' ? 'false' : 'true');
    layout();
  });
  addEventListener('resize', layout);
  layout();

  return {draw, row, blink, page, end, stats};
})();
