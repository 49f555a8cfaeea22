'use strict';
// What a screen reader is told. The screen's row layer is a picture to it,
// labelled with what the screen shows (the rows themselves hidden from it);
// each page turned to is announced once, from a live region of its own:
// "Página 7" ("Page 7" in the English edition: the words are the
// edition's, zelvaWords from web/words/) and then the page's text as prose, taken from the text
// on this page (#issue-text, made from the same pages), as one piece, and
// the region is emptied once it is out, so that reading down the page meets
// each page once, in the text. The reader (reader/web_main.cpp) calls
// page() as it shows a page and end() at the closing picture.
var zelvaSpeech = (() => {
  // Turns closer together than this are one announcement, of the last page:
  // a reader turning fast hears where they stop, not each page on the way.
  const kSettleMs = 300;
  // Time enough for a screen reader to have taken the announcement in.
  const kClearMs = 1500;
  const words = zelvaWords;
  const rows = document.getElementById('rows');
  const region = document.getElementById('speech');
  const stats = {announcements: 0, lastAnnouncedAt: 0, clearedAt: 0};

  const nameOf = (address) => (address === 'final' ? words.finalPage : words.page + address);

  // The title names the way in by the input at hand: a tap where the screen
  // is touched, a key where there is a keyboard; the last one used decides.
  let onTitle = true;
  let tapping = matchMedia('(pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches;
  const labelTitle = () => rows.setAttribute('aria-label', words.titleArt + (tapping ? words.byTap : words.byKey));
  labelTitle();
  const inputAtHand = (touch) => {
    if (!onTitle || touch === tapping) return;
    tapping = touch;
    labelTitle();
  };
  addEventListener('pointerdown', (event) => inputAtHand(event.pointerType === 'touch'), true);
  addEventListener('keydown', () => inputAtHand(false), true);

  let wanted = null;  // what the screen shows: a page's address, or 'end'
  let said = null;
  let timer = 0;
  let clearTimer = 0;
  let turns = 0;  // pages shown so far
  // One text, said once: a screen reader reads a live region again for
  // each piece put into it.
  const say = (text) => {
    region.textContent = text;
    ++stats.announcements;
    stats.lastAnnouncedAt = performance.now();
    clearTimeout(clearTimer);
    clearTimer = setTimeout(() => {
      region.textContent = '';
      stats.clearedAt = performance.now();
    }, kClearMs);
  };
  // A paragraph's lines as one sentence after another.
  const sentence = (text) => {
    const flat = text.replace(/\s*\n\s*/g, ' ').trim();
    return /[.!?:;,)"']$/.test(flat) || !flat ? flat : flat + '.';
  };
  const announce = () => {
    timer = 0;
    if (wanted === said) return;  // back where the last announcement left off
    said = wanted;
    if (wanted === 'end') {
      say(words.ended + words.closing);
    } else {
      const text = document.getElementById('issue-text-' + wanted);
      const lines = text ? [...text.querySelectorAll('p:not(.to-screen)')].map((line) => sentence(line.innerText)) : [];
      say([nameOf(wanted) + '.', ...lines].join(' '));
    }
  };
  // Off the page turn: only a label and a timer here.
  const later = (what) => {
    wanted = what;
    ++turns;
    clearTimeout(timer);
    timer = setTimeout(announce, kSettleMs);
  };

  // A screen reader still loading the page passes over the focus given to
  // the screen, and with it the title's label: once loaded, the title is
  // said, unless the reading has begun.
  addEventListener('load', () => setTimeout(() => {
    if (onTitle && !zelvaInput.lastKeyAt) say(rows.getAttribute('aria-label'));
  }, 1000), {once: true});

  // Esc on page 1 draws nothing, as in the terminal; it is said where the
  // reader is. Checked once the reader has taken the key.
  zelvaInput.onKey = (key) => {
    if (key !== 'Escape' || wanted !== '1') return;
    const before = turns;
    setTimeout(() => {
      if (turns === before && wanted === '1') say(words.firstPage);
    });
  };

  return {
    page: (address) => {
      onTitle = false;
      rows.setAttribute('aria-label', words.screenOf + nameOf(address).toLowerCase());
      later(address);
    },
    end: () => {
      rows.setAttribute('aria-label', words.closing);
      later('end');
    },
    closing: words.closing,
    stats,
  };
})();
