// The helpers the classic page scripts share (PageKit): text escaping, element and button builders,
// short notices, relative time, stored values, the frame of the small settings windows and the
// authorised request.
(function () {
  'use strict';

  var ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

  // Stored values; storage may be unavailable, and a page then works with its defaults.
  var storage = {
    read: function (key) {
      try { return localStorage.getItem(key); } catch (e) { return null; }
    },
    write: function (key, value) {
      try { localStorage.setItem(key, value); } catch (e) { /* storage may be unavailable */ }
    },
    remove: function (key) {
      try { localStorage.removeItem(key); } catch (e) { /* storage may be unavailable */ }
    },
  };

  // Safe in text and in attribute values alike.
  function escapeHtml(value) {
    if (value === null || value === undefined) return '';
    return String(value).replace(/[&<>"']/g, function (c) { return ENTITIES[c]; });
  }

  // Every text goes in as text.
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }

  function button(cls, text, title) {
    var b = el('button', cls, text);
    b.type = 'button';
    if (title) b.title = title;
    return b;
  }

  var FLASH_MS = 2400;
  var FLASH_ERROR_MS = 3600;

  // A short notice in host, class cls (plus "error"), gone after 2.4 s, an error's after 3.6 s.
  function flash(host, cls, text, error) {
    var f = el('div', cls + (error ? ' error' : ''), text);
    host.appendChild(f);
    setTimeout(function () { f.remove(); }, error ? FLASH_ERROR_MS : FLASH_MS);
    return f;
  }

  var TOAST_MS = 1600;
  var toastTimers = new WeakMap();

  // The settings windows' toast: el shows text for 1.6 s, a newer text restarting the time.
  function toast(el, text) {
    el.textContent = text;
    el.classList.add('show');
    clearTimeout(toastTimers.get(el));
    toastTimers.set(el, setTimeout(function () { el.classList.remove('show'); }, TOAST_MS));
  }

  // value: a time in milliseconds or a date text. "just now" under a minute, then minutes, hours
  // and days ("5m ago", or "5 min ago" with spaced), and from dateAfterDays days on (30 unless
  // told) the local date. Nothing for an unreadable time; a time ahead counts as now.
  function relativeTime(value, options) {
    var o = options || {};
    var t = typeof value === 'number' ? value : Date.parse(value);
    if (!isFinite(t)) return '';
    var s = Math.max(0, (o.now === undefined ? Date.now() : o.now) - t) / 1000;
    var days = o.dateAfterDays === undefined ? 30 : o.dateAfterDays;
    if (s < 60) return 'just now';
    if (s < 3600) return Math.floor(s / 60) + (o.spaced ? ' min ago' : 'm ago');
    if (s < 86400) return Math.floor(s / 3600) + (o.spaced ? ' h ago' : 'h ago');
    if (s < days * 86400) return Math.floor(s / 86400) + (o.spaced ? ' d ago' : 'd ago');
    return new Date(t).toLocaleDateString();
  }

  // A JSON request with the member's bearer token, when there is one. options: { method ('GET'),
  // token, body (sent as JSON) }. Resolves { ok, status, body }, body the answer's object or {};
  // rejects only when no answer came.
  function request(url, options) {
    var o = options || {};
    var token = o.token ? String(o.token) : '';
    var headers = {};
    if (token) headers.Authorization = 'Bearer ' + token;
    if (o.body !== undefined) headers['Content-Type'] = 'application/json';
    return fetch(url, { method: o.method || 'GET', headers: headers, cache: 'no-store',
      body: o.body === undefined ? undefined : JSON.stringify(o.body) }).then(function (res) {
      return res.json().catch(function () { return {}; }).then(function (body) {
        return { ok: res.ok, status: res.status, body: body && typeof body === 'object' ? body : {} };
      });
    });
  }

  // The same request answering the body, or rejecting with the server's error text (else
  // "Request failed (status)") when it was refused.
  function requestJson(url, options) {
    return request(url, options).then(function (r) {
      if (!r.ok) throw new Error(typeof r.body.error === 'string' && r.body.error ? r.body.error : 'Request failed (' + r.status + ')');
      return r.body;
    });
  }

  var nav = window.navigator || {};
  var isMac = /mac/i.test(nav.platform || nav.userAgent || '');
  var quiet = function (fn) { return Promise.resolve().then(fn).catch(function () { /* window calls ignore their failures */ }); };

  // The frame of a settings window drawn by its page: the buttons and title bar `${prefix}-close`,
  // `${prefix}-min` and `${prefix}-titlebar`. stop() releases what the page holds open; it runs before
  // every close, when the page goes and when a decorated window is asked to close. Escape closes,
  // unless something in the page took it. trafficKey stores where macOS puts its window buttons.
  // Answers { close }.
  function windowFrame(options) {
    var prefix = options.prefix;
    var stop = options.stop;
    var $ = function (name) { return document.getElementById(prefix + '-' + name); };
    var framework = function () { return window.__FRAMEWORK__ || null; };

    function close() {
      stop();
      var f = framework();
      if (!f) { window.close(); return; }
      var w = f.window.getCurrentWindow();
      Promise.resolve()
        .then(function () { return w.close(); })
        .catch(function () { return w.destroy(); })
        .catch(function () { /* the shell closes it with the app */ });
    }

    $('close').addEventListener('click', close);
    document.addEventListener('keydown', function (e) {
      if (e.key === 'Escape' && !e.defaultPrevented) close();
    });
    window.addEventListener('pagehide', stop);
    var fw = framework();
    if (fw) {
      var w = fw.window.getCurrentWindow();
      $('min').hidden = false;
      $('min').addEventListener('click', function () { quiet(function () { return w.minimize(); }); });
      $('titlebar').addEventListener('mousedown', function (e) {
        if (e.button !== 0 || e.target.closest('button, input, select, label')) return;
        quiet(function () { return w.startDragging(); });
      });
      if (isMac) macTrafficLights(w, $('titlebar'), options.trafficKey, stop);
    }
    return { close: close };
  }

  // On macOS the system's window buttons sit in the title bar: remember where, for the next window.
  function macTrafficLights(w, bar, key, stop) {
    var root = document.documentElement;
    root.classList.add('mac-traffic-lights');
    Promise.resolve().then(function () { return w.isDecorated(); }).then(function (decorated) {
      if (!decorated) root.classList.remove('mac-traffic-lights');
    }, function () {});
    quiet(function () { return w.onCloseRequested(stop); });
    var store = function () {
      var r = bar.getBoundingClientRect();
      var y = Math.round(r.top + r.height / 2 + 2.25);
      if (y >= 12 && y <= 64) {
        storage.write(key, String(y));
      }
    };
    window.addEventListener('load', store);
    window.addEventListener('resize', store);
  }

  window.PageKit = {
    escapeHtml: escapeHtml,
    el: el,
    button: button,
    flash: flash,
    toast: toast,
    relativeTime: relativeTime,
    request: request,
    requestJson: requestJson,
    windowFrame: windowFrame,
    isMac: isMac,
    storage: storage,
  };
})();
