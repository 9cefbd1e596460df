// The helpers the classic page scripts share (PageKit): text escaping, element and button builders,
// short notices, relative time, stored values and the authorised request.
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

  window.PageKit = {
    escapeHtml: escapeHtml,
    el: el,
    button: button,
    flash: flash,
    relativeTime: relativeTime,
    request: request,
    requestJson: requestJson,
    storage: storage,
  };
})();
