// Sign-in notices (the page global VuskAuthNotice of js/auth-notice.js): a notice card in a small
// window of its own (main window of the desktop shell) or as an overlay in the page.
import { framework as fw } from '../host/framework.js';
import { showOverlay } from './notice-card.js';
import { banNotice, codeOf, loginNotice } from './notice-texts.js';

var WINDOW_WIDTH = 400;
var WINDOW_HEIGHT = 460;
var WATCH_MS = 1000;
var EVENT = 'qv-auth-notice';

// ---- the open notice (one per window)

var open = null;  // { settle(result), close() }

function settleOpen(result) {
  if (open) open.settle(result);
}

function runAction(options, result) {
  var fn = null;
  if (result === 'primary') fn = options.primary && options.primary.action;
  else if (result === 'secondary') fn = options.secondary && options.secondary.action;
  else if (result === 'link') fn = options.link && options.link.action;
  else if (result === 'dismiss') fn = options.onDismiss;
  if (typeof fn !== 'function') return;
  setTimeout(function () {
    try { fn(); } catch (e) { console.error(e); }
  }, 0);
}

function overlayNotice(options) {
  settleOpen('replaced');
  return new Promise(function (resolve) {
    var done = false;
    var entry = {
      settle: function (result) {
        if (done) return;
        done = true;
        if (open === entry) open = null;
        view.remove();
        resolve(result);
        if (result !== 'replaced') runAction(options, result);
      },
    };
    var view = showOverlay(options, function (r) { entry.settle(r); }, false);
    open = entry;
  });
}

// ---- the window form (main window of the desktop shell)

function isNativeMain() {
  var f = fw();
  try {
    return !!f && f.window.getCurrentWindow().label === 'main' &&
      typeof f.webviewWindow.WebviewWindow === 'function' && typeof f.event.listen === 'function';
  } catch (e) {
    return false;
  }
}

var reports = {};  // notice window label -> function (action)
var lastStamp = 0;
var listening = null;

function listenOnce() {
  if (!listening) {
    listening = fw().event.listen(EVENT, function (e) {
      var p = e && e.payload;
      if (p && reports[p.id]) reports[p.id](String(p.action));
    }).catch(function () {});
  }
  return listening;
}

// What the notice window is told: the options with only the labels of their actions.
function windowOptions(o) {
  var copy = {};
  Object.keys(o).forEach(function (k) {
    if (typeof o[k] === 'function') return;
    copy[k] = o[k];
  });
  ['primary', 'secondary', 'link'].forEach(function (k) {
    if (o[k]) copy[k] = { label: o[k].label };
  });
  return copy;
}

function pageStyle() {
  var root = getComputedStyle(document.documentElement);
  return {
    theme: document.documentElement.getAttribute('data-theme') || '',
    accent: root.getPropertyValue('--auth-accent').trim(),
    accent2: root.getPropertyValue('--auth-accent-2').trim(),
    font: document.body ? getComputedStyle(document.body).fontFamily : '',
  };
}

async function mainCentre(win) {
  try {
    var pos = await win.outerPosition();
    var size = await win.outerSize();
    var scale = Number(await win.scaleFactor()) || 1;
    return { cx: Math.round((pos.x + size.width / 2) / scale), cy: Math.round((pos.y + size.height / 2) / scale) };
  } catch (e) {
    return null;
  }
}

