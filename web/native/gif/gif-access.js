// GIF search in rooms: who may use it (the server's mode and the member's plan), the room's GIF
// pop-over with trending, search and paging, and GIPHY's analytics pings (js/gif-access.js, which
// publishes __openGifServices and __gifAccessRefresh). It reaches the client only through __gifHost.
import { answerOf, apiAt } from '../net/http.js';
import { button, el } from '../ui/elements.js';

var REFRESH_MS = 30000;
var SOCKET_CHECK_MS = 1000;
var TYPE_DELAY_MS = 350;
var MORE_WITHIN_PX = 160;
var SKELETONS = 12;
var MAX_PAGE = 100;           // a page larger than any picker asks for is cut, never drawn whole
var MAX_TIMER_MS = 2147483647;
var LOCKED_TITLE = 'GIF Picker — needs a subscription (Services ▸ 🎞️ GIF)';
var BUTTONS = '.room-float-gif';

var host = function () { return window.__gifHost || null; };
var access = { mode: 'free', allowed: true, hidden: false, isAdmin: false, canManage: false, subscription: null };
var refreshing = false;
var expiryTimer = null;
var boundSocket = null;
var pop = null;  // the open pop-over: { el, code, button, ... }

var isHidden = function () { return !!access.hidden || access.mode === 'hidden'; };
var isLocked = function () { return !access.allowed && !access.hidden && access.mode !== 'hidden'; };

function request(path) {
  var h = host();
  var t = h && h.token();
  return t ? apiAt(h.api(path), { token: t, cache: 'no-store' }).then(answerOf) : Promise.reject(new Error('signed out'));
}

// ---- access

