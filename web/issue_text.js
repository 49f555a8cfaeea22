'use strict';
// The issue's text under the screen (#issue-text), which the reader gives
// the page once its title is painted (reader/issue_text.hpp): it starts below the
// first screenful whatever the screen's size, with a cue at the fold; the
// section of the page on the screen is marked; a page's link opens that
// page on the screen, and Back returns to the text where the link was.
// Where the screen's rows are too small to read, the words of the page on
// the screen stand under it (#page-words; page.js says where).
var zelvaIssueText = (() => {
  const issueText = document.getElementById('issue-text');
  const words = document.getElementById('page-words');
  const stage = document.getElementById('stage');
  const keys = document.getElementById('keys');
  const screen = document.getElementById('screen');
  const toText = document.getElementById('to-text');
  // At the fold: the cue, and beside it the other edition at the same page
  // (page.js keeps its address), which waits under the stage until then.
  const cue = document.createElement('p');
  cue.id = 'text-cue';
  const arrow = cue.appendChild(document.createElement('span'));
  arrow.setAttribute('aria-hidden', 'true');  // the heading under it says as much
  arrow.textContent = zelvaWords.textCue;
  const editions = document.getElementById('editions');

  // The text starts below what the first screenful shows (the screen, its
  // buttons, the page's words), its cue at the fold where there is room,
  // and never over them.
  const place = () => {
    if (issueText.hidden) return;
    const margin = parseFloat(issueText.style.marginTop) || 0;
    const top = issueText.getBoundingClientRect().top + scrollY - margin;
    const bottom = (element) => (element.hidden ? 0 : element.getBoundingClientRect().bottom);
    const shown = Math.max(bottom(keys), bottom(screen), bottom(words)) + scrollY + 4;
    const start = Math.max(shown, innerHeight - cue.offsetTop - cue.offsetHeight - 2);
    issueText.style.marginTop = Math.ceil(start - top) + 'px';
  };
  // Again whenever page.js lays the screen out anew (after its own listeners).
  const resized = new ResizeObserver(place);
  for (const element of [stage, keys, words]) resized.observe(element);
  addEventListener('resize', place);
  document.getElementById('aspect').addEventListener('click', place);

  const sectionOf = (address) => (address ? document.getElementById('issue-text-' + address) : null);
  const sections = () => issueText.querySelectorAll('section');
  // A page's place in the issue from its address, as the reader reads one
  // (reader/page_address.hpp): "final", or a number before it; else 1.
  const positionOf = (address) => {
    const count = sections().length;
    if (address === 'final') return count;
    const number = /^[0-9]+$/.test(address) ? Number(address) : 0;
    return number >= 1 && number < count ? number : 1;
  };

  // The page on the screen, marked in the text and written under the
  // screen: after the turn, never on its way to the canvas.
  let marked = null;
  let pending = false;
  const follow = () => {
    pending = false;
    const address = zelvaScreen.shown;
    const section = sectionOf(address);
    if (marked !== section) {
      marked?.classList.remove('current');
      marked?.querySelector('h3 a')?.removeAttribute('aria-current');
      section?.classList.add('current');
      section?.querySelector('h3 a')?.setAttribute('aria-current', 'page');
      marked = section;
    }
    if (section) {
      const heading = document.createElement('p');
      heading.className = 'words-page';
      heading.textContent = section.querySelector('h3').textContent;
      words.replaceChildren(heading, ...[...section.querySelectorAll('p:not(.to-screen)')].map((line) => line.cloneNode(true)));
    } else if (address === '') {
      const closing = document.createElement('p');
      closing.textContent = zelvaSpeech.closing;
      words.replaceChildren(closing);
    } else {
      words.replaceChildren();
    }
  };
  const shown = () => {
    if (pending) return;
    pending = true;
    setTimeout(follow);
  };

  // The screen, with the focus and the keys.
  const backToScreen = () => {
    scrollTo(scrollX, 0);
    zelvaInput.focus(screen);
  };
  // Opens a page on the screen: the reader turns there itself, as its keys
  // would (the title's key first), in one go, and its page is drawn once.
  const open = (address) => {
    const from = zelvaScreen.shown;
    let at = from === null ? positionOf(zelvaScreen.openedAt) : positionOf(from);
    if (from === null) zelvaInput.push('Enter', 'Enter', 0, true);
    const to = positionOf(address);
    for (; at < to; ++at) zelvaInput.push('Enter', 'Enter', 0, true);
    for (; at > to; --at) zelvaInput.push('Escape', 'Escape', 0, true);
  };

  // After the closing the reader has stopped: the page opens afresh at the
  // address, and the title's key is given for the reader.
  const kOpening = 'zelva-open-page';
  const reopen = (href) => {
    const tall = document.getElementById('aspect').getAttribute('aria-pressed') === 'true';
    try {
      zelvaScreen.setAddress(href, {zelva: kOpening, tall});
      location.reload();
    } catch (error) {
      location.hash = href;  // page.js opens it afresh, at the title
    }
  };
  if (history.state?.zelva === kOpening) {
    if (history.state.tall) document.getElementById('aspect').click();
    zelvaScreen.setAddress(location.hash, null);
    zelvaInput.push('Enter', 'Enter', 0, true);
  }

  // A plain click (or Enter) on a page's link opens that page on the
  // screen, and the history gains a step: Back returns to the link. Other
  // clicks (Ctrl, Shift, Alt, Command on a Mac, the middle button) are the
  // browser's: a new tab or window, this one left as it was. Elsewhere the
  // browser takes Command (Meta) for a plain click.
  const kMac = /^(Mac|iP)/.test(navigator.platform);
  issueText.addEventListener('click', (event) => {
    const link = event.target.closest('a[href^="#"]');
    if (!link || event.button !== 0 || event.ctrlKey || (event.metaKey && kMac) || event.shiftKey || event.altKey) return;
    event.preventDefault();
    if (link.closest('.to-screen')) {
      backToScreen();
      return;
    }
    const href = link.getAttribute('href');
    if (zelvaInput.ended) {
      reopen(href);
      return;
    }
    zelvaScreen.setAddress(location.hash, {zelva: 'text', link: href, scroll: scrollY});
    try {
      history.pushState({zelva: 'page'}, '', href);
    } catch (error) {
      // No history to add to: the page opens all the same.
    }
    open(href.slice(1));
    backToScreen();
  });
  // Back to the text where the link was (the screen keeps its page), or
  // forward again to the page the link opened.
  addEventListener('popstate', (event) => {
    const state = event.state;
    const here = zelvaScreen.shown ? '#' + zelvaScreen.shown : '';
    if (state?.zelva === 'text') {
      zelvaScreen.setAddress(here);
      scrollTo(scrollX, state.scroll);
      const link = issueText.querySelector(`h3 a[href="${CSS.escape(state.link)}"]`);
      if (link) zelvaInput.focus(link);
    } else if (state?.zelva === 'page' && !zelvaInput.ended) {
      const address = location.hash;
      zelvaScreen.setAddress(address);
      open(address.slice(1));
      backToScreen();
    }
  });

  // The button beside the screen's: the text below is a scroll away. It
  // goes to the section of the page on the screen (the text's top on the
  // title and at the closing), with the focus, for the keyboard.
  toText.addEventListener('click', () => {
    const heading = sectionOf(zelvaScreen.shown)?.querySelector('h3') ?? document.getElementById('issue-text-title');
    if (!heading) return;  // not written in yet: the title is still being drawn
    heading.tabIndex = -1;
    heading.scrollIntoView();
    zelvaInput.focus(heading);
  });
  return {
    // Given before the title, written in just after it: the title's frame
    // waits for no parsing of the text.
    fill: (html) => {
      setTimeout(() => {
        issueText.innerHTML = html;
        cue.append(' ', ...editions.childNodes);
        editions.remove();
        issueText.prepend(cue);
        issueText.hidden = false;
        place();
        if (zelvaScreen.shown !== null) follow();
      });
    },
    // The reader shows a page, or the closing picture.
    page: shown,
    end: shown,
  };
})();