function windowNotice(options) {
  settleOpen('replaced');
  var f = fw();
  return new Promise(function (resolve) {
    // Two notices within one millisecond still get labels of their own.
    lastStamp = Math.max(Date.now(), lastStamp + 1);
    var label = 'authnotice-' + lastStamp.toString(36);
    var done = false;
    var watch = null;
    var handle = null;
    // reported: the notice window answered and closes itself; otherwise it is closed from here.
    var entry = {
      settle: function (result, reported) {
        if (done) return;
        done = true;
        clearInterval(watch);
        delete reports[label];
        if (open === entry) open = null;
        if (!reported && handle) Promise.resolve().then(function () { return handle.close(); }).catch(function () {});
        resolve(result);
        if (result !== 'replaced') runAction(options, result);
      },
    };
    open = entry;
    reports[label] = function (action) {
      entry.settle(['primary', 'secondary', 'link'].indexOf(action) >= 0 ? action : 'dismiss', true);
    };
    var fallBack = function () {
      if (done) return;
      delete reports[label];
      clearInterval(watch);
      done = true;
      if (open === entry) open = null;
      overlayNotice(options).then(resolve);
    };
    listenOnce().then(function () { return mainCentre(f.window.getCurrentWindow()); }).then(function (centre) {
      if (done) return;
      var q = 'o=' + encodeURIComponent(JSON.stringify(windowOptions(options))) +
        '&s=' + encodeURIComponent(JSON.stringify(pageStyle()));
      if (centre) q += '&cx=' + centre.cx + '&cy=' + centre.cy;
      try {
        handle = new f.webviewWindow.WebviewWindow(label, {
          url: 'auth-notice.html?' + q, title: options.title || 'Quelvane', width: WINDOW_WIDTH, height: WINDOW_HEIGHT,
          center: true, parent: 'main', decorations: false, resizable: false, maximizable: false, minimizable: false,
          skipTaskbar: true, focus: true, visible: false,
        });
      } catch (e) {
        fallBack();
        return;
      }
      handle.once('framework://error', fallBack);
      handle.once('framework://created', function () {
        if (done) return;
        // A window closed by the user or the system never reports: that is a dismissal.
        watch = setInterval(function () {
          f.webviewWindow.getByLabel(label).then(function (w) { if (!w) entry.settle('dismiss', true); }, function () {});
        }, WATCH_MS);
      });
    });
  });
}

function show(options) {
  var o = options && typeof options === 'object' ? options : {};
  return isNativeMain() ? windowNotice(o) : overlayNotice(o);
}

// ---- inside auth-notice.html

function readParam(q, name) {
  try {
    var v = JSON.parse(q.get(name) || '{}');
    return v && typeof v === 'object' ? v : {};
  } catch (e) {
    return {};
  }
}

function mountWindow() {
  var f = fw();
  var q = new URLSearchParams(location.search);
  var o = readParam(q, 'o');
  var s = readParam(q, 's');
  var root = document.documentElement;
  if (typeof s.theme === 'string' && s.theme) root.setAttribute('data-theme', s.theme);
  if (typeof s.accent === 'string' && s.accent) root.style.setProperty('--auth-accent', s.accent);
  if (typeof s.accent2 === 'string' && s.accent2) root.style.setProperty('--auth-accent-2', s.accent2);
  if (typeof s.font === 'string' && s.font) document.body.style.fontFamily = s.font;
  var win = f && f.window.getCurrentWindow();
  var reported = false;
  var report = function (action) {
    if (reported) return;
    reported = true;
    if (!f) return;
    Promise.resolve(f.event.emit(EVENT, { id: win.label, action: action })).catch(function () {})
      .then(function () { return win.close(); }).catch(function () {});
  };
  var view = showOverlay(o, report, true);
  var frame = function (fn) { requestAnimationFrame(function () { requestAnimationFrame(fn); }); };
  frame(function () {
    if (!win) return;
    var maxH = (screen.availHeight ? screen.availHeight - 60 : 800);
    var height = Math.min(Math.ceil(view.card.getBoundingClientRect().height), maxH);
    var W = f.window;
    var placed = Promise.resolve(win.setSize(new W.LogicalSize(WINDOW_WIDTH, height))).catch(function () {});
    var cx = Number(q.get('cx'));
    var cy = Number(q.get('cy'));
    placed.then(function () {
      if (q.has('cx') && q.has('cy') && isFinite(cx) && isFinite(cy)) {
        return win.setPosition(new W.LogicalPosition(Math.max(0, Math.round(cx - WINDOW_WIDTH / 2)),
          Math.max(0, Math.round(cy - height / 2))));
      }
      return win.center();
    }).catch(function () {}).then(function () { return win.show(); }).catch(function () {})
      .then(function () { return win.setFocus(); }).catch(function () {});
  });
}

export const VuskAuthNotice = {
  // Set by the main client script from its configuration.
  supportAddress: '',
  show: show,
  close: function () { settleOpen('dismiss'); },
  isOpen: function () { return !!open; },
  codeOf: codeOf,
  forLogin: function (status, answer, handlers) { return show(loginNotice(status, answer, handlers, VuskAuthNotice.supportAddress)); },
  forBan: function (ban, handlers) { return show(banNotice(ban, handlers, VuskAuthNotice.supportAddress)); },
  mountWindow: mountWindow,
};
