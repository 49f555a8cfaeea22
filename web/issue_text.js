'use strict';
// The issue's text under the screen (#issue-text), which the reader gives the
// page before its title (reader/issue_text.hpp): it starts below the first
// screenful whatever the screen's size, a page's link brings the screen back
// into view and opens that page on it, and keys typed in it are the
// browser's, never the reader's.
var zelvaIssueText = (() => {
  const issueText = document.getElementById('issue-text');
  const stage = document.getElementById('stage');
  const toText = document.getElementById('to-text');
  const place = () => {
    if (issueText.hidden) return;
    const top = issueText.getBoundingClientRect().top + scrollY - (parseFloat(issueText.style.marginTop) || 0);
    const below = Math.max(innerHeight, stage.getBoundingClientRect().bottom + scrollY);
    issueText.style.marginTop = Math.max(0, Math.ceil(below - top)) + 'px';
  };
  new ResizeObserver(place).observe(stage);
  addEventListener('resize', place);
  // The address changes and the page opens afresh at that page (page.js),
  // scrolled to the screen.
  // A plain click (or Enter) on a page's link opens the page afresh at its
  // address, and the key the title waits for is given for the reader: the
  // link opens the page itself, not the title. Other clicks (a new tab, a
  // new window) open the address as typed: the title first.
  const kOpening = 'zelva-open-page';
  issueText.addEventListener('click', (event) => {
    const link = event.target.closest('a[href^="#"]');
    if (!link) return;
    scrollTo(0, 0);
    if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    try {
      history.replaceState(kOpening, '', link.getAttribute('href'));
      location.reload();
    } catch (error) {
      location.hash = link.getAttribute('href');  // page.js opens it afresh, at the title
    }
  });
  if (history.state === kOpening) {
    history.replaceState(null, '', location.href);
    zelvaInput.push('Enter', 'Enter', 0);
  }
  issueText.addEventListener('keydown', (event) => event.stopPropagation());
  // The button beside the screen's: the text below is a scroll away, and
  // nothing on the screen says so. The focus goes with it, for the keyboard.
  toText.addEventListener('click', () => {
    const heading = document.getElementById('issue-text-title');
    if (!heading) return;  // not written in yet: the title is still being drawn
    heading.tabIndex = -1;
    heading.scrollIntoView();
    heading.focus({preventScroll: true});
  });
  return {
    // Given before the title, written in just after it: the title's frame
    // waits for no parsing of the text.
    fill: (html) => {
      setTimeout(() => {
        issueText.innerHTML = html;
        issueText.hidden = false;
        place();
      });
    },
  };
})();
