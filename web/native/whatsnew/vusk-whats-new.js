// VuskWhatsNew: the server's release notes and announcements with unread counts, automatic showing,
// live toasts, critical items, the in-page dialog or a window of its own, and marking as seen.
import { apiAt, readJson } from '../net/http.js';
import { button, el } from '../ui/elements.js';
import { isRecord as isObj } from '../util/records.js';
import { str } from './feed-text.js';
import { announcementCard, defaultTab, drawView, historyList, list, releaseContent } from './feed-view.js';

const SEEN_KEY = 'vwn_seen';
const STYLE_ID = 'vwn-style';
const REBIND_MS = 4000;
const SHOW_AFTER_VISIBLE_MS = 600;
const TOAST_MS = 12000;
const FADE_MS = 260;
const SEEN_WAIT_MS = 2000;
const STYLE = '.vwn-root{display:flex;flex-direction:column;height:100%;min-height:0}.vwn-hero-top{display:flex;gap:8px;' +
  'align-items:center}.vwn-drag{flex:1;min-height:24px}.vwn-panel{flex:1;overflow:auto;padding:12px}.vwn-tabs{display:flex;gap:4px}' +
  '.vwn-tab[aria-selected="true"]{font-weight:600}.vwn-footer{display:flex;justify-content:flex-end;gap:8px;padding:8px}' +
  '.vwn-toast{position:fixed;right:16px;bottom:16px;z-index:10001500;transition:opacity .26s}.vwn-toast.vwn-fade{opacity:0}' +
  '.vwn-modal{position:fixed;inset:0;z-index:10001400;background:rgba(0,0,0,.45);display:flex;align-items:center;' +
  'justify-content:center}.vwn-modal>.vwn-root{background:var(--bg-secondary,#1c1c1f);width:min(760px,94vw);height:min(820px,90vh)}' +
  '.vwn-mark{background:rgba(255,220,0,.35)}.vwn-img{max-width:100%}';

const defaults = { apiBase: '', getToken: () => '', getSocket: () => null,
  canManage: false, openManager: null, openWindow: null, openLink: null, platform: 'desktop', autoShow: true,
  delay: 1200, onUnreadChange: null };

function merged(options) {
  const o = { ...defaults };
  for (const [k, v] of Object.entries(options || {})) if (v !== undefined) o[k] = v;
  return o;
}

function token(opts) {
  try { return str(opts.getToken()); } catch { return ''; }
}

// The feed's requests carry the member's token; without one they fail as signed out.
async function http(opts, method, path, json) {
  const t = token(opts);
  if (!t) throw new Error('signed out');
  const res = await apiAt(str(opts.apiBase) + path, { method, token: t, json, cache: 'no-store' });
  if (!res.ok) throw new Error(`status ${res.status}`);
  return readJson(res);
}

const feedRequest = (opts) => http(opts, 'GET', `/api/announcements?platform=${encodeURIComponent(opts.platform)}`);

// "desktop-beta" is not "desktop": platforms match by whole comma-separated names.
function forPlatform(platforms, platform) {
  const p = str(platforms).trim();
  if (!p || p === 'all') return true;
  return p.split(',').map((s) => s.trim()).indexOf(platform) >= 0;
}

function toastText(p) {
  const title = str(p.title);
  if (p.kind === 'release') {
    const v = str(p.version);
    return `New update${v ? ` · v${v}` : ''}${title && (!v || title.indexOf(v) < 0) ? ` — ${title}` : ''}`;
  }
  return `New announcement — ${title}`;
}

function addStyle() {
  if (document.getElementById(STYLE_ID)) return;
  const style = el('style');
  style.id = STYLE_ID;
  style.textContent = STYLE;
  document.head.appendChild(style);
}

// Publications on the current socket, bound again whenever the socket object has changed.
function followPublications(getSocket, onEvent) {
  const f = { socket: null, timer: null };
  const bind = () => {
    let s = null;
    try { s = getSocket(); } catch { s = null; }
    if (!s || s === f.socket) return;
    if (f.socket && f.socket.off) f.socket.off('announcement:published', onEvent);
    f.socket = s;
    s.on('announcement:published', onEvent);
  };
  f.bind = bind;
  bind();
  f.timer = window.setInterval(bind, REBIND_MS);
  f.stop = () => {
    window.clearInterval(f.timer);
    if (f.socket && f.socket.off) f.socket.off('announcement:published', onEvent);
    f.socket = null;
  };
  return f;
}

