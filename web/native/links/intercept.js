// Rendered links anywhere in the page go through the confirmation: capturing listeners on the
// document run before any handler of the page and keep the browser from following them.
import { openLink } from './link-open.js';
import { hideStatusTip } from './status-tooltip.js';

const LINK_SELECTOR = '.status-link, .msg-link, .link-preview-card';

const linkOf = (e) => {
  const link = e.target?.closest?.(LINK_SELECTOR);
  return link && document.contains(link) ? link : null;
};

// What the user saw: the link's text, a file card's name, none for a preview card.
const shownText = (link) => {
  if (link.classList.contains('link-preview-card')) return '';
  return (link.querySelector('.file-attachment-name') || link).textContent;
};

const sourceOf = (link) => ({
  textContent: shownText(link),
  closest: (s) => link.closest(s),
  matches: (s) => link.matches(s),
});

function confirm(e, link) {
  e.preventDefault();
  e.stopPropagation();
  hideStatusTip();
  openLink(link.getAttribute('href') || '', sourceOf(link));
}

export function startLinkInterception(doc = document) {
  doc.addEventListener('click', (e) => {
    const link = linkOf(e);
    if (link) confirm(e, link);
  }, true);
  doc.addEventListener('auxclick', (e) => {
    const link = e.button === 1 ? linkOf(e) : null;
    if (link) confirm(e, link);
  }, true);
  doc.addEventListener('dragstart', (e) => { if (linkOf(e)) e.preventDefault(); }, true);
  doc.addEventListener('contextmenu', (e) => {
    const link = linkOf(e);
    if (!link) return;
    e.preventDefault();
    if (link.classList.contains('status-link')) confirm(e, link);
  }, true);
  doc.addEventListener('mousedown', (e) => {
    if (e.target?.closest?.('.status-link')) e.stopPropagation();
  }, true);
}
