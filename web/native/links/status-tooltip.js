// The tooltip with the full, linked text of a custom status that is cut off on screen.
import { el } from '../ui/elements.js';
import { statusHtml } from './linkify.js';
import { ensureLinkStyle } from './link-style.js';

export const STATUS_SELECTOR = '[data-status-tip], #user-bar-custom-status, #home-custom-status, .friend-status-text';
const OWN = new Set(['user-bar-custom-status', 'home-custom-status']);
const SHOW_MS = 280;
const HIDE_MS = 160;
const GAP = 6;
const EDGE = 8;
const BUBBLE = '<svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor" ' +
  'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M21 12a8 8 0 0 1-11.6 7.1L4 20l1-4.6A8 8 0 1 1 21 12z"/></svg>';

// "Your status", the element's own label, "{name}’s status" from its list row, else "Status".
export function statusLabel(anchor) {
  if (OWN.has(anchor.id)) return 'Your status';
  const own = anchor.getAttribute('data-status-tip');
  if (own) return own;
  const row = anchor.closest('.friend-item, .friend-row, .user-item, li');
  const name = row?.querySelector('.friend-name, .user-item-name')?.textContent.trim();
  return name ? `${name}’s status` : 'Status';
}

const state = { tip: null, target: null, showTimer: null, hideTimer: null };

export function hideStatusTip() {
  clearTimeout(state.showTimer);
  clearTimeout(state.hideTimer);
  state.showTimer = null;
  state.hideTimer = null;
  state.target = null;
  if (state.tip) state.tip.style.display = 'none';
}

function tipElement() {
  if (state.tip?.isConnected) return state.tip;
  ensureLinkStyle();
  const tip = el('div', 'status-tip');
  tip.setAttribute('role', 'tooltip');
  tip.style.display = 'none';
  tip.addEventListener('mouseenter', () => clearTimeout(state.hideTimer));
  tip.addEventListener('mouseleave', (e) => leave(e.relatedTarget));
  document.body.appendChild(tip);
  state.tip = tip;
  return tip;
}

function show(anchor) {
  const text = (anchor.getAttribute('data-status-text') ?? anchor.textContent ?? '').trim();
  if (!text || anchor.scrollWidth - anchor.clientWidth <= 1) return;
  const tip = tipElement();
  const head = el('div', 'status-tip-head');
  const icon = el('span', 'status-tip-icon');
  icon.innerHTML = BUBBLE;
  head.append(icon, el('span', '', statusLabel(anchor)));
  const body = el('div', 'status-tip-body');
  // The status linkifier escapes the text and builds the links itself.
  body.innerHTML = statusHtml(text);
  tip.replaceChildren(head, body);
  tip.style.display = '';
  const r = anchor.getBoundingClientRect();
  const h = tip.offsetHeight;
  const w = tip.offsetWidth;
  const below = r.bottom + GAP + h <= window.innerHeight - EDGE;
  tip.classList.toggle('above', !below);
  tip.style.top = `${Math.round(below ? r.bottom + GAP : r.top - GAP - h)}px`;
  tip.style.left = `${Math.round(Math.max(EDGE, Math.min(r.left, window.innerWidth - w - EDGE)))}px`;
}

function leave(to) {
  if (to && (state.tip?.contains(to) || state.target?.contains(to))) return;
  clearTimeout(state.showTimer);
  clearTimeout(state.hideTimer);
  state.hideTimer = setTimeout(hideStatusTip, HIDE_MS);
}

export function startStatusTooltip() {
  document.addEventListener('mouseover', (e) => {
    const anchor = e.target?.closest?.(STATUS_SELECTOR);
    if (!anchor || anchor === state.target) return;
    clearTimeout(state.showTimer);
    clearTimeout(state.hideTimer);
    state.target = anchor;
    state.showTimer = setTimeout(() => { if (state.target === anchor) show(anchor); }, SHOW_MS);
  });
  document.addEventListener('mouseout', (e) => {
    const anchor = e.target?.closest?.(STATUS_SELECTOR);
    if (anchor && anchor === state.target) leave(e.relatedTarget);
  });
  const outside = (e) => { if (!state.tip?.contains(e.target)) hideStatusTip(); };
  document.addEventListener('scroll', outside, true);
  document.addEventListener('wheel', outside, { capture: true, passive: true });
  document.addEventListener('keydown', () => hideStatusTip(), true);
  window.addEventListener('blur', () => hideStatusTip());
}
