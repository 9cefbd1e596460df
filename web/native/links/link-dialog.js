// The confirmation shown before an address leaves the application: the same dialog in its own
// window and in the page's overlay. Every outside value goes in as text.
import { el } from '../ui/elements.js';
import { isDanger } from './risk.js';

const P = 'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';
// Icons drawn for this client; constant markup, never built from outside text.
const ICONS = {
  shield: '<path d="M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z"/><path d="M12 8v4M12 15h.01"/>',
  globe: '<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18"/>',
  lock: '<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>',
  unlock: '<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 7.5-2"/>',
  alert: '<path d="M12 3l10 18H2z"/><path d="M12 10v4M12 17h.01"/>',
};

function icon(name, size = 18) {
  const span = document.createElement('span');
  span.className = `ext-link-icon ext-link-icon-${name}`;
  span.innerHTML = `<svg viewBox="0 0 24 24" width="${size}" height="${size}" aria-hidden="true" ${P}>${ICONS[name]}</svg>`;
  return span;
}

const TIPS = ['Check the site name is exactly what you expect.',
  'Never enter your password, OTP, or GCash/bank details. Quelvane staff never ask.',
  'Don’t download files from people you don’t trust.', 'Suspicious? Go back and report the user.'];

const COPY_SHOWN_MS = 1600;

// options: { url, source, reasons, dragRegions, onBack(), onOpen({ trust }), copy(text) → Promise<boolean> }
// Answers { root, backButton, openButton, danger }.
export function buildLinkDialog({ url, source, reasons, dragRegions = false, onBack, onOpen, copy }) {
  const u = new URL(url);
  const danger = isDanger(reasons);
  const root = el('div', danger ? 'ext-link-dialog is-danger' : 'ext-link-dialog');
  root.setAttribute('role', 'alertdialog');
  root.setAttribute('aria-modal', 'true');
  root.setAttribute('aria-labelledby', 'ext-link-title');
  root.setAttribute('aria-describedby', 'ext-link-desc');

  const head = el('div', 'ext-link-head');
  const title = el('h2', 'ext-link-title', danger ? 'Be careful with this link' : 'You’re leaving Quelvane');
  title.id = 'ext-link-title';
  const desc = el('p', 'ext-link-desc', 'This site is ');
  desc.id = 'ext-link-desc';
  desc.append(el('b', '', 'not owned or verified by Quelvane'), ', and we aren’t responsible for its content or safety.');
  head.append(icon('shield', 28), title, desc);
  if (dragRegions) for (const e of [head, ...head.querySelectorAll('*')]) e.setAttribute('data-framework-drag-region', '');

  const dest = el('div', 'ext-link-dest');
  const hostRow = el('div', 'ext-link-host-row');
  const secure = u.protocol === 'https:';
  const badge = el('span', secure ? 'ext-link-proto ok' : 'ext-link-proto bad');
  badge.append(icon(secure ? 'lock' : 'unlock', 12), secure ? 'HTTPS' : 'HTTP');
  hostRow.append(icon('globe', 16), el('span', 'ext-link-host', u.hostname), badge);
  const full = el('div', 'ext-link-url', `${u.protocol}//`);
  full.append(el('b', '', u.host), `${u.pathname}${u.search}${u.hash}`);
  dest.append(el('div', 'ext-link-label', 'Destination'), hostRow, full, el('div', 'ext-link-from', `From ${source}. Links aren’t reviewed.`));
  root.append(head, dest);

  if (reasons.length) {
    const list = el('ul', 'ext-link-warnings');
    list.setAttribute('aria-label', 'Warnings about this link');
    for (const r of reasons) {
      const li = el('li', r.level);
      const body = el('span', 'ext-link-warning-text');
      body.append(el('b', '', r.title), ' ', r.text);
      li.append(icon('alert', 16), body);
      list.append(li);
    }
    root.append(list);
  }

  const tips = el('div', 'ext-link-tips');
  const tipList = el('ul');
  for (const t of TIPS) tipList.append(el('li', '', t));
  tips.append(el('div', 'ext-link-label', 'Stay safe'), tipList);
  root.append(tips);

  let trust = null;
  if (!danger) {
    const label = el('label', 'ext-link-trust');
    trust = el('input');
    trust.type = 'checkbox';
    label.append(trust, ` Don’t ask again for ${u.hostname.toLowerCase()} this session`);
    root.append(label);
  }

  const actions = el('div', 'ext-link-actions');
  const copyButton = el('button', 'ext-link-copy', 'Copy link');
  const backButton = el('button', 'ext-link-back', 'Go back');
  const openButton = el('button', danger ? 'ext-link-open danger' : 'ext-link-open', danger ? 'Open anyway' : 'Open link');
  for (const b of [copyButton, backButton, openButton]) b.type = 'button';
  actions.append(copyButton, el('span', 'ext-link-spacer'), backButton, openButton);
  root.append(actions);

  let copyTimer = null;
  copyButton.addEventListener('click', async () => {
    let ok = false;
    try { ok = await copy(url); } catch { ok = false; }
    copyButton.textContent = ok ? 'Copied' : 'Copy failed';
    copyButton.classList.toggle('done', ok);
    clearTimeout(copyTimer);
    copyTimer = setTimeout(() => {
      copyButton.textContent = 'Copy link';
      copyButton.classList.remove('done');
    }, COPY_SHOWN_MS);
  });
  backButton.addEventListener('click', () => onBack());
  openButton.addEventListener('click', () => onOpen({ trust: !!trust?.checked }));
  return { root, backButton, openButton, danger };
}

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

// While the dialog is open every key stops at it: Tab cycles its controls, Escape goes back.
// Answers the function that ends the trap.
export function trapKeys(root, onEscape) {
  const onKey = (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onEscape();
      return;
    }
    if (e.key === 'Tab') {
      const items = [...root.querySelectorAll(FOCUSABLE)].filter((x) => !x.disabled && x.offsetParent !== null);
      if (items.length) {
        e.preventDefault();
        const at = items.indexOf(document.activeElement);
        const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : (at + 1) % items.length;
        items[next].focus();
      }
    }
    e.stopPropagation();
  };
  document.addEventListener('keydown', onKey, true);
  return () => document.removeEventListener('keydown', onKey, true);
}
