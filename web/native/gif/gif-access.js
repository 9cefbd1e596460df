// GIF search in rooms: who may use it (the server's mode and the member's plan), the room's GIF
// pop-over with trending, search and paging, and GIPHY's analytics pings (js/gif-access.js, which
// publishes __openGifServices and __gifAccessRefresh). It reaches the client only through __gifHost.
import { answerOf, apiAt } from '../net/http.js';
import { button, el } from '../ui/elements.js';

const REFRESH_MS = 30000;
const SOCKET_CHECK_MS = 1000;
const TYPE_DELAY_MS = 350;
const MORE_WITHIN_PX = 160;
const SKELETONS = 12;
const MAX_PAGE = 100;           // a page larger than any picker asks for is cut, never drawn whole
const MAX_TIMER_MS = 2147483647;
const LOCKED_TITLE = 'GIF Picker — needs a subscription (Services ▸ 🎞️ GIF)';
const BUTTONS = '.room-float-gif';

const host = () => window.__gifHost || null;
const access = { mode: 'free', allowed: true, hidden: false, isAdmin: false, canManage: false, subscription: null };
let refreshing = false;
let expiryTimer = null;
let boundSocket = null;
let pop = null;  // the open pop-over: { el, code, button, ... }

const isHidden = () => !!access.hidden || access.mode === 'hidden';
const isLocked = () => !access.allowed && !access.hidden && access.mode !== 'hidden';

function request(path) {
  const h = host();
  const t = h?.token();
  return t ? apiAt(h.api(path), { token: t, cache: 'no-store' }).then(answerOf) : Promise.reject(new Error('signed out'));
}

// ---- access

function applyAccess() {
  const root = document.documentElement;
  root.classList.toggle('gif-hidden', isHidden());
  root.classList.toggle('gif-locked', isLocked());
  const buttons = document.querySelectorAll(BUTTONS);
  for (let i = 0; i < buttons.length; i++) {
    const b = buttons[i];
    if (isLocked()) {
      if (b.dataset.gifOwnTitle === undefined) b.dataset.gifOwnTitle = b.getAttribute('title') || '';
      b.title = LOCKED_TITLE;
    } else if (b.dataset.gifOwnTitle !== undefined) {
      b.title = b.dataset.gifOwnTitle;
      delete b.dataset.gifOwnTitle;
    }
  }
  if ((isHidden() || isLocked()) && pop) closePop(false);
  clearTimeout(expiryTimer);
  expiryTimer = null;
  const sub = access.subscription;
  if (access.mode === 'subscription' && !access.isAdmin && sub?.expiresAt) {
    const left = Date.parse(sub.expiresAt) - Date.now();
    if (left > 0 && left < MAX_TIMER_MS) expiryTimer = setTimeout(refresh, left + 1000);
  }
}

function merge(fields) {
  ['mode', 'allowed', 'hidden', 'isAdmin', 'canManage', 'subscription'].forEach((k) => {
    if (fields?.[k] !== undefined) access[k] = fields[k];
  });
}

function refresh() {
  const h = host();
  if (refreshing || !h || !h.token()) return Promise.resolve();
  refreshing = true;
  return request('/api/gif/me').then((r) => {
    if (r.ok) merge(r.body);
  }, () => { /* failures change nothing */ }).then(() => {
    refreshing = false;
    applyAccess();
  });
}

function bindSocket() {
  const s = host()?.socket();
  if (!s || s === boundSocket) return;
  boundSocket = s;
  s.on('my-gif-subscription', (sub) => {
    access.subscription = sub && typeof sub === 'object' ? sub : null;
    refresh();
  });
  s.on('gif-access-changed', (p) => {
    if (!p || typeof p.mode !== 'string') return;
    access.mode = p.mode;
    access.hidden = p.mode === 'hidden';
    if (p.mode === 'free') access.allowed = true;
    applyAccess();
    refresh();
  });
  s.on('connect', refresh);
}

function openServices() {
  const h = host();
  try { if (h) { h.openServices(); return true; } } catch { /* fall through */ }
  return false;
}

