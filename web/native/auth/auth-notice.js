// Sign-in notices (the page global VuskAuthNotice of js/auth-notice.js): a notice card in a small
// window of its own (main window of the desktop shell) or as an overlay in the page.
import { framework as fw } from '../host/framework.js';
import { showOverlay } from './notice-card.js';
import { banNotice, codeOf, loginNotice } from './notice-texts.js';

const WINDOW_WIDTH = 400;
const WINDOW_HEIGHT = 460;
const WATCH_MS = 1000;
const EVENT = 'qv-auth-notice';

// ---- the open notice (one per window)

let open = null;  // { settle(result), close() }

function settleOpen(result) {
  if (open) open.settle(result);
}

function runAction(options, result) {
  let fn = null;
  if (result === 'primary') fn = options.primary?.action;
  else if (result === 'secondary') fn = options.secondary?.action;
  else if (result === 'link') fn = options.link?.action;
  else if (result === 'dismiss') fn = options.onDismiss;
  if (typeof fn !== 'function') return;
  setTimeout(() => {
    try { fn(); } catch (e) { console.error(e); }
  }, 0);
}

function overlayNotice(options) {
  settleOpen('replaced');
  return new Promise((resolve) => {
    let done = false;
    const entry = {
      settle(result) {
        if (done) return;
        done = true;
        if (open === entry) open = null;
        view.remove();
        resolve(result);
        if (result !== 'replaced') runAction(options, result);
      },
    };
    const view = showOverlay(options, (r) => { entry.settle(r); }, false);
    open = entry;
  });
}

// ---- the window form (main window of the desktop shell)

function isNativeMain() {
  const f = fw();
  try {
    return !!f && f.window.getCurrentWindow().label === 'main' &&
      typeof f.webviewWindow.WebviewWindow === 'function' && typeof f.event.listen === 'function';
  } catch {
    return false;
  }
}

const reports = {};  // notice window label -> (action) => settles its notice
let lastStamp = 0;
let listening = null;

function listenOnce() {
  if (!listening) {
    listening = fw().event.listen(EVENT, (e) => {
      const p = e?.payload;
      if (p && reports[p.id]) reports[p.id](String(p.action));
    }).catch(() => {});
  }
  return listening;
}

// What the notice window is told: the options with only the labels of their actions.
function windowOptions(o) {
  const copy = {};
  Object.keys(o).forEach((k) => {
    if (typeof o[k] === 'function') return;
    copy[k] = o[k];
  });
  ['primary', 'secondary', 'link'].forEach((k) => {
    if (o[k]) copy[k] = { label: o[k].label };
  });
  return copy;
}

function pageStyle() {
  const root = getComputedStyle(document.documentElement);
  return {
    theme: document.documentElement.getAttribute('data-theme') || '',
    accent: root.getPropertyValue('--auth-accent').trim(),
    accent2: root.getPropertyValue('--auth-accent-2').trim(),
    font: document.body ? getComputedStyle(document.body).fontFamily : '',
  };
}

async function mainCentre(win) {
  try {
    const pos = await win.outerPosition();
    const size = await win.outerSize();
    const scale = Number(await win.scaleFactor()) || 1;
    return { cx: Math.round((pos.x + size.width / 2) / scale), cy: Math.round((pos.y + size.height / 2) / scale) };
  } catch {
    return null;
  }
}