function pushUnread(S) {
  const n = S.unread;
  document.querySelectorAll('[data-whats-new-trigger]').forEach((t) => {
    t.setAttribute('data-unread', String(n));
    const label = t.getAttribute('data-vwn-label') || t.getAttribute('title') || 'What\'s new';
    t.setAttribute('aria-label', n ? `${label} (${n} unread)` : label);
  });
  if (S.opts && typeof S.opts.onUnreadChange === 'function') {
    try { S.opts.onUnreadChange(n); } catch { /* the caller's own */ }
  }
}

// One request at a time: a running load is shared.
function load(S) {
  if (!S.opts) return Promise.reject(new Error('not started'));
  if (S.loading) return S.loading;
  const { opts } = S;
  S.loading = feedRequest(opts).then((feed) => {
    S.loading = null;
    if (S.opts !== opts) return null;
    S.feed = isObj(feed) ? feed : {};
    S.unread = list(S.feed.unseenIds).length;
    pushUnread(S);
    return S.feed;
  }, (e) => {
    S.loading = null;
    throw e;
  });
  return S.loading;
}

// Only when something is unseen; waits at most 2 s for the server before the caller goes on.
function markSeen(S, opts, feed) {
  if (!feed || !list(feed.unseenIds).length) return Promise.resolve(false);
  const until = feed.serverTime;
  const done = http(opts, 'POST', '/api/announcements/seen', { until }).then(() => {
    // A feed reloaded meanwhile is the server's newer word and stays as it is.
    if (!S.feed || S.feed === feed) {
      feed.unseenIds = [];
      feed.recap = null;
    }
    S.unread = 0;
    pushUnread(S);
    try { localStorage.setItem(SEEN_KEY, String(Date.now())); } catch { /* storage may be full */ }
    return true;
  }, () => false);
  return Promise.race([done, new Promise((r) => { window.setTimeout(() => r(false), SEEN_WAIT_MS); })]);
}

function newView(S, opts, root, tab, onClose, onMinimize) {
  const view = { opts, root, feed: null, failed: false, tab: tab || '', query: '', type: '', onMinimize, closing: null };
  view.close = () => {
    if (!view.closing) {
      view.closing = markSeen(S, opts, view.feed).then(() => {
        if (typeof onClose === 'function') onClose();
      });
    }
    return view.closing;
  };
  return view;
}

// ---- the in-page dialog ----
function openDialog(S, tab) {
  if (S.dialog) {
    S.dialog.view.tab = tab || S.dialog.view.tab;
    drawView(S.dialog.view);
    return;
  }
  const overlay = el('div', 'vwn-modal');
  const root = el('div', 'vwn-root');
  overlay.appendChild(root);
  document.body.appendChild(overlay);
  const view = newView(S, S.opts, root, tab, () => {
    overlay.remove();
    if (S.dialog && S.dialog.overlay === overlay) S.dialog = null;
  });
  S.dialog = { overlay, view };
  view.feed = S.feed;
  if (!view.tab) view.tab = defaultTab(S.feed);
  drawView(view);
  overlay.addEventListener('keydown', (e) => { if (e.key === 'Escape') view.close(); });
}

function openFeed(S, tab) {
  hideToast(S);
  if (!S.opts) return;
  if (typeof S.opts.openWindow === 'function') {
    S.opts.openWindow(tab || '');
    return;
  }
  openDialog(S, tab);
}

function closeFeed(S) {
  if (S.dialog) return S.dialog.view.close();
  return Promise.resolve();
}

// ---- toast and publication ----
function hideToast(S) {
  window.clearTimeout(S.toastTimer);
  const t = S.toast;
  S.toast = null;
  if (!t) return;
  t.classList.add('vwn-fade');
  window.setTimeout(() => t.remove(), FADE_MS);
}

function showToast(S, p) {
  hideToast(S);
  const tab = p.kind === 'release' ? 'latest' : 'announcements';
  const t = el('div', 'vwn-toast');
  t.setAttribute('role', 'status');
  t.append(el('span', 'vwn-toast-text', toastText(p)), button('btn btn-small vwn-toast-btn', 'See what\'s new'));
  t.addEventListener('click', () => openFeed(S, tab));
  document.body.appendChild(t);
  S.toast = t;
  S.toastTimer = window.setTimeout(() => hideToast(S), TOAST_MS);
}