// ---- analytics

const pinged = new WeakMap();  // image -> set of events sent

function ping(url) {
  if (typeof url !== 'string' || !/^https:\/\//i.test(url)) return;
  const full = `${url}${url.includes('?') ? '&' : '?'}ts=${Date.now()}`;
  try {
    fetch(full, { mode: 'no-cors', credentials: 'omit', keepalive: true, cache: 'no-store' }).catch(() => {
      new Image().src = full;
    });
  } catch {
    new Image().src = full;
  }
}

function pingOnce(img, kind) {
  const a = img?._gifAnalytics;
  if (!a || !a[kind]) return;
  const sent = pinged.get(img) || {};
  if (sent[kind]) return;
  sent[kind] = true;
  pinged.set(img, sent);
  ping(a[kind]);
}

const seenObserver = typeof IntersectionObserver === 'function' ? new IntersectionObserver((entries) => {
  entries.forEach((e) => {
    if (e.intersectionRatio >= 0.5) {
      pingOnce(e.target, 'onload');
      seenObserver.unobserve(e.target);
    }
  });
}, { threshold: [0.5] }) : null;

function watchSeen(img) {
  if (!img._gifAnalytics) return;
  if (seenObserver) seenObserver.observe(img);
  else pingOnce(img, 'onload');
}

// ---- results

// A result the picker may show: a preview address the host accepts; the posted one falls back to it.
function cleanResult(r) {
  if (!r || typeof r !== 'object') return null;
  const h = host();
  const tiny = h.mediaUrl(r.tiny);
  if (!tiny) return null;
  const full = r.full ? h.mediaUrl(r.full) : tiny;
  if (!full) return null;
  const a = r.analytics && typeof r.analytics === 'object' ? r.analytics : null;
  return { tiny, full, title: typeof r.title === 'string' ? r.title : '', analytics: a };
}

function tile(result) {
  const b = button('gif-tile');
  b._gifResult = result;
  const img = el('img');
  img.loading = 'lazy';
  img.decoding = 'async';
  img.src = result.tiny;
  img.alt = result.title || 'GIF';
  img.title = result.title;
  if (result.analytics) img._gifAnalytics = result.analytics;
  b.appendChild(img);
  return b;
}

const line = (cls, text) => el('div', cls, text);

// ---- the pop-over

function place() {
  if (!pop) return;
  const box = pop.el;
  const btn = pop.button.getBoundingClientRect();
  const pill = (pop.button.closest('.room-float-input-row') || pop.button).getBoundingClientRect();
  const w = box.offsetWidth;
  const h = box.offsetHeight;
  const left = Math.min(Math.max(8, pill.left), window.innerWidth - w - 8);
  let top = btn.top - h - 10;
  if (top < 8) top = Math.min(btn.bottom + 10, window.innerHeight - h - 8);
  box.style.left = `${Math.round(Math.max(8, left))}px`;
  box.style.top = `${Math.round(Math.max(8, top))}px`;
}

function build(code, opener) {
  const box = el('div', 'room-gif-pop');
  box.id = 'room-gif-pop';
  box.setAttribute('role', 'dialog');
  const head = el('div', 'gif-pop-head');
  const input = el('input', 'gif-pop-search');
  input.type = 'search';
  input.maxLength = 100;
  input.placeholder = 'Search GIPHY';
  input.autocomplete = 'off';
  head.appendChild(input);
  if (access.canManage) {
    const gear = button('gif-pop-gear', '⚙', { title: 'GIF settings' });
    gear.addEventListener('click', () => { if (window.GifSettings) window.GifSettings.open(); });
    head.appendChild(gear);
  }
  const close = button('gif-pop-close', '×', { title: 'Close' });
  close.addEventListener('click', () => { closePop(true); });
  head.appendChild(close);
  const label = line('gif-pop-label', 'Trending');
  const grid = el('div', 'gif-pop-grid');
  const foot = line('gif-pop-foot', 'Powered by GIPHY');
  box.appendChild(head);
  box.appendChild(label);
  box.appendChild(grid);
  box.appendChild(foot);
  return { el: box, code, button: opener, input, label, grid, seq: 0, text: '',
    offset: 0, more: false, loading: false, timer: null };
}

function showMessage(text, withSettings) {
  pop.grid.replaceChildren(line('gif-pop-empty', text));
  if (withSettings) {
    const b = button('btn btn-small gif-pop-open-settings', '⚙ Open GIF settings');
    b.addEventListener('click', () => { if (window.GifSettings) window.GifSettings.open(); });
    pop.grid.appendChild(b);
  }
}

function path(text, offset) {
  return text ? `/api/gif/search?q=${encodeURIComponent(text)}&offset=${offset}` : `/api/gif/trending?offset=${offset}`;
}

function handleRefusal(body, current) {
  if (body.code === 'gif_locked' || body.code === 'gif_hidden') {
    if (body.code === 'gif_locked') access.allowed = false;
    else access.hidden = true;
    closePop(false);
    refresh();
    if (body.code === 'gif_locked') openServices();
    return true;
  }
  if (!current) return true;
  if (body.error === 'gif_not_configured') {
    showMessage(access.canManage ? 'GIF search isn\'t set up yet — it needs a GIPHY API key.' : 'GIF search isn\'t available yet.',
      access.canManage);
    return true;
  }
  return false;
}

function firstPage() {
  const p = pop;
  const text = p.input.value.trim();
  const seq = ++p.seq;
  p.text = text;
  p.more = false;
  p.loading = true;
  p.label.textContent = text ? `Results for “${text}”` : 'Trending';
  const skeletons = document.createDocumentFragment();
  for (let i = 0; i < SKELETONS; i++) skeletons.appendChild(line('gif-tile gif-skeleton', ''));
  p.grid.replaceChildren(skeletons);
  request(path(text, 0)).then((r) => {
    if (pop !== p || seq !== p.seq) return;
    p.loading = false;
    if (!r.ok || r.body.error || r.body.code) {
      if (!handleRefusal(r.body, true)) {
        showMessage(typeof r.body.error === 'string' && r.body.error ? r.body.error : 'GIF search failed — check your connection.');
      }
      return;
    }
    const raw = Array.isArray(r.body.results) ? r.body.results.slice(0, MAX_PAGE) : [];
    const results = raw.map(cleanResult).filter(Boolean);
    if (!results.length) {
      showMessage(text ? `No GIFs found for “${text}”.` : 'No GIFs right now.');
      return;
    }
    const frag = document.createDocumentFragment();
    results.forEach((res) => { frag.appendChild(tile(res)); });
    p.grid.replaceChildren(frag);
    p.grid.scrollTop = 0;
    p.grid.querySelectorAll('img').forEach(watchSeen);
    p.offset = Number.isFinite(Number(r.body.next)) && r.body.next !== null ? Number(r.body.next) : raw.length;
    p.more = r.body.hasMore === true;
  }, () => {
    if (pop !== p || seq !== p.seq) return;
    p.loading = false;
    showMessage('GIF search failed — check your connection.');
  });
}

function nextPage() {
  const p = pop;
  if (!p || !p.more || p.loading) return;
  p.loading = true;
  const seq = p.seq;
  const loadingLine = line('gif-pop-more', 'Loading more…');
  p.grid.appendChild(loadingLine);
  request(path(p.text, p.offset)).then((r) => {
    loadingLine.remove();
    if (pop !== p || seq !== p.seq) return;
    p.loading = false;
    const raw = r.ok && Array.isArray(r.body.results) ? r.body.results.slice(0, MAX_PAGE) : [];
    if (!r.ok || r.body.error || r.body.code || !raw.length) {
      p.more = false;
      return;
    }
    const frag = document.createDocumentFragment();
    raw.map(cleanResult).filter(Boolean).forEach((res) => { frag.appendChild(tile(res)); });
    const before = p.grid.querySelectorAll('img').length;
    p.grid.appendChild(frag);
    [...p.grid.querySelectorAll('img')].slice(before).forEach(watchSeen);
    p.offset = Number.isFinite(Number(r.body.next)) && r.body.next !== null ? Number(r.body.next) : p.offset + raw.length;
    p.more = r.body.hasMore === true;
  }, () => {
    loadingLine.remove();
    if (pop === p && seq === p.seq) p.loading = false;
  });
}

function choose(button) {
  const result = button?._gifResult;
  if (!result || !pop) return;
  const img = button.querySelector('img');
  pingOnce(img, 'onclick');
  pingOnce(img, 'onsent');
  const h = host();
  if (h) h.sendRoom(pop.code, result.full);
  closePop(true);
}

function openPop(code, button) {
  const h = host();
  if (!h) return;
  if (pop) closePop(false);
  // The room's emoji completion makes way (its picker, a popup, closes as the pop-over opens).
  const completion = document.getElementById(`room-float-emoji-ac-${code}`);
  if (completion) completion.style.display = 'none';
  const p = pop = build(code, button);
  // A press or touch outside it and its button closes it (the pointer's press too, which a drag region
  // takes before any mousedown), as Escape does, which gives the button the focus back; it is placed
  // again on a resize and on scrolling outside it.
  p.popup = h.popup(p.el, { place, followOn: ['resize', 'scroll'], closeOn: ['pointerdown', 'mousedown', 'touchstart'],
    inside(e) { return p.button.contains(e.target); },
    onClose(how) { closed(p, p.focusBack || how === 'escape'); } });
  pop.input.addEventListener('input', () => {
    clearTimeout(pop.timer);
    pop.timer = setTimeout(firstPage, pop.input.value.trim() ? TYPE_DELAY_MS : 0);
  });
  pop.grid.addEventListener('scroll', () => {
    const g = pop.grid;
    if (g.scrollHeight - g.scrollTop - g.clientHeight <= MORE_WITHIN_PX) nextPage();
  });
  pop.grid.addEventListener('click', (e) => { choose(e.target.closest?.('.gif-tile')); });
  pop.grid.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target.classList?.contains('gif-tile')) {
      e.preventDefault();
      choose(e.target);
    }
  });
  pop.input.focus();
  firstPage();
}