function applyAccess() {
  var root = document.documentElement;
  root.classList.toggle('gif-hidden', isHidden());
  root.classList.toggle('gif-locked', isLocked());
  var buttons = document.querySelectorAll(BUTTONS);
  for (var i = 0; i < buttons.length; i++) {
    var b = buttons[i];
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
  var sub = access.subscription;
  if (access.mode === 'subscription' && !access.isAdmin && sub && sub.expiresAt) {
    var left = Date.parse(sub.expiresAt) - Date.now();
    if (left > 0 && left < MAX_TIMER_MS) expiryTimer = setTimeout(refresh, left + 1000);
  }
}

function merge(fields) {
  ['mode', 'allowed', 'hidden', 'isAdmin', 'canManage', 'subscription'].forEach(function (k) {
    if (fields && fields[k] !== undefined) access[k] = fields[k];
  });
}

function refresh() {
  var h = host();
  if (refreshing || !h || !h.token()) return Promise.resolve();
  refreshing = true;
  return request('/api/gif/me').then(function (r) {
    if (r.ok) merge(r.body);
  }, function () { /* failures change nothing */ }).then(function () {
    refreshing = false;
    applyAccess();
  });
}

function bindSocket() {
  var h = host();
  var s = h && h.socket();
  if (!s || s === boundSocket) return;
  boundSocket = s;
  s.on('my-gif-subscription', function (sub) {
    access.subscription = sub && typeof sub === 'object' ? sub : null;
    refresh();
  });
  s.on('gif-access-changed', function (p) {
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
  var h = host();
  try { if (h) { h.openServices(); return true; } } catch (e) { /* fall through */ }
  return false;
}

// ---- analytics

var pinged = new WeakMap();  // image -> set of events sent

function ping(url) {
  if (typeof url !== 'string' || !/^https:\/\//i.test(url)) return;
  var full = url + (url.indexOf('?') >= 0 ? '&' : '?') + 'ts=' + Date.now();
  try {
    fetch(full, { mode: 'no-cors', credentials: 'omit', keepalive: true, cache: 'no-store' }).catch(function () {
      new Image().src = full;
    });
  } catch (e) {
    new Image().src = full;
  }
}

function pingOnce(img, kind) {
  var a = img && img._gifAnalytics;
  if (!a || !a[kind]) return;
  var sent = pinged.get(img) || {};
  if (sent[kind]) return;
  sent[kind] = true;
  pinged.set(img, sent);
  ping(a[kind]);
}

var seenObserver = typeof IntersectionObserver === 'function' ? new IntersectionObserver(function (entries) {
  entries.forEach(function (e) {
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
  var h = host();
  var tiny = h.mediaUrl(r.tiny);
  if (!tiny) return null;
  var full = r.full ? h.mediaUrl(r.full) : tiny;
  if (!full) return null;
  var a = r.analytics && typeof r.analytics === 'object' ? r.analytics : null;
  return { tiny: tiny, full: full, title: typeof r.title === 'string' ? r.title : '', analytics: a };
}

function tile(result) {
  var b = button('gif-tile');
  b._gifResult = result;
  var img = el('img');
  img.loading = 'lazy';
  img.decoding = 'async';
  img.src = result.tiny;
  img.alt = result.title || 'GIF';
  img.title = result.title;
  if (result.analytics) img._gifAnalytics = result.analytics;
  b.appendChild(img);
  return b;
}

var line = function (cls, text) { return el('div', cls, text); };

// ---- the pop-over

function place() {
  if (!pop) return;
  var box = pop.el;
  var btn = pop.button.getBoundingClientRect();
  var pill = (pop.button.closest('.room-float-input-row') || pop.button).getBoundingClientRect();
  var w = box.offsetWidth;
  var h = box.offsetHeight;
  var left = Math.min(Math.max(8, pill.left), window.innerWidth - w - 8);
  var top = btn.top - h - 10;
  if (top < 8) top = Math.min(btn.bottom + 10, window.innerHeight - h - 8);
  box.style.left = Math.round(Math.max(8, left)) + 'px';
  box.style.top = Math.round(Math.max(8, top)) + 'px';
}

function build(code, opener) {
  var box = el('div', 'room-gif-pop');
  box.id = 'room-gif-pop';
  box.setAttribute('role', 'dialog');
  var head = el('div', 'gif-pop-head');
  var input = el('input', 'gif-pop-search');
  input.type = 'search';
  input.maxLength = 100;
  input.placeholder = 'Search GIPHY';
  input.autocomplete = 'off';
  head.appendChild(input);
  if (access.canManage) {
    var gear = button('gif-pop-gear', '⚙', { title: 'GIF settings' });
    gear.addEventListener('click', function () { if (window.GifSettings) window.GifSettings.open(); });
    head.appendChild(gear);
  }
  var close = button('gif-pop-close', '×', { title: 'Close' });
  close.addEventListener('click', function () { closePop(true); });
  head.appendChild(close);
  var label = line('gif-pop-label', 'Trending');
  var grid = el('div', 'gif-pop-grid');
  var foot = line('gif-pop-foot', 'Powered by GIPHY');
  box.appendChild(head);
  box.appendChild(label);
  box.appendChild(grid);
  box.appendChild(foot);
  return { el: box, code: code, button: opener, input: input, label: label, grid: grid, seq: 0, text: '',
    offset: 0, more: false, loading: false, timer: null };
}

function showMessage(text, withSettings) {
  pop.grid.replaceChildren(line('gif-pop-empty', text));
  if (withSettings) {
    var b = button('btn btn-small gif-pop-open-settings', '⚙ Open GIF settings');
    b.addEventListener('click', function () { if (window.GifSettings) window.GifSettings.open(); });
    pop.grid.appendChild(b);
  }
}

function path(text, offset) {
  return text ? '/api/gif/search?q=' + encodeURIComponent(text) + '&offset=' + offset : '/api/gif/trending?offset=' + offset;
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
  var p = pop;
  var text = p.input.value.trim();
  var seq = ++p.seq;
  p.text = text;
  p.more = false;
  p.loading = true;
  p.label.textContent = text ? 'Results for “' + text + '”' : 'Trending';
  var skeletons = document.createDocumentFragment();
  for (var i = 0; i < SKELETONS; i++) skeletons.appendChild(line('gif-tile gif-skeleton', ''));
  p.grid.replaceChildren(skeletons);
  request(path(text, 0)).then(function (r) {
    if (pop !== p || seq !== p.seq) return;
    p.loading = false;
    if (!r.ok || r.body.error || r.body.code) {
      if (!handleRefusal(r.body, true)) showMessage(typeof r.body.error === 'string' && r.body.error ? r.body.error : 'GIF search failed — check your connection.');
      return;
    }
    var raw = Array.isArray(r.body.results) ? r.body.results.slice(0, MAX_PAGE) : [];
    var results = raw.map(cleanResult).filter(Boolean);
    if (!results.length) {
      showMessage(text ? 'No GIFs found for “' + text + '”.' : 'No GIFs right now.');
      return;
    }
    var frag = document.createDocumentFragment();
    results.forEach(function (res) { frag.appendChild(tile(res)); });
    p.grid.replaceChildren(frag);
    p.grid.scrollTop = 0;
    p.grid.querySelectorAll('img').forEach(watchSeen);
    p.offset = Number.isFinite(Number(r.body.next)) && r.body.next !== null ? Number(r.body.next) : raw.length;
    p.more = r.body.hasMore === true;
  }, function () {
    if (pop !== p || seq !== p.seq) return;
    p.loading = false;
    showMessage('GIF search failed — check your connection.');
  });
}

function nextPage() {
  var p = pop;
  if (!p || !p.more || p.loading) return;
  p.loading = true;
  var seq = p.seq;
  var loadingLine = line('gif-pop-more', 'Loading more…');
  p.grid.appendChild(loadingLine);
  request(path(p.text, p.offset)).then(function (r) {
    loadingLine.remove();
    if (pop !== p || seq !== p.seq) return;
    p.loading = false;
    var raw = r.ok && Array.isArray(r.body.results) ? r.body.results.slice(0, MAX_PAGE) : [];
    if (!r.ok || r.body.error || r.body.code || !raw.length) {
      p.more = false;
      return;
    }
    var frag = document.createDocumentFragment();
    raw.map(cleanResult).filter(Boolean).forEach(function (res) { frag.appendChild(tile(res)); });
    var before = p.grid.querySelectorAll('img').length;
    p.grid.appendChild(frag);
    Array.prototype.slice.call(p.grid.querySelectorAll('img'), before).forEach(watchSeen);
    p.offset = Number.isFinite(Number(r.body.next)) && r.body.next !== null ? Number(r.body.next) : p.offset + raw.length;
    p.more = r.body.hasMore === true;
  }, function () {
    loadingLine.remove();
    if (pop === p && seq === p.seq) p.loading = false;
  });
}

function choose(button) {
  var result = button && button._gifResult;
  if (!result || !pop) return;
  var img = button.querySelector('img');
  pingOnce(img, 'onclick');
  pingOnce(img, 'onsent');
  var h = host();
  if (h) h.sendRoom(pop.code, result.full);
  closePop(true);
}

function openPop(code, button) {
  var h = host();
  if (!h) return;
  if (pop) closePop(false);
  // The room's emoji completion makes way (its picker, a popup, closes as the pop-over opens).
  var completion = document.getElementById('room-float-emoji-ac-' + code);
  if (completion) completion.style.display = 'none';
  var p = pop = build(code, button);
  // A press or touch outside it and its button closes it (the pointer's press too, which a drag region
  // takes before any mousedown), as Escape does, which gives the button the focus back; it is placed
  // again on a resize and on scrolling outside it.
  p.popup = h.popup(p.el, { place: place, followOn: ['resize', 'scroll'], closeOn: ['pointerdown', 'mousedown', 'touchstart'],
    inside: function (e) { return p.button.contains(e.target); },
    onClose: function (how) { closed(p, p.focusBack || how === 'escape'); } });
  pop.input.addEventListener('input', function () {
    clearTimeout(pop.timer);
    pop.timer = setTimeout(firstPage, pop.input.value.trim() ? TYPE_DELAY_MS : 0);
  });
  pop.grid.addEventListener('scroll', function () {
    var g = pop.grid;
    if (g.scrollHeight - g.scrollTop - g.clientHeight <= MORE_WITHIN_PX) nextPage();
  });
  pop.grid.addEventListener('click', function (e) { choose(e.target.closest && e.target.closest('.gif-tile')); });
  pop.grid.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && e.target.classList && e.target.classList.contains('gif-tile')) {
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
  if (focusButton && p.button && p.button.focus) p.button.focus();
}

// Caught before the room's own handlers, so that a hidden or locked picker never opens.
function onGifButton(e) {
  var button = e.target && e.target.closest ? e.target.closest(BUTTONS) : null;
  if (!button) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (isHidden()) return;
  if (isLocked()) { openServices(); return; }
  var code = (button.id || '').indexOf('room-float-gif-btn-') === 0 ? button.id.slice('room-float-gif-btn-'.length) : '';
  if (!code) return;
  if (pop && pop.code === code) { closePop(true); return; }
  openPop(code, button);
}

export { openServices };

// The socket and the access checked again and again, from the moment the window's client gives the
// scripts their host (it does so in the kinds that show a room's GIF button or the GIF settings). A
// window without one has no socket to bind and nothing to ask the server for, so it keeps no timers.
var checks = null;
function follow() {
  if (checks || !host()) return;
  checks = [setInterval(bindSocket, SOCKET_CHECK_MS), setInterval(refresh, REFRESH_MS)];
  bindSocket();
}

// Access again, and the open search run again under it. The host calls it once it is in place.
export function refreshAccess() {
  follow();
  return refresh().then(function () { if (pop) firstPage(); });
}

// The picker's click, the socket and the access kept up for the life of the page. Answers a stop for
// the repeating checks.
export function startGifAccess() {
  document.addEventListener('click', onGifButton, true);
  window.addEventListener('focus', refresh);
  document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'visible') refresh(); });
  follow();
  refresh();
  return function stop() {
    if (checks) checks.forEach(clearInterval);
    checks = null;
  };
}
