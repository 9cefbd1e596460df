// Sign-in notices: publishes the global VuskAuthNotice, which shows a notice card in a small window
// of its own (main window of the desktop shell) or as an overlay in the page.
(function () {
  'use strict';

  var TONE_COLOURS = { danger: '#e5484d', warning: '#e8930c', info: '#3b82f6' };
  var OVERLAY_Z = 2147483000;
  var FADE_MS = 220;
  var PRIMARY_FOCUS_MS = 40;
  var WINDOW_WIDTH = 400;
  var WINDOW_HEIGHT = 460;
  var WATCH_MS = 1000;
  var EVENT = 'qv-auth-notice';

  // Icons drawn for this client; constant markup, never built from outside text.
  var P = 'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';
  var ICONS = {
    ban: '<circle cx="12" cy="12" r="9"/><path d="M5.6 5.6l12.8 12.8"/>',
    shield: '<path d="M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z"/>',
    lock: '<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>',
    clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/>',
    user: '<circle cx="12" cy="8" r="4"/><path d="M4 21c1.5-4 4.5-6 8-6s6.5 2 8 6"/>',
    key: '<circle cx="8" cy="15" r="4"/><path d="M11 12l9-9M17 6l3 3"/>',
    mail: '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>',
    wifi: '<path d="M2 9a15 15 0 0 1 20 0M5 12.5a10 10 0 0 1 14 0M8.5 16a5 5 0 0 1 7 0"/><circle cx="12" cy="19.5" r="1"/>',
    wrench: '<path d="M14.7 6.3a4 4 0 0 0 5 5L13 18a2.1 2.1 0 0 1-3-3l6.7-6.7a4 4 0 0 0-2-2z"/>',
    window: '<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9h18"/>',
    info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/>',
    alert: '<path d="M12 3l10 18H2z"/><path d="M12 10v4M12 17h.01"/>',
    exit: '<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9"/>',
    close: '<path d="M6 6l12 12M18 6L6 18"/>',
  };
  var icon = function (name) {
    return '<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true" ' + P + '>' +
      (ICONS[name] || ICONS.alert) + '</svg>';
  };

  var STYLE = [
    '.qvan-overlay{--qvan-bg:#ffffff;--qvan-fg:#1f2330;--qvan-muted:#6b7180;--qvan-line:rgba(20,24,40,.1);',
    '--qvan-btn:#eef0f5;--qvan-accent:var(--auth-accent,#6366f1);--qvan-accent-2:var(--auth-accent-2,#8b5cf6);',
    'position:fixed;inset:0;z-index:' + OVERLAY_Z + ';display:flex;align-items:center;justify-content:center;',
    'background:rgba(10,12,20,.45);backdrop-filter:blur(6px);-webkit-backdrop-filter:blur(6px);',
    'opacity:0;transition:opacity .2s ease;font-family:inherit}',
    '.qvan-overlay.qvan-in{opacity:1}',
    '[data-theme="nord"] .qvan-overlay,.qvan-overlay.qvan-dark{--qvan-bg:#232834;--qvan-fg:#eceff4;--qvan-muted:#a3abbd;',
    '--qvan-line:rgba(255,255,255,.08);--qvan-btn:#2e3440}',
    '.qvan-win .qvan-overlay{background:transparent;backdrop-filter:none;-webkit-backdrop-filter:none;align-items:flex-start}',
    '.qvan-card{position:relative;box-sizing:border-box;width:min(400px,calc(100vw - 24px));max-height:calc(100vh - 24px);',
    'overflow:auto;background:var(--qvan-bg);color:var(--qvan-fg);border-radius:16px;padding:28px 24px 20px;',
    'box-shadow:0 24px 60px rgba(0,0,0,.35);border-top:4px solid var(--qvan-tone,var(--qvan-accent));text-align:center}',
    '.qvan-win .qvan-card{width:100vw;max-height:none;border-radius:0;box-shadow:none}',
    '.qvan-close{position:absolute;top:10px;right:10px;width:30px;height:30px;border:0;border-radius:8px;',
    'background:transparent;color:var(--qvan-muted);cursor:pointer;display:flex;align-items:center;justify-content:center}',
    '.qvan-close svg{width:16px;height:16px}',
    '.qvan-badge{width:52px;height:52px;margin:0 auto 14px;border-radius:50%;display:flex;align-items:center;',
    'justify-content:center;color:#fff;background:var(--qvan-tone,linear-gradient(135deg,var(--qvan-accent),var(--qvan-accent-2)))}',
    '.qvan-eyebrow{font-size:11px;letter-spacing:.08em;text-transform:uppercase;color:var(--qvan-tone,var(--qvan-accent));',
    'font-weight:700;margin-bottom:4px}',
    '.qvan-title{font-size:19px;font-weight:700;margin:0 0 8px}',
    '.qvan-message{font-size:14px;line-height:1.5;color:var(--qvan-fg);margin:0 0 12px}',
    '.qvan-details{text-align:left;margin:0 0 12px;border:1px solid var(--qvan-line);border-radius:10px;padding:8px 12px;font-size:13px}',
    '.qvan-row{display:flex;gap:10px;padding:3px 0}.qvan-row dt{color:var(--qvan-muted);min-width:96px}.qvan-row dd{margin:0}',
    '.qvan-note{display:flex;gap:8px;align-items:flex-start;text-align:left;font-size:13px;margin:0 0 14px;',
    'color:var(--qvan-tone,var(--qvan-fg))}.qvan-note svg{width:16px;height:16px;flex:none}',
    '.qvan-note.qvan-muted{color:var(--qvan-muted)}',
    '.qvan-actions{display:flex;gap:8px;justify-content:center;flex-wrap:wrap}',
    '.qvan-btn{border:0;border-radius:10px;padding:9px 16px;font:inherit;font-weight:600;cursor:pointer;',
    'background:var(--qvan-btn);color:var(--qvan-fg)}',
    '.qvan-primary{background:var(--qvan-tone,var(--qvan-accent));color:#fff}',
    '.qvan-link{margin-top:10px;border:0;background:none;color:var(--qvan-accent);font:inherit;font-size:13px;cursor:pointer}',
  ].join('');

  function fw() { return window.__FRAMEWORK__ || null; }

  function ensureStyle() {
    if (document.getElementById('qvan-style')) return;
    var el = document.createElement('style');
    el.id = 'qvan-style';
    el.textContent = STYLE;
    (document.head || document.documentElement).appendChild(el);
  }

  // Text with **bold** parts, built as nodes: outside text never becomes markup.
  function richText(parent, text) {
    var parts = String(text == null ? '' : text).split('**');
    for (var i = 0; i < parts.length; i++) {
      if (!parts[i]) continue;
      if (i % 2 === 1 && i < parts.length - 1) {
        var b = document.createElement('strong');
        b.textContent = parts[i];
        parent.appendChild(b);
      } else {
        parent.appendChild(document.createTextNode(i % 2 === 1 ? '**' + parts[i] : parts[i]));
      }
    }
  }

  var el = PageKit.el;

  function countdownText(until) {
    var left = Math.ceil((Number(until) - Date.now()) / 1000);
    if (!(left > 0)) return 'You can try signing in again now.';
    var m = Math.floor(left / 60);
    var s = left % 60;
    return 'Try again in ' + m + ':' + (s < 10 ? '0' : '') + s;
  }

  // Builds the card; report(result) is called once for the button pressed.
  function buildCard(o, report, inWindow) {
    var card = el('div', 'qvan-card');
    card.setAttribute('role', 'alertdialog');
    card.setAttribute('aria-modal', 'true');
    var tone = TONE_COLOURS[o.tone];
    if (tone) card.style.setProperty('--qvan-tone', tone);

    var close = PageKit.button('qvan-close', undefined, 'Close');
    close.setAttribute('aria-label', 'Close');
    close.innerHTML = icon('close');
    close.addEventListener('click', function () { report('dismiss'); });
    card.appendChild(close);

    var badge = el('div', 'qvan-badge');
    badge.innerHTML = icon(o.icon || 'alert');
    card.appendChild(badge);
    if (o.eyebrow) card.appendChild(el('div', 'qvan-eyebrow', String(o.eyebrow)));
    var title = el('h2', 'qvan-title', String(o.title || 'Sign-in failed'));
    title.id = 'qvan-title-' + Date.now().toString(36);
    card.setAttribute('aria-labelledby', title.id);
    card.appendChild(title);
    var message = el('p', 'qvan-message');
    richText(message, o.message);
    card.appendChild(message);

    var rows = (Array.isArray(o.details) ? o.details : []).filter(function (r) {
      return Array.isArray(r) && r[1] !== undefined && r[1] !== null && String(r[1]) !== '';
    });
    if (rows.length) {
      var dl = el('dl', 'qvan-details');
      rows.forEach(function (r) {
        var row = el('div', 'qvan-row');
        row.appendChild(el('dt', '', String(r[0])));
        row.appendChild(el('dd', '', String(r[1])));
        dl.appendChild(row);
      });
      card.appendChild(dl);
    }

    var timer = null;
    if (o.countdownUntil || o.note) {
      var note = el('div', 'qvan-note' + (o.noteMuted ? ' qvan-muted' : ''));
      note.innerHTML = icon(o.noteIcon || 'alert');
      var noteText = el('span', 'qvan-note-text');
      note.appendChild(noteText);
      if (o.countdownUntil) {
        var tick = function () {
          noteText.textContent = countdownText(o.countdownUntil);
          if (Number(o.countdownUntil) <= Date.now()) { clearInterval(timer); timer = null; }
        };
        tick();
        timer = setInterval(tick, 1000);
      } else {
        richText(noteText, o.note);
      }
      card.appendChild(note);
    }

    var buttons = [close];
    var actions = el('div', 'qvan-actions');
    var primary = PageKit.button('qvan-btn qvan-primary', String((o.primary && o.primary.label) || 'OK'));
    primary.addEventListener('click', function () { report('primary'); });
    actions.appendChild(primary);
    buttons.push(primary);
    if (o.secondary && o.secondary.label) {
      var secondary = PageKit.button('qvan-btn qvan-secondary', String(o.secondary.label));
      secondary.addEventListener('click', function () { report('secondary'); });
      actions.appendChild(secondary);
      buttons.push(secondary);
    }
    card.appendChild(actions);
    if (o.link && o.link.label) {
      var link = PageKit.button('qvan-link', String(o.link.label));
      link.addEventListener('click', function () { report('link'); });
      card.appendChild(link);
      buttons.push(link);
    }
    if (inWindow) {
      [card, badge, title, message].forEach(function (n) { n.setAttribute('data-framework-drag-region', ''); });
    }
    return { card: card, primary: primary, buttons: buttons, stop: function () { if (timer) clearInterval(timer); } };
  }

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

  // The overlay form, in this page.
  function showOverlay(options, report, inWindow) {
    ensureStyle();
    var before = document.activeElement;
    var overlay = el('div', 'qvan-overlay');
    var built = buildCard(options, function (r) { report(r); }, inWindow);
    overlay.appendChild(built.card);
    overlay.addEventListener('mousedown', function (e) {
      if (e.target === overlay && !options.sticky && !inWindow) report('dismiss');
    });
    var onKey = function (e) {
      if (e.key === 'Escape') { e.preventDefault(); report('dismiss'); return; }
      if (e.key !== 'Tab') return;
      var list = built.buttons;
      var at = list.indexOf(document.activeElement);
      e.preventDefault();
      var next = e.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : (at < 0 || at === list.length - 1 ? 0 : at + 1);
      list[next].focus();
    };
    document.addEventListener('keydown', onKey, true);
    document.body.appendChild(overlay);
    requestAnimationFrame(function () { overlay.classList.add('qvan-in'); });
    setTimeout(function () { built.primary.focus(); }, PRIMARY_FOCUS_MS);
    return {
      card: built.card,
      remove: function () {
        built.stop();
        document.removeEventListener('keydown', onKey, true);
        overlay.classList.remove('qvan-in');
        setTimeout(function () { overlay.remove(); }, FADE_MS);
        if (before && typeof before.focus === 'function') { try { before.focus(); } catch (e) { /* gone */ } }
      },
    };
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

  // ---- notice texts

  var FIXED = {
    'Your account has been suspended.': 'BANNED',
    'This account is disabled.': 'DISABLED',
    'Please verify your account before signing in.': 'UNVERIFIED',
    'Username is invalid.': 'INVALID_USERNAME',
    'Incorrect password.': 'INVALID_PASSWORD',
    'Invalid code': 'INVALID_CODE',
  };

  function codeOf(status, answer) {
    var a = answer && typeof answer === 'object' ? answer : {};
    if (a.code) return String(a.code);
    var error = typeof a.error === 'string' ? a.error : '';
    if (FIXED[error]) return FIXED[error];
    if (Number(status) === 429) return 'RATE_LIMITED';
    if (/expired challenge/i.test(error)) return 'CHALLENGE_EXPIRED';
    if (/banned/i.test(error)) return 'BANNED';
    return 'GENERIC';
  }

  var h = function (handlers) { return handlers && typeof handlers === 'object' ? handlers : {}; };
  var act = function (label, fn) { return typeof fn === 'function' ? { label: label, action: fn } : null; };
  var theAccount = function (name) { return name ? '**' + name + '**' : 'this account'; };
  var capitalise = function (text) { return text.replace(/[A-Za-z]/, function (c) { return c.toUpperCase(); }); };
  var support = function () { return api.supportAddress; };

  function longDate(value) {
    if (value === undefined || value === null || value === '') return '';
    var d = new Date(value);
    if (isNaN(d.getTime())) return '';
    return d.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
  }

  function forBan(ban, handlers) {
    var b = ban && typeof ban === 'object' ? ban : {};
    var x = h(handlers);
    var name = x.username || '';
    var reason = typeof b.reason === 'string' ? b.reason : '';
    var base = { tone: 'danger', sticky: true, onDismiss: x.onClose, primary: { label: 'OK' } };
    var guidelines = act('Read the Community Guidelines', x.onGuidelines);
    if (b.deleted || /account has been deleted/i.test(reason)) {
      return show(Object.assign(base, {
        icon: 'exit', eyebrow: 'You’ve been signed out', title: 'This account has been removed',
        message: 'A Quelvane administrator has deleted this account, so it can no longer be used. Contact support if you have questions.',
        secondary: act('Contact Support', x.onSupport),
      }));
    }
    if (b.network) {
      return show(Object.assign(base, {
        icon: 'shield', eyebrow: 'Access blocked', title: 'Sign-in blocked',
        message: 'Access to Quelvane has been blocked for this account, device or network because of a suspension. ' +
          'If you believe this was a mistake, you can appeal by contacting support at ' + support() + '.',
        secondary: act('Contact Support', x.onSupport), link: guidelines,
      }));
    }
    var live = !!b.live;
    var message;
    if (live) message = 'A Quelvane administrator has suspended your account, so you’ve been signed out on this device.';
    else if (name) message = '**' + name + '** has been suspended by a Quelvane administrator and can’t be used to sign in.';
    else message = 'This account has been suspended by a Quelvane administrator and can’t be used to sign in.';
    return show(Object.assign(base, {
      icon: 'ban',
      eyebrow: live ? 'You’ve been signed out' : 'Account suspended',
      title: live ? 'Your account has been suspended' : 'This account is suspended',
      message: message,
      details: [['Account', live ? '' : name], ['Reason', reason || 'No reason was given'], ['Suspended on', longDate(b.bannedAt)]],
      note: 'If you believe this was a mistake, you can appeal by contacting support at ' + support(),
      noteIcon: 'info', noteMuted: true,
      secondary: act('Appeal / Contact Support', x.onSupport), link: guidelines,
    }));
  }

  function forLogin(status, answer, handlers) {
    var a = answer && typeof answer === 'object' ? answer : {};
    var x = h(handlers);
    var name = x.username || '';
    var account = theAccount(name);
    var primaryOr = function (label, fn) { return act(label, fn) || { label: 'OK' }; };
    switch (codeOf(status, a)) {
      case 'BANNED':
        return forBan({ reason: a.reason, bannedAt: a.bannedAt }, x);
      case 'DISABLED':
        return show({ tone: 'warning', icon: 'lock', eyebrow: 'Account unavailable', title: 'This account is disabled',
          message: 'Sign-in for ' + account + ' has been turned off. Contact support if you need help getting access back.',
          secondary: act('Contact Support', x.onSupport) });
      case 'UNVERIFIED':
        return show({ tone: 'info', icon: 'mail', eyebrow: 'One more step', title: 'Verify your email first',
          message: 'Please confirm your email address before signing in. Look for the verification link we emailed you ' +
            'when you signed up, and check your spam or junk folder too.',
          primary: { label: 'Got It' }, secondary: act('Didn’t get the email?', x.onSupport) });
      case 'RATE_LIMITED': {
        var retry = Number(a.retryAfter);
        var o = { tone: 'warning', icon: 'clock', eyebrow: 'Temporarily locked', title: 'Too many sign-in attempts',
          message: 'To protect ' + account + ', sign-in has been paused after several unsuccessful attempts. Wait a few ' +
            'minutes, or reset your password if you’ve forgotten it.',
          secondary: act('Reset Password', x.onForgot) };
        if (retry > 0) o.countdownUntil = Date.now() + retry * 1000;
        else o.note = 'Please wait a few minutes before trying again.';
        return show(o);
      }
      case 'GATEKEEPER':
        return show({ tone: 'info', icon: 'wrench', eyebrow: 'Scheduled maintenance', title: 'We’ll be right back',
          message: 'Quelvane is undergoing scheduled maintenance and sign-in is paused for now. Please try again in a little while.',
          secondary: act('Try Again', x.onRetry) });
      case 'INVALID_USERNAME':
        return show({ tone: 'neutral', icon: 'user', eyebrow: 'Sign-in failed', title: 'Account not found',
          message: name ? 'We couldn’t find an account named **' + name + '**. Check the spelling, or create a new account.'
            : 'We couldn’t find an account with that username. Check the spelling, or create a new account.',
          primary: primaryOr('Try Again', x.onFixUsername), secondary: act('Create an Account', x.onRegister),
          onDismiss: x.onFixUsername });
      case 'INVALID_PASSWORD': {
        var left = Number(a.attemptsLeft);
        return show({ tone: 'danger', icon: 'key', eyebrow: 'Sign-in failed', title: 'Incorrect password',
          message: 'The password you entered for ' + account + ' isn’t right. Passwords are case-sensitive, so check Caps ' +
            'Lock and try again.',
          note: left >= 1 && left <= 3 ? left + (left === 1 ? ' attempt' : ' attempts') + ' left before sign-in is temporarily locked.' : undefined,
          primary: primaryOr('Try Again', x.onFixPassword), secondary: act('Forgot Password?', x.onForgot),
          onDismiss: x.onFixPassword });
      }
      case 'CHALLENGE_EXPIRED':
        return show({ tone: 'warning', icon: 'clock', eyebrow: 'Two-factor authentication', title: 'Verification timed out',
          message: 'Your sign-in session expired before the code was entered. Please sign in again to get a fresh verification step.',
          primary: primaryOr('Sign In Again', x.onRestart), onDismiss: x.onRestart });
      case 'ALREADY_SIGNED_IN':
        return show({ tone: 'info', icon: 'window', eyebrow: 'Already open', title: 'Already signed in',
          message: capitalise(account) + ' is already signed in in another Quelvane window. Close that window first, or ' +
            'sign in with a different account.' });
      case 'NETWORK':
        return show({ tone: 'warning', icon: 'wifi', eyebrow: 'Connection problem', title: 'Can’t reach Quelvane',
          message: 'We couldn’t connect to the server. Check your internet connection and try again.',
          primary: primaryOr('Try Again', x.onRetry), secondary: x.onRetry ? { label: 'Cancel' } : null });
      default: {
        var error = typeof a.error === 'string' ? a.error : '';
        return show({ tone: 'danger', icon: 'alert', eyebrow: 'Sign-in failed', title: 'Something went wrong',
          message: error && error !== 'Server error' ? error : 'We couldn’t sign you in right now. Please try again in a moment.',
          secondary: act('Try Again', x.onRetry) });
      }
    }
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

  var api = {
    // Set by the main client script from its configuration.
    supportAddress: '',
    show: show,
    close: function () { settleOpen('dismiss'); },
    isOpen: function () { return !!open; },
    codeOf: codeOf,
    forLogin: forLogin,
    forBan: forBan,
    mountWindow: mountWindow,
  };
  window.VuskAuthNotice = api;
})();