function closePop(focusButton) {
  if (!pop) return;
  pop.focusBack = focusButton;
  pop.popup.close();
}

function closed(p, focusButton) {
  if (pop === p) pop = null;
  clearTimeout(p.timer);
  if (focusButton && p.button?.focus) p.button.focus();
}

// Caught before the room's own handlers, so that a hidden or locked picker never opens.
function onGifButton(e) {
  const button = e.target?.closest ? e.target.closest(BUTTONS) : null;
  if (!button) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (isHidden()) return;
  if (isLocked()) { openServices(); return; }
  const code = (button.id || '').startsWith('room-float-gif-btn-') ? button.id.slice('room-float-gif-btn-'.length) : '';
  if (!code) return;
  if (pop?.code === code) { closePop(true); return; }
  openPop(code, button);
}

export { openServices };

// The socket and the access checked again and again, from the moment the window's client gives the
// scripts their host (it does so in the kinds that show a room's GIF button or the GIF settings). A
// window without one has no socket to bind and nothing to ask the server for, so it keeps no timers.
let checks = null;
function follow() {
  if (checks || !host()) return;
  checks = [setInterval(bindSocket, SOCKET_CHECK_MS), setInterval(refresh, REFRESH_MS)];
  bindSocket();
}

// Access again, and the open search run again under it. The host calls it once it is in place.
export function refreshAccess() {
  follow();
  return refresh().then(() => { if (pop) firstPage(); });
}

// The picker's click, the socket and the access kept up for the life of the page. Answers a stop for
// the repeating checks.
export function startGifAccess() {
  document.addEventListener('click', onGifButton, true);
  window.addEventListener('focus', refresh);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') refresh(); });
  follow();
  refresh();
  return () => {
    if (checks) checks.forEach(clearInterval);
    checks = null;
  };
}