function onPublished(S, p) {
  if (!isObj(p) || !S.opts) return;
  if (!forPlatform(p.platforms, S.opts.platform)) return;
  load(S).then(() => {
    if (S.dialog) {
      S.dialog.view.feed = S.feed;
      drawView(S.dialog.view);
    } else if (p.priority === 'critical') {
      openFeed(S, p.kind === 'release' ? 'latest' : 'announcements');
    } else {
      showToast(S, p);
    }
  }, () => { /* a failed reload shows nothing */ });
}

function onStorage(S, e) {
  if (e.key === SEEN_KEY && S.opts && token(S.opts)) load(S).catch(() => {});
}

// ---- what the public object does ----
function init(S, options) {
  reset(S);
  S.opts = merged(options);
  addStyle();
  S.follow = followPublications(() => S.opts && S.opts.getSocket(), (p) => onPublished(S, p));
  if (!S.storageBound) {
    S.storageBound = true;
    window.addEventListener('storage', (e) => onStorage(S, e));
  }
  if (!token(S.opts)) return;
  const { opts } = S;
  S.startTimer = window.setTimeout(() => {
    load(S).then((feed) => {
      if (!feed || S.opts !== opts || !opts.autoShow || !feed.shouldShow) return;
      const show = () => { if (!S.dialog) openFeed(S, ''); };
      if (document.visibilityState !== 'hidden') { show(); return; }
      const onVisible = () => {
        if (document.visibilityState === 'hidden') return;
        document.removeEventListener('visibilitychange', onVisible);
        window.setTimeout(() => { if (S.opts === opts) show(); }, SHOW_AFTER_VISIBLE_MS);
      };
      document.addEventListener('visibilitychange', onVisible);
    }, () => { /* nothing to show */ });
  }, Number(opts.delay) >= 0 ? Number(opts.delay) : 1200);
}

function refresh(S, options) {
  if (options) S.opts = merged({ ...(S.opts || {}), ...options });
  return load(S);
}

function reset(S) {
  window.clearTimeout(S.startTimer);
  if (S.follow) { S.follow.stop(); S.follow = null; }
  if (S.dialog) { S.dialog.overlay.remove(); S.dialog = null; }
  hideToast(S);
  S.feed = null;
  S.loading = null;
  S.unread = 0;
  if (S.opts) pushUnread(S);
  S.opts = null;
}

function renderPreview(S, element, item, tab) {
  if (!element || !isObj(item)) return;
  const opts = merged(S.opts || {});
  const feed = { items: [item], unseenIds: [], latestRelease: item.kind === 'release' ? item : null };
  element.replaceChildren(tab === 'history' ? historyList(opts, feed, '', '')
    : item.kind === 'release' ? releaseContent(opts, feed, item) : announcementCard(opts, feed, item));
}

// The feed in a window of its own: loaded, drawn again on each publication for this platform (it is
// the open view then), and marked as seen when the view closes.
function mountWindow(S, element, options) {
  const opts = merged(options);
  addStyle();
  const view = newView(S, opts, element, options && options.tab, options && options.onClose, options && options.onMinimize);
  const draw = () => {
    if (!view.tab) view.tab = defaultTab(view.feed);
    drawView(view);
  };
  const fetchFeed = () => feedRequest(opts).then((feed) => {
    view.failed = false;
    view.feed = isObj(feed) ? feed : {};
    draw();
  });
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') view.close(); });
  fetchFeed().catch(() => {
    view.failed = true;
    view.feed = {};
    draw();
  });
  // A caller that knows when its socket changes has it followed at once through view.rebind().
  view.rebind = followPublications(opts.getSocket, (p) => {
    if (!isObj(p) || !forPlatform(p.platforms, opts.platform) || view.closing) return;
    fetchFeed().catch(() => { /* the view keeps what it shows */ });
  }).bind;
  return view;
}

// The page's one What's New: the object the page publishes as VuskWhatsNew.
export function createWhatsNew() {
  const S = { opts: null, feed: null, loading: null, unread: 0, follow: null, startTimer: null,
    dialog: null, toast: null, toastTimer: null, storageBound: false };
  return {
    init: (options) => init(S, options),
    open: (tab) => openFeed(S, tab),
    close: () => closeFeed(S),
    refresh: (options) => refresh(S, options),
    reset: () => reset(S),
    renderPreview: (element, item, tab) => renderPreview(S, element, item, tab),
    mountWindow: (element, options) => mountWindow(S, element, options),
    // Follows a new socket at once; the periodic rebind alone can miss what arrives before it.
    rebind: () => { if (S.follow) S.follow.bind(); },
    get unread() { return S.unread; },
  };
}