function windowNotice(options) {
  settleOpen('replaced');
  const f = fw();
  return new Promise((resolve) => {
    // Two notices within one millisecond still get labels of their own.
    lastStamp = Math.max(Date.now(), lastStamp + 1);
    const label = `authnotice-${lastStamp.toString(36)}`;
    let done = false;
    let watch = null;
    let handle = null;
    // reported: the notice window answered and closes itself; otherwise it is closed from here.
    const entry = {
      settle(result, reported) {
        if (done) return;
        done = true;
        clearInterval(watch);
        delete reports[label];
        if (open === entry) open = null;
        if (!reported && handle) Promise.resolve().then(() => handle.close()).catch(() => {});
        resolve(result);
        if (result !== 'replaced') runAction(options, result);
      },
    };
    open = entry;
    reports[label] = (action) => {
      entry.settle(['primary', 'secondary', 'link'].includes(action) ? action : 'dismiss', true);
    };
    const fallBack = () => {
      if (done) return;
      delete reports[label];
      clearInterval(watch);
      done = true;
      if (open === entry) open = null;
      overlayNotice(options).then(resolve);
    };
    listenOnce().then(() => mainCentre(f.window.getCurrentWindow())).then((centre) => {
      if (done) return;
      let q = `o=${encodeURIComponent(JSON.stringify(windowOptions(options)))}` +
        `&s=${encodeURIComponent(JSON.stringify(pageStyle()))}`;
      if (centre) q += `&cx=${centre.cx}&cy=${centre.cy}`;
      try {
        handle = new f.webviewWindow.WebviewWindow(label, {
          url: `auth-notice.html?${q}`, title: options.title || 'Quelvane', width: WINDOW_WIDTH, height: WINDOW_HEIGHT,
          center: true, parent: 'main', decorations: false, resizable: false, maximizable: false, minimizable: false,
          skipTaskbar: true, focus: true, visible: false,
        });
      } catch {
        fallBack();
        return;
      }
      handle.once('framework://error', fallBack);
      handle.once('framework://created', () => {
        if (done) return;
        // A window closed by the user or the system never reports: that is a dismissal.
        watch = setInterval(() => {
          f.webviewWindow.getByLabel(label).then((w) => { if (!w) entry.settle('dismiss', true); }, () => {});
        }, WATCH_MS);
      });
    });
  });
}

function show(options) {
  const o = options && typeof options === 'object' ? options : {};
  return isNativeMain() ? windowNotice(o) : overlayNotice(o);
}

// ---- inside auth-notice.html

function readParam(q, name) {
  try {
    const v = JSON.parse(q.get(name) || '{}');
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

function mountWindow() {
  const f = fw();
  const q = new URLSearchParams(location.search);
  const o = readParam(q, 'o');
  const s = readParam(q, 's');
  const root = document.documentElement;
  if (typeof s.theme === 'string' && s.theme) root.setAttribute('data-theme', s.theme);
  if (typeof s.accent === 'string' && s.accent) root.style.setProperty('--auth-accent', s.accent);
  if (typeof s.accent2 === 'string' && s.accent2) root.style.setProperty('--auth-accent-2', s.accent2);
  if (typeof s.font === 'string' && s.font) document.body.style.fontFamily = s.font;
  const win = f?.window.getCurrentWindow();
  let reported = false;
  const report = (action) => {
    if (reported) return;
    reported = true;
    if (!f) return;
    Promise.resolve(f.event.emit(EVENT, { id: win.label, action })).catch(() => {})
      .then(() => win.close()).catch(() => {});
  };
  const view = showOverlay(o, report, true);
  const frame = (fn) => { requestAnimationFrame(() => { requestAnimationFrame(fn); }); };
  frame(() => {
    if (!win) return;
    const maxH = (screen.availHeight ? screen.availHeight - 60 : 800);
    const height = Math.min(Math.ceil(view.card.getBoundingClientRect().height), maxH);
    const W = f.window;
    const placed = Promise.resolve(win.setSize(new W.LogicalSize(WINDOW_WIDTH, height))).catch(() => {});
    const cx = Number(q.get('cx'));
    const cy = Number(q.get('cy'));
    placed.then(() => {
      if (q.has('cx') && q.has('cy') && isFinite(cx) && isFinite(cy)) {
        return win.setPosition(new W.LogicalPosition(Math.max(0, Math.round(cx - WINDOW_WIDTH / 2)),
          Math.max(0, Math.round(cy - height / 2))));
      }
      return win.center();
    }).catch(() => {}).then(() => win.show()).catch(() => {})
      .then(() => win.setFocus()).catch(() => {});
  });
}

export const VuskAuthNotice = {
  // Set by the main client script from its configuration.
  supportAddress: '',
  show,
  close() { settleOpen('dismiss'); },
  isOpen() { return !!open; },
  codeOf,
  forLogin(status, answer, handlers) { return show(loginNotice(status, answer, handlers, VuskAuthNotice.supportAddress)); },
  forBan(ban, handlers) { return show(banNotice(ban, handlers, VuskAuthNotice.supportAddress)); },
  mountWindow,
};
