// What the pixel tests share, in any engine: the 16 colours of the VGA
// text palette, the screen's place in a screenshot in device pixels, and a
// fixture of 1-pixel strokes drawn through the page's own drawing path.

export const palette = new Set(
  ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
   '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff'].map((hex) => parseInt(hex, 16)));

// Run in the page (a function body): the screen's box in CSS px, the ratio
// and the drawing's figures.
export const kScreenBox = `
  const box = document.getElementById('screen').getBoundingClientRect();
  return {left: box.left, top: box.top, width: box.width, height: box.height, ratio: devicePixelRatio,
          smooth: zelvaScreen.stats.smooth, scale: zelvaScreen.stats.scale, device: zelvaScreen.stats.device};`;

// Run in the page: a screen of white 1-pixel columns, one every 4 pixels
// across the whole screen, drawn as the reader draws a frame.
export const kStrokes = `
  const pixels = new Uint8ClampedArray(720 * 400 * 4);
  for (let y = 0; y < 400; ++y) {
    for (let x = 0; x < 720; ++x) {
      const lit = x % 4 === 0 ? 255 : 0;
      pixels.set([lit, lit, lit, 255], (y * 720 + x) * 4);
    }
  }
  zelvaScreen.draw(pixels.buffer, 0, 0, 0, 720, 400);`;

// The screen's rectangle in a screenshot's device pixels, from its CSS box,
// and how far its corner and size lie from whole device pixels: within one
// of the browser's layout units (1/64 CSS px, ratio / 64 device px) the
// browser paints it on them.
export function deviceBox(box) {
  const onGrid = (css) => {
    const device = css * box.ratio;
    return {device: Math.round(device), off: Math.abs(device - Math.round(device))};
  };
  const [left, top, width, height] = [onGrid(box.left), onGrid(box.top), onGrid(box.width), onGrid(box.height)];
  return {left: left.device, top: top.device, width: width.device, height: height.device,
          off: Math.max(left.off, top.off, width.off, height.off), unit: box.ratio / 64};
}

// Each stroke's brightness across its period, along the screen's middle
// row: a stroke 1 screen pixel wide, shown s device pixels to a screen
// pixel, sums to s times full white wherever it lands when every pixel is
// as wide as its neighbours; nearest-neighbour scaling gives some strokes
// one device pixel and some two.
export function strokeWeights(shot, screen) {
  const s = screen.width / 720;
  const y = screen.top + Math.floor(screen.height / 2);
  const weights = [];
  for (let k = 1; k < 179; ++k) {
    const from = screen.left + Math.round((4 * k - 1.5) * s);
    const to = screen.left + Math.round((4 * k + 2.5) * s);
    let sum = 0;
    for (let x = from; x < to; ++x) {
      const at = (y * shot.width + x) * 4;
      sum += (shot.pixels[at] + shot.pixels[at + 1] + shot.pixels[at + 2]) / 3 / 255;
    }
    weights.push(sum / s);
  }
  const mean = weights.reduce((a, b) => a + b, 0) / weights.length;
  return {mean, min: Math.min(...weights), max: Math.max(...weights), spread: (Math.max(...weights) - Math.min(...weights)) / mean};
}
