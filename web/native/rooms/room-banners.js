// The server's promotional banners above every room browser: fetch, time windows, themes, icons and
// actions (the page global VuskRoomBanners of js/room-banners.js).
import { answerOf, apiAt } from '../net/http.js';
import { escapeHtml as esc } from '../util/escape.js';

const THEMES = {
  studio: { label: 'Studio (pink → purple)', colors: ['#ff4d8d', '#b44dff', '#7c5cff'], ink: '#7c2bd9', badge: '#c2187a' },
  ocean: { label: 'Ocean', colors: ['#0ea5e9', '#2563eb', '#4f46e5'], ink: '#1d4ed8', badge: '#1d4ed8' },
  sunset: { label: 'Sunset', colors: ['#f97316', '#ef4444', '#db2777'], ink: '#c2410c', badge: '#c2410c' },
  emerald: { label: 'Emerald', colors: ['#10b981', '#059669', '#0d9488'], ink: '#047857', badge: '#047857' },
  gold: { label: 'Gold', colors: ['#f59e0b', '#d97706', '#b45309'], ink: '#92400e', badge: '#92400e' },
  midnight: { label: 'Midnight', colors: ['#475569', '#1e293b', '#0f172a'], ink: '#1e293b', badge: '#1e293b' },
};
const svg = (body) => '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" ' +
  `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
const ICONS = {
  mic: svg('<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5 11a7 7 0 0 0 14 0M12 18v3"/>'),
  star: svg('<path d="M12 3l2.7 5.6 6.1.8-4.5 4.2 1.1 6.1L12 16.8 6.6 19.7l1.1-6.1L3.2 9.4l6.1-.8z"/>'),
  gift: svg('<rect x="3" y="8" width="18" height="5" rx="1"/><path d="M5 13v8h14v-8M12 8v13M12 8c-2-4-6-4-6-1.5S9 8 12 8zM12 8c2-4 6-4 6-1.5S15 8 12 8z"/>'),
  calendar: svg('<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/>'),
  music: svg('<path d="M9 18V5l11-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="17" cy="16" r="3"/>'),
  megaphone: svg('<path d="M3 11v2a1 1 0 0 0 1 1h3l9 5V5L7 10H4a1 1 0 0 0-1 1zM7 14l1.5 6H11l-1-5.5M19 9a3 3 0 0 1 0 6"/>'),
  trophy: svg('<path d="M8 4h8v5a4 4 0 0 1-8 0zM8 6H4a4 4 0 0 0 4 4M16 6h4a4 4 0 0 1-4 4M12 13v4M8 21h8M9 17h6v4H9z"/>'),
  sparkles: svg('<path d="M12 3l1.8 4.7L18.5 9.5l-4.7 1.8L12 16l-1.8-4.7L5.5 9.5l4.7-1.8zM19 15l.8 2.2L22 18l-2.2.8L19 21l-.8-2.2L16 18l2.2-.8zM5 15l.6 1.4L7 17l-1.4.6L5 19l-.6-1.4L3 17l1.4-.6z"/>'),
  video: svg('<rect x="2" y="6" width="14" height="12" rx="2"/><path d="M16 10l6-3.5v11L16 14z"/>'),
  heart: svg('<path d="M12 20s-7.5-4.6-9.2-9.3C1.6 7.2 4 4 7.3 4c2 0 3.6 1.1 4.7 2.7C13.1 5.1 14.7 4 16.7 4 20 4 22.4 7.2 21.2 10.7 19.5 15.4 12 20 12 20z"/>'),
};
const ARROW = '<svg viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" ' +
  'stroke-linejoin="round" aria-hidden="true"><path d="M3 8h10M9 4l4 4-4 4"/></svg>';
// The room browser of the rooms pop-out: its toolbar heads the list, so the banners go above it.
const BROWSER = '.home-room-toolbar';
const CONTAINER = 'qv-promo-banners';
const RERENDER_AFTER_MS = 500;
const MAX_TIMER_MS = 2147483000;
const FAST_ROUNDS = 40;
const FAST_MS = 500;
const SLOW_MS = 5000;

let opts = {};
let banners = null;  // null until a first successful fetch
let fetching = false;
let fetchAgain = false;  // a refetch asked for while one runs follows it, so no update is lost
let renderTimer = null;
let attached = null;
let lastAdmin = null;

const call = (name) => {
  const fn = opts[name];
  try { return typeof fn === 'function' ? fn() : fn; } catch { return undefined; }
};
const isAdmin = () => !!call('isAdmin');
const apiBase = () => String(call('apiBase') || '').replace(/\/+$/, '');

const validColour = (c) => typeof c === 'string' && /^#[0-9a-f]{6}$/i.test(c);
function colours(banner) {
  const theme = THEMES[banner.theme];
  if (theme) return { c: theme.colors, ink: theme.ink, badge: theme.badge };
  const given = (Array.isArray(banner.colors) ? banner.colors : []).filter(validColour);
  const c = THEMES.studio.colors.map((fallback, i) => given[i] || fallback);
  return { c, ink: c[2], badge: c[2] };
}

const time = (text) => {
  const t = text ? Date.parse(text) : NaN;
  return isNaN(t) ? null : t;
};
function inWindow(banner, now) {
  const start = time(banner.startsAt);
  const end = time(banner.endsAt);
  return (start === null || now >= start) && (end === null || now < end);
}

function bannerHtml(banner) {
  const b = banner || {};
  const action = b.action && b.action !== 'none' ? String(b.action) : '';
  const tag = action ? 'button' : 'div';
  const col = colours(b);
  const style = `--qsb-c1:${col.c[0]};--qsb-c2:${col.c[1]};--qsb-c3:${col.c[2]};` +
    `--qsb-ink:${col.ink};--qsb-badge:${col.badge}`;
  const title = b.title === undefined || b.title === null ? '' : String(b.title);
  const sub = b.subtitle === undefined || b.subtitle === null ? '' : String(b.subtitle);
  const subShort = b.subtitleShort === undefined || b.subtitleShort === null ? sub : String(b.subtitleShort);
  let attrs = ` class="qv-studio-banner qv-promo-banner${action ? '' : ' is-static'}"` +
    ` data-banner-id="${esc(b.id)}" data-action="${esc(action || 'none')}" style="${style}"`;
  if (action) attrs = ` type="button"${attrs} aria-label="${esc(sub ? `${title} — ${sub}` : title)}"`;
  const icon = Object.prototype.hasOwnProperty.call(ICONS, b.icon)
    ? `<span class="qsb-icon">${ICONS[b.icon]}</span>`
    : `<span class="qsb-icon qsb-emoji" aria-hidden="true">${esc(b.icon || '★')}</span>`;
  const badge = b.badge ? `<span class="qsb-new">${esc(b.badge)}</span>` : '';
  const subtitle = sub || subShort ? `<span class="qsb-sub"><span class="qsb-sub-long">${esc(sub)}</span>` +
    `<span class="qsb-sub-short">${esc(subShort)}</span></span>` : '';
  const text = '<span class="qsb-text"><span class="qsb-title">' +
    `<span class="qsb-title-text">${esc(title)}</span>${badge}</span>${subtitle}</span>`;
  const eq = b.eq === true ? '<span class="qsb-eq" aria-hidden="true"><i></i><i></i><i></i><i></i><i></i></span>' : '';
  let cta = '';
  if (action) {
    cta = b.ctaLabel ? `<span class="qsb-cta">${esc(b.ctaLabel)}${ARROW}</span>`
      : `<span class="qsb-cta qsb-cta--icon">${ARROW}</span>`;
  }
  return `<${tag}${attrs}>${icon}${text}${eq}${cta}</${tag}>`;
}

function scheduleRerender(now) {
  clearTimeout(renderTimer);
  let next = null;
  (banners || []).forEach((b) => {
    [time(b.startsAt), time(b.endsAt)].forEach((t) => {
      if (t !== null && t > now && (next === null || t < next)) next = t;
    });
  });
  if (next !== null) renderTimer = setTimeout(render, Math.min(next - now + RERENDER_AFTER_MS, MAX_TIMER_MS));
}

function render() {
  if (!banners) return;
  const now = Date.now();
  const shown = banners.filter((b) => inWindow(b, now));
  let html = shown.map(bannerHtml).join('');
  if (isAdmin()) {
    html += '<button type="button" class="qv-promo-manage" title="Add, edit, hide or remove these banners">' +
      `${shown.length ? 'Manage banners' : 'Add a banner'}</button>`;
  }
  document.querySelectorAll(`.${CONTAINER}`).forEach((box) => {
    if (box._qsbHtml !== html) {
      box.innerHTML = html;
      box._qsbHtml = html;
    }
    box.style.display = html ? '' : 'none';
  });
  scheduleRerender(now);
}

// The banners, the server's and the loop that follows the socket, are kept only while the page has a
// room browser to show them above: a window without one (a conversation, settings, a profile) asks the
// server for nothing and keeps no timer, until one appears.
let following = false;
function startFollowing() {
  if (following || !document.querySelector(BROWSER)) return false;
  following = true;
  followUp(0);
  return true;
}

function ensureContainers() {
  document.querySelectorAll(BROWSER).forEach((el) => {
    const prev = el.previousElementSibling;
    if (prev && prev.classList.contains(CONTAINER)) return;
    const box = document.createElement('div');
    box.className = CONTAINER;
    box.style.display = 'none';
    const cs = getComputedStyle(el);
    box.style.marginLeft = cs.marginLeft;
    box.style.marginRight = cs.marginRight;
    el.parentNode.insertBefore(box, el);
  });
  render();
}

function refresh() {
  if (fetching) {
    fetchAgain = true;
    return Promise.resolve();
  }
  fetching = true;
  return apiAt(`${apiBase()}/api/room-banners`, { token: call('getToken'), cache: 'no-store' }).then(answerOf)
    .then((res) => (res.ok ? res.body : null))
    .then((body) => {
      if (body && Array.isArray(body.banners)) {
        banners = body.banners.filter((b) => b && typeof b === 'object');
        render();
      }
    })
    .catch(() => { /* the banners shown stay as they are */ })
    .then(() => {
      fetching = false;
      if (fetchAgain) {
        fetchAgain = false;
        return refresh();
      }
      return undefined;
    });
}

// A new socket (after a reconnect or a new sign-in) is picked up for as long as the page lives.
function followUp(round) {
  const socket = call('getSocket');
  if (socket && socket !== attached && typeof socket.on === 'function') {
    attached = socket;
    socket.on('room-banners-updated', refresh);
    socket.on('connect', refresh);
  }
  const admin = isAdmin();
  if (lastAdmin !== null && admin !== lastAdmin) render();
  lastAdmin = admin;
  setTimeout(() => { followUp(round + 1); }, round < FAST_ROUNDS ? FAST_MS : SLOW_MS);
}

const isHttp = (url) => {
  try { return /^https?:$/.test(new URL(url).protocol); } catch { return false; }
};
function openUrl(url) {
  if (!url) return;
  let target = String(url);
  if (target.startsWith('/')) target = (apiBase() || location.origin) + target;
  if (!isHttp(target)) return;
  if (typeof opts.openUrl === 'function') opts.openUrl(target);
  else window.open(target, '_blank', 'noopener');
}

function onClick(e) {
  const el = e.target?.closest ? e.target : null;
  if (!el) return;
  if (el.closest('.qv-promo-manage')) {
    if (typeof opts.openManager === 'function') opts.openManager();
    return;
  }
  const node = el.closest('button.qv-promo-banner');
  if (!node || !banners) return;
  const banner = banners.find((b) => String(b.id) === node.getAttribute('data-banner-id'));
  if (!banner) return;
  if (banner.action === 'studio') {
    if (typeof opts.openStudio === 'function') opts.openStudio();
  } else if (banner.action === 'whatsnew') {
    if (typeof window.VuskWhatsNew?.open === 'function') window.VuskWhatsNew.open('latest');
  } else if (banner.action === 'url') {
    openUrl(banner.url);
  }
}

let started = false;
function init(options) {
  opts = options || {};
  if (started) return refresh();
  started = true;
  document.addEventListener('click', onClick);
  let pending = false;
  new MutationObserver((records) => {
    const relevant = records.some((r) =>
      [...r.addedNodes].some((n) => n.nodeType === 1 && (n.matches(BROWSER) || n.querySelector(BROWSER))) ||
      [...r.removedNodes].some((n) => n.nodeType === 1 &&
        (n.classList.contains(CONTAINER) || n.querySelector(`.${CONTAINER}`))));
    if (!relevant || pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      if (startFollowing()) refresh();
      ensureContainers();
    });
  }).observe(document.documentElement, { childList: true, subtree: true });
  const now = startFollowing();
  ensureContainers();
  return now ? refresh() : Promise.resolve();
}

export const VuskRoomBanners = { init, refresh, bannerHtml, THEMES, ICONS };
