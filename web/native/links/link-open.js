// Opening a link: trusted hosts at once, every other http(s) address only after the confirmation,
// in a window of its own in the desktop shell or as an overlay in the page. Nothing but http(s)
// is ever opened, navigated to or run.
import { framework, invoke, listen } from '../host/framework.js';
import { nextFrame } from '../util/dom.js';
import { buildLinkDialog, trapKeys } from './link-dialog.js';
import { ensureLinkStyle } from './link-style.js';
import { isCommunityHost, LinkRiskCheck } from './risk.js';
import { hideStatusTip, statusLabel, STATUS_SELECTOR } from './status-tooltip.js';
import { isTrustedForRun, trustForRun } from './trust.js';

const WINDOW_WIDTH = 460;
const WINDOW_HEIGHT = 560;
const FADE_MS = 180;

// The http(s) address in a value, normalised, or null.
export function httpAddress(value) {
  try {
    const u = new URL(String(value ?? ''));
    return u.protocol === 'http:' || u.protocol === 'https:' ? u : null;
  } catch {
    return null;
  }
}

const hostName = (u) => u.hostname.toLowerCase().replace(/\.$/, '');

// Through the framework's opener (its errors ignored); else the opener command; else a new
// browsing context without an opener.
export async function openAddress(address) {
  const u = httpAddress(address);
  if (!u) return false;
  const url = u.href;
  const fw = framework();
  if (typeof fw?.opener?.openUrl === 'function') {
    try { await fw.opener.openUrl(url); } catch { /* nothing more to do */ }
    return true;
  }
  if (typeof fw?.core?.invoke === 'function') {
    try {
      await invoke('plugin:opener|open_url', { url });
      return true;
    } catch { /* a browsing context of its own next */ }
  }
  try { globalThis.open?.(url, '_blank', 'noopener'); } catch { /* nothing more to do */ }
  return true;
}

export async function copyAddress(text) {
  try {
    await globalThis.navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

const call = (source, fn, arg) => (typeof source?.[fn] === 'function' ? source[fn](arg) : null);

// Where the link was found, in words.
export function sourceDescription(source) {
  if (call(source, 'matches', '.msg-link, .link-preview-card')) return 'a chat message';
  const status = call(source, 'closest', STATUS_SELECTOR);
  if (!status) return 'a user’s custom status';
  const label = statusLabel(status);
  if (label === 'Your status') return 'your own custom status';
  const named = /^(.+)’s status$/.exec(label);
  return named ? `${named[1]}’s custom status` : 'a user’s custom status';
}

function accentQuery(q) {
  try {
    const style = getComputedStyle(document.documentElement);
    const accent = style.getPropertyValue('--accent').trim();
    const rgb = style.getPropertyValue('--accent-rgb').trim();
    if (accent) q.set('accent', accent);
    if (rgb) q.set('accent-rgb', rgb);
  } catch { /* the page's own colours */ }
}

// The confirmation window; resolves whether the framework made it.
async function openLinkWindow({ url, shown, source }) {
  const fw = framework();
  const Ctor = fw?.webviewWindow?.WebviewWindow;
  if (typeof Ctor !== 'function') return false;
  try {
    for (const w of (await fw.window.getAllWindows()) || []) {
      if (String(w.label).startsWith('extlink-')) Promise.resolve(w.close()).catch(() => {});
    }
  } catch { /* older windows may stay */ }
  const q = new URLSearchParams({ url, src: source, shown });
  accentQuery(q);
  return new Promise((resolve) => {
    let win;
    try {
      win = new Ctor(`extlink-${Date.now()}`, { url: `extlink.html?${q}`, title: 'Leaving Quelvane', width: WINDOW_WIDTH,
        height: WINDOW_HEIGHT, center: true, decorations: false, resizable: false, alwaysOnTop: true, focus: true, visible: false });
    } catch {
      resolve(false);
      return;
    }
    win.once('framework://created', () => resolve(true));
    win.once('framework://error', () => resolve(false));
  });
}

let overlay = null;  // { el, close }

function showLinkOverlay({ url, shown, source }) {
  ensureLinkStyle();
  if (overlay) {
    overlay.el.remove();
    overlay.release();
  }
  const before = document.activeElement;
  const el = document.createElement('div');
  el.className = 'ext-link-overlay';
  const u = httpAddress(url);
  let closed = false;
  let release = () => {};
  const close = () => {
    if (closed) return;
    closed = true;
    release();
    el.classList.remove('visible');
    setTimeout(() => el.remove(), FADE_MS);
    if (overlay?.el === el) overlay = null;
    try { before?.focus?.(); } catch { /* focus stays */ }
  };
  const dialog = buildLinkDialog({
    url: u.href, source, reasons: LinkRiskCheck(u.href, shown), copy: copyAddress, onBack: close,
    onOpen: ({ trust }) => {
      if (trust) trustForRun(hostName(u));
      close();
      openAddress(u.href);
    },
  });
  el.append(dialog.root);
  el.addEventListener('mousedown', (e) => { if (e.target === el) close(); });
  document.body.appendChild(el);
  release = trapKeys(dialog.root, close);
  overlay = { el, close, release };
  nextFrame().then(() => { if (!closed) el.classList.add('visible'); });
  dialog.backButton.focus();
  return { root: el, close };
}

// StatusLinks.open: (address, the link element or an object with textContent, closest, matches).
// `from` names where the address came from when there is no element to tell.
export function openLink(address, source, from = '') {
  const u = httpAddress(address);
  if (!u) return;
  const host = hostName(u);
  if (isCommunityHost(host) || isTrustedForRun(host)) {
    openAddress(u.href);
    return;
  }
  hideStatusTip();
  const shown = String(source?.textContent ?? '');
  const details = { url: u.href, shown, source: from || sourceDescription(source) };
  if (typeof framework()?.webviewWindow?.WebviewWindow === 'function') {
    openLinkWindow(details).then((made) => { if (!made) showLinkOverlay(details); });
  } else {
    showLinkOverlay(details);
  }
}

// The shell opens no window a page or one of its frames asks for (a player's link, say): it hands
// the address here, and it opens only through the confirmation. Which frame asked is not known, so
// the dialog says only that it came from this window.
const NEW_WINDOW_REQUESTED = 'framework://new-window-requested';
const NEW_WINDOW_SOURCE = 'this window';

export function startNewWindowRequests() {
  return listen(NEW_WINDOW_REQUESTED, (e) => openLink(e?.payload?.url, null, NEW_WINDOW_SOURCE));
}
