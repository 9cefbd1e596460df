// What's New: the server's release notes and announcements with unread counts, automatic showing, live toasts, critical items, a searchable history and the staff manager link; publishes VuskWhatsNew.
(function () {
  'use strict';

  var TYPE_ORDER = ['new', 'security', 'improved', 'fixed', 'removed'];
  var TYPE_LABEL = { new: 'New', improved: 'Improved', fixed: 'Fixed', security: 'Security', removed: 'Removed' };
  var HISTORY_CHIPS = [['', 'All'], ['new', 'New'], ['improved', 'Improved'], ['fixed', 'Fixed'], ['security', 'Security']];
  var SEEN_KEY = 'vwn_seen';
  var STYLE_ID = 'vwn-style';
  var REBIND_MS = 4000;
  var SHOW_AFTER_VISIBLE_MS = 600;
  var TOAST_MS = 12000;
  var FADE_MS = 260;
  var SEEN_WAIT_MS = 2000;
  var STYLE = '.vwn-root{display:flex;flex-direction:column;height:100%;min-height:0}.vwn-hero-top{display:flex;gap:8px;' +
    'align-items:center}.vwn-drag{flex:1;min-height:24px}.vwn-panel{flex:1;overflow:auto;padding:12px}.vwn-tabs{display:flex;gap:4px}' +
    '.vwn-tab[aria-selected="true"]{font-weight:600}.vwn-footer{display:flex;justify-content:flex-end;gap:8px;padding:8px}' +
    '.vwn-toast{position:fixed;right:16px;bottom:16px;z-index:10001500;transition:opacity .26s}.vwn-toast.vwn-fade{opacity:0}' +
    '.vwn-modal{position:fixed;inset:0;z-index:10001400;background:rgba(0,0,0,.45);display:flex;align-items:center;' +
    'justify-content:center}.vwn-modal>.vwn-root{background:var(--bg-secondary,#1c1c1f);width:min(760px,94vw);height:min(820px,90vh)}' +
    '.vwn-mark{background:rgba(255,220,0,.35)}.vwn-img{max-width:100%}';

  var defaults = { apiBase: '', getToken: function () { return ''; }, getSocket: function () { return null; },
    canManage: false, openManager: null, openWindow: null, openLink: null, platform: 'desktop', autoShow: true,
    delay: 1200, onUnreadChange: null };

  var S = { opts: null, feed: null, loading: null, unread: 0, follow: null, startTimer: null,
    dialog: null, toast: null, toastTimer: null, marking: null, storageBound: false };

  // ---------------------------------------------------------------- small helpers

  var el = PageKit.el;

  var str = function (v) { return typeof v === 'string' ? v : (v === undefined || v === null ? '' : String(v)); };
  var isObj = function (v) { return !!v && typeof v === 'object' && !Array.isArray(v); };
  var list = function (v) { return Array.isArray(v) ? v : []; };
  var typeOf = function (c) { return TYPE_LABEL[c && c.type] ? c.type : 'improved'; };

  function token(opts) {
    try { return str((opts || S.opts).getToken()); } catch (e) { return ''; }
  }

  function http(opts, method, path, body) {
    var t = token(opts);
    if (!t) return Promise.reject(new Error('signed out'));
    return PageKit.request(str(opts.apiBase) + path, { method: method, token: t, body: body }).then(function (r) {
      if (!r.ok) throw new Error('status ' + r.status);
      return r.body;
    });
  }

  // Only http(s) addresses, and server paths made absolute.
  function safeHref(value) {
    var v = str(value).trim();
    if (!/^https?:\/\//i.test(v)) return '';
    try {
      var u = new URL(v);
      return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : '';
    } catch (e) { return ''; }
  }

  // A picture of an item or change, or null when its address is not one the view may load.
  function picture(opts, value) {
    var src = imageUrl(opts, value);
    if (!src) return null;
    var img = el('img', 'vwn-img');
    img.src = src;
    img.alt = '';
    img.loading = 'lazy';
    return img;
  }

  function imageUrl(opts, value) {
    var v = str(value).trim();
    if (!v) return '';
    if (!/^https?:\/\//i.test(v)) {
      if (v.indexOf('//') === 0 || /^[a-z][a-z0-9+.-]*:/i.test(v)) return '';
      v = str(opts.apiBase) + (v.charAt(0) === '/' ? '' : '/') + v;
    }
    return safeHref(v);
  }

  function openLink(opts, url) {
    if (!safeHref(url)) return;
    if (typeof opts.openLink === 'function') opts.openLink(url);
    else window.open(url, '_blank', 'noopener');
  }

  // ---------------------------------------------------------------- text: tokens to elements

  var INLINE = /(`[^`\n]+`)|(\*\*[^*\n]+\*\*)|(\*[^*\n]+\*)|(\[[^\]\n]+\]\(https?:\/\/[^)\s]+\))|(https?:\/\/[^\s<>()]+[^\s<>().,;:!?'"])/i;
  // Inside a link's label: the same without links.
  var INLINE_NO_LINKS = /(`[^`\n]+`)|(\*\*[^*\n]+\*\*)|(\*[^*\n]+\*)/;

  function link(opts, href, label) {
    var a = el('a', 'vwn-link');
    a.href = href;
    a.target = '_blank';
    a.rel = 'noopener noreferrer';
    a.textContent = label;
    a.addEventListener('click', function (e) {
      e.preventDefault();
      openLink(opts, href);
    });
    return a;
  }

  // Appends the inline markup of one text to `into`: code, bold, italic and links; a link label is
  // plain text, so a link never holds another.
  function inline(opts, text, into, allowLinks) {
    var pattern = allowLinks ? INLINE : INLINE_NO_LINKS;
    var rest = str(text);
    while (rest) {
      var m = pattern.exec(rest);
      if (!m) {
        into.appendChild(document.createTextNode(rest));
        break;
      }
      if (m.index) into.appendChild(document.createTextNode(rest.slice(0, m.index)));
      var t = m[0];
      if (m[1]) into.appendChild(el('code', 'vwn-code', t.slice(1, -1)));
      else if (m[2]) inline(opts, t.slice(2, -2), into.appendChild(el('strong')), allowLinks);
      else if (m[3]) inline(opts, t.slice(1, -1), into.appendChild(el('em')), allowLinks);
      else if (m[4]) {
        var close = t.indexOf('](');
        var href = safeHref(t.slice(close + 2, -1));
        var label = t.slice(1, close);
        if (href) into.appendChild(inline(opts, label, link(opts, href, ''), false));
        else into.appendChild(document.createTextNode(label));
      } else {
        var bare = safeHref(t);
        into.appendChild(bare ? link(opts, bare, t) : document.createTextNode(t));
      }
      rest = rest.slice(m.index + t.length);
    }
    return into;
  }

  // A body: list lines ("-", "*", "•") become items, blank lines part paragraphs, other lines break.
  function body(opts, text) {
    var out = el('div', 'vwn-body');
    var para = null;
    var ul = null;
    str(text).split(/\r?\n/).forEach(function (raw) {
      var lineText = raw.trim();
      if (!lineText) { para = null; ul = null; return; }
      var item = /^[-*•]\s+(.*)$/.exec(lineText);
      if (item) {
        para = null;
        if (!ul) ul = out.appendChild(el('ul', 'vwn-list'));
        inline(opts, item[1], ul.appendChild(el('li')), true);
        return;
      }
      ul = null;
      if (para) para.appendChild(el('br'));
      else para = out.appendChild(el('p', 'vwn-p'));
      inline(opts, lineText, para, true);
    });
    return out;
  }

  // ---------------------------------------------------------------- dates

  function dateText(value) {
    var t = Date.parse(value);
    if (!isFinite(t)) return '';
    return new Date(t).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  }

  function relative(value) {
    var t = Date.parse(value);
    if (!isFinite(t)) return '';
    var diff = (t - Date.now()) / 1000;
    var units = [['year', 31536000], ['month', 2592000], ['week', 604800], ['day', 86400], ['hour', 3600], ['minute', 60]];
    try {
      var fmt = new Intl.RelativeTimeFormat('en', { numeric: 'auto' });
      for (var i = 0; i < units.length; i++) {
        if (Math.abs(diff) >= units[i][1] || units[i][0] === 'minute') return fmt.format(Math.round(diff / units[i][1]), units[i][0]);
      }
    } catch (e) { /* falls back to the date */ }
    return dateText(value);
  }

  // ---------------------------------------------------------------- versions and feed facts

  function compareVersions(a, b) {
    var x = str(a).split('.').map(function (p) { return /^\d+$/.test(p) ? Number(p) : 0; });
    var y = str(b).split('.').map(function (p) { return /^\d+$/.test(p) ? Number(p) : 0; });
    for (var i = 0; i < Math.max(x.length, y.length); i++) {
      var d = (x[i] || 0) - (y[i] || 0);
      if (d) return d < 0 ? -1 : 1;
    }
    return 0;
  }

  // "desktop-beta" is not "desktop": platforms match by whole comma-separated names.
  function forPlatform(platforms, platform) {
    var p = str(platforms).trim();
    if (!p || p === 'all') return true;
    return p.split(',').map(function (s) { return s.trim(); }).indexOf(platform) >= 0;
  }

  var items = function (feed) { return list(feed && feed.items).filter(isObj); };
  var releases = function (feed) { return items(feed).filter(function (i) { return i.kind === 'release'; }); };
  var announcements = function (feed) { return items(feed).filter(function (i) { return i.kind !== 'release'; }); };
  var unseen = function (feed, item) { return list(feed && feed.unseenIds).indexOf(item.id) >= 0; };
  var fresh = function (feed, item) { return list(feed && feed.freshIds).indexOf(item.id) >= 0; };
  var versionText = function (item) { return item && item.version ? 'v' + str(item.version) : ''; };

  function typeCounts(changes) {
    var counts = {};
    list(changes).forEach(function (c) { var t = typeOf(c); counts[t] = (counts[t] || 0) + 1; });
    var row = el('div', 'vwn-counts');
    TYPE_ORDER.forEach(function (t) {
      if (counts[t]) row.appendChild(el('span', 'vwn-count vwn-type-' + t, counts[t] + ' ' + TYPE_LABEL[t]));
    });
    return row;
  }

  function defaultTab(feed) {
    return releases(feed).length || !items(feed).length ? 'latest' : 'announcements';
  }

  // ---------------------------------------------------------------- drawing

  function changeRow(opts, c, query) {
    var li = el('li', 'vwn-change vwn-type-' + typeOf(c));
    li.appendChild(el('span', 'vwn-change-type', TYPE_LABEL[typeOf(c)]));
    var text = inline(opts, str(c.text), el('span', 'vwn-change-text'), true);
    if (query && str(c.text).toLowerCase().indexOf(query) >= 0) text.classList.add('vwn-mark');
    li.appendChild(text);
    if (c.version) li.appendChild(el('span', 'vwn-version-tag', versionText(c)));
    var img = picture(opts, c.image);
    if (img) li.appendChild(img);
    return li;
  }

  // Changes grouped by area: groups by size, changes by type order; `openCount` groups start open.
  function byArea(opts, changes, openCount, query) {
    var groups = {};
    var order = [];
    list(changes).filter(isObj).forEach(function (c) {
      var area = str(c.area) || 'General';
      if (!groups[area]) { groups[area] = []; order.push(area); }
      groups[area].push(c);
    });
    order.sort(function (a, b) { return groups[b].length - groups[a].length; });
    var box = el('div', 'vwn-areas');
    order.forEach(function (area, i) {
      var d = el('details', 'vwn-area');
      if (i < openCount) d.open = true;
      d.appendChild(el('summary', 'vwn-area-name', area + ' (' + groups[area].length + ')'));
      var ul = el('ul', 'vwn-changes');
      groups[area].slice().sort(function (a, b) { return TYPE_ORDER.indexOf(typeOf(a)) - TYPE_ORDER.indexOf(typeOf(b)); })
        .forEach(function (c) { ul.appendChild(changeRow(opts, c, query)); });
      d.appendChild(ul);
      box.appendChild(d);
    });
    return box;
  }

  function announcementCard(opts, feed, a) {
    var card = el('article', 'vwn-announcement');
    var head = el('div', 'vwn-card-head');
    head.appendChild(el('h3', 'vwn-card-title', str(a.title)));
    if (unseen(feed, a)) head.appendChild(el('span', 'vwn-chip vwn-chip-new', 'New'));
    if (a.pinned) head.appendChild(el('span', 'vwn-chip', 'Pinned'));
    if (a.priority === 'critical') head.appendChild(el('span', 'vwn-chip vwn-chip-critical', 'Action needed'));
    else if (a.priority === 'important') head.appendChild(el('span', 'vwn-chip', 'Important'));
    card.appendChild(head);
    card.appendChild(el('div', 'vwn-when', relative(a.publishedAt) + (a.expiresAt && dateText(a.expiresAt) ? ' · until ' + dateText(a.expiresAt) : '')));
    var img = picture(opts, a.image);
    if (img) card.appendChild(img);
    card.appendChild(body(opts, a.body));
    return card;
  }

  function releaseContent(opts, feed, rel) {
    var box = el('div', 'vwn-release');
    var changes = list(rel.changes).filter(isObj);
    if (!rel.summary && !rel.body && !rel.image && !changes.length) {
      box.appendChild(el('p', 'vwn-empty', 'Details for this update are coming soon.'));
      return box;
    }
    if (rel.summary) box.appendChild(el('p', 'vwn-summary', str(rel.summary)));
    if (rel.body) box.appendChild(body(opts, rel.body));
    var img = picture(opts, rel.image);
    if (img) box.appendChild(img);
    var highlights = changes.length > 2 ? changes.filter(function (c) { return c.highlight === true || c.image; }).slice(0, 4) : [];
    var recap = isObj(feed.recap) ? feed.recap : null;
    if (!highlights.length && recap && Number(recap.releases) === 1) highlights = list(recap.highlights).filter(isObj).slice(0, 4);
    if (highlights.length) {
      box.appendChild(el('h3', 'vwn-heading', 'Highlights'));
      var ul = el('ul', 'vwn-highlights');
      highlights.forEach(function (c) { ul.appendChild(changeRow(opts, c)); });
      box.appendChild(ul);
    }
    if (changes.length) {
      box.appendChild(el('h3', 'vwn-heading', 'Everything in this update'));
      box.appendChild(byArea(opts, changes, 3));
    }
    return box;
  }

  function latestPanel(opts, feed) {
    var panel = el('div', 'vwn-latest');
    var shownAnnouncements = announcements(feed).filter(function (a) { return unseen(feed, a) || fresh(feed, a); });
    if (shownAnnouncements.length) {
      panel.appendChild(el('h3', 'vwn-heading', 'Announcements'));
      shownAnnouncements.forEach(function (a) { panel.appendChild(announcementCard(opts, feed, a)); });
    }
    var recap = isObj(feed.recap) ? feed.recap : null;
    if (recap && Number(recap.releases) > 1) {
      panel.appendChild(el('h3', 'vwn-heading', 'Catch-up recap'));
      panel.appendChild(el('p', 'vwn-recap-lead', 'Here\'s what changed while you were away'));
      if (recap.text) panel.appendChild(body(opts, recap.text));
      var top = list(recap.highlights).filter(isObj).slice()
        .sort(function (a, b) { return (b.image ? 1 : 0) - (a.image ? 1 : 0); });
      if (top.length) {
        panel.appendChild(el('h3', 'vwn-heading', 'Top highlights'));
        var ul = el('ul', 'vwn-highlights');
        top.forEach(function (c) { ul.appendChild(changeRow(opts, c)); });
        panel.appendChild(ul);
      }
      var groups = list(recap.groups).filter(isObj);
      if (groups.length) {
        panel.appendChild(el('h3', 'vwn-heading', 'All changes by area'));
        var box = el('div', 'vwn-areas');
        groups.forEach(function (g, i) {
          var d = el('details', 'vwn-area');
          if (i < 2) d.open = true;
          d.appendChild(el('summary', 'vwn-area-name', str(g.area) || 'General'));
          var gl = el('ul', 'vwn-changes');
          list(g.changes).filter(isObj).forEach(function (c) { gl.appendChild(changeRow(opts, c)); });
          d.appendChild(gl);
          box.appendChild(d);
        });
        panel.appendChild(box);
      }
      return panel;
    }
    var latest = isObj(feed.latestRelease) ? feed.latestRelease : null;
    if (latest) panel.appendChild(releaseContent(opts, feed, latest));
    if (!panel.childElementCount) panel.appendChild(el('p', 'vwn-empty', 'You\'re all caught up.'));
    return panel;
  }

  function announcementsPanel(opts, feed) {
    var panel = el('div', 'vwn-announcements');
    var all = announcements(feed).slice().sort(function (a, b) {
      if (!!b.pinned !== !!a.pinned) return b.pinned ? 1 : -1;
      return (Date.parse(b.publishedAt) || 0) - (Date.parse(a.publishedAt) || 0);
    });
    if (!all.length) panel.appendChild(el('p', 'vwn-empty', 'No announcements right now.'));
    all.forEach(function (a) { panel.appendChild(announcementCard(opts, feed, a)); });
    return panel;
  }

  // The history with its filter: releases newest first by version; with a filter only matching changes.
  function historyList(opts, feed, query, type) {
    var box = el('div', 'vwn-history-list');
    var rels = releases(feed).slice().sort(function (a, b) { return compareVersions(b.version, a.version); });
    if (!rels.length) {
      box.appendChild(el('p', 'vwn-empty', 'No release history yet.'));
      return box;
    }
    var q = str(query).trim().toLowerCase();
    var filtering = !!q || !!type;
    var shown = 0;
    rels.forEach(function (rel, i) {
      var changes = list(rel.changes).filter(isObj);
      var versionHit = !!q && str(rel.version).toLowerCase().indexOf(q) === 0;
      var matching = changes.filter(function (c) {
        if (type && typeOf(c) !== type) return false;
        if (!q || versionHit) return true;
        return str(c.text).toLowerCase().indexOf(q) >= 0 || str(c.area).toLowerCase().indexOf(q) >= 0;
      });
      if (filtering && !matching.length) return;
      shown += 1;
      var d = el('details', 'vwn-history-release');
      d.dataset.version = str(rel.version);
      if (filtering) d.open = true;
      var sum = el('summary', 'vwn-history-head');
      sum.appendChild(el('span', 'vwn-history-version', versionText(rel) || str(rel.title)));
      if (rel.title) sum.appendChild(el('span', 'vwn-history-title', str(rel.title)));
      if (i === 0) sum.appendChild(el('span', 'vwn-chip', 'Latest'));
      if (unseen(feed, rel)) sum.appendChild(el('span', 'vwn-chip vwn-chip-new', 'New'));
      sum.appendChild(el('span', 'vwn-when', dateText(rel.publishedAt)));
      if (rel.summary) sum.appendChild(el('span', 'vwn-summary', str(rel.summary)));
      sum.appendChild(typeCounts(changes));
      d.appendChild(sum);
      // A closed release is filled when it first opens: a long history draws at once.
      var filled = false;
      var fill = function () {
        if (filled) return;
        filled = true;
        d.appendChild(byArea(opts, filtering ? matching : changes, Infinity, versionHit ? '' : q));
      };
      if (d.open) fill();
      else d.addEventListener('toggle', fill);
      box.appendChild(d);
    });
    if (!shown) box.appendChild(el('p', 'vwn-empty', 'No changes match your filter.'));
    return box;
  }

  function historyPanel(opts, feed, view) {
    var panel = el('div', 'vwn-history');
    var search = el('input', 'vwn-search');
    search.type = 'search';
    search.placeholder = 'Search all updates…';
    search.value = view.query;
    var chips = el('div', 'vwn-chips');
    var results = el('div', 'vwn-history-results');
    var redraw = function () { results.replaceChildren(historyList(opts, feed, view.query, view.type)); };
    HISTORY_CHIPS.forEach(function (c) {
      var b = PageKit.button('vwn-chip-btn', c[1]);
      b.dataset.type = c[0];
      b.setAttribute('aria-pressed', String(view.type === c[0]));
      b.addEventListener('click', function () {
        view.type = c[0];
        chips.querySelectorAll('button').forEach(function (x) { x.setAttribute('aria-pressed', String(x === b)); });
        redraw();
      });
      chips.appendChild(b);
    });
    search.addEventListener('input', function () { view.query = search.value; redraw(); });
    panel.appendChild(search);
    panel.appendChild(chips);
    panel.appendChild(results);
    redraw();
    return panel;
  }

  function header(opts, feed, view, root) {
    var top = el('div', 'vwn-hero-top');
    var drag = el('div', 'vwn-drag');
    drag.setAttribute('data-framework-drag-region', '');
    var n = list(feed.unseenIds).length;
    top.appendChild(el('span', 'vwn-eyebrow', 'What\'s new' + (n ? ' · ' + n + ' unread' : '')));
    top.appendChild(drag);
    if (opts.canManage && typeof opts.openManager === 'function') {
      var manage = PageKit.button('btn btn-small vwn-manage', 'Manage');
      manage.addEventListener('click', function () { opts.openManager(); });
      top.appendChild(manage);
    }
    if (typeof view.onMinimize === 'function') {
      var min = PageKit.button('win-btn win-min vwn-min', '–', 'Minimize');
      min.addEventListener('click', function () { view.onMinimize(); });
      top.appendChild(min);
    }
    var x = PageKit.button('win-btn win-close vwn-close', '×', 'Close');
    x.addEventListener('click', function () { view.close(); });
    top.appendChild(x);
    root.appendChild(top);

    var hero = el('div', 'vwn-hero');
    var latest = isObj(feed.latestRelease) ? feed.latestRelease : null;
    var recap = isObj(feed.recap) ? feed.recap : null;
    if (view.tab === 'latest' && recap && Number(recap.releases) > 1) {
      hero.appendChild(el('h2', 'vwn-title', 'You\'re now on ' + (latest ? (versionText(latest) || str(latest.title) || 'Update') : 'the latest')));
      hero.appendChild(el('div', 'vwn-subtitle', Number(recap.releases) + ' updates since your last visit'));
      if (latest) hero.appendChild(el('div', 'vwn-when', 'Latest released ' + relative(latest.publishedAt)));
      var counts = el('div', 'vwn-counts');
      TYPE_ORDER.forEach(function (t) {
        var c = isObj(recap.counts) ? Number(recap.counts[t]) : 0;
        if (c > 0) counts.appendChild(el('span', 'vwn-count vwn-type-' + t, c + ' ' + TYPE_LABEL[t]));
      });
      hero.appendChild(counts);
    } else if (latest) {
      var v = versionText(latest) || str(latest.title) || 'Update';
      hero.appendChild(el('h2', 'vwn-title', 'What\'s new in ' + v));
      if (latest.title && str(latest.title).indexOf(str(latest.version)) < 0) hero.appendChild(el('div', 'vwn-subtitle', str(latest.title)));
      hero.appendChild(el('div', 'vwn-when', 'Released ' + dateText(latest.publishedAt) + ' · ' + relative(latest.publishedAt)));
      hero.appendChild(typeCounts(latest.changes));
    } else {
      var first = items(feed)[0];
      hero.appendChild(el('h2', 'vwn-title', (first && str(first.title)) || 'What\'s new'));
      if (first) hero.appendChild(el('div', 'vwn-when', relative(first.publishedAt)));
    }
    root.appendChild(hero);
  }

  var TABS = [['latest', 'Latest'], ['announcements', 'Announcements'], ['history', 'History']];

  function drawView(view) {
    var opts = view.opts;
    var feed = view.feed || {};
    var root = view.root;
    root.replaceChildren();
    root.className = 'vwn-root';
    header(opts, feed, view, root);
    var tabs = el('div', 'vwn-tabs');
    tabs.setAttribute('role', 'tablist');
    var unseenAnnouncements = announcements(feed).filter(function (a) { return unseen(feed, a); }).length;
    TABS.forEach(function (t, i) {
      var b = PageKit.button('vwn-tab', t[1] + (t[0] === 'announcements' && unseenAnnouncements ? ' (' + unseenAnnouncements + ')' : ''));
      b.dataset.tab = t[0];
      b.setAttribute('role', 'tab');
      b.setAttribute('aria-selected', String(view.tab === t[0]));
      b.addEventListener('click', function () { view.tab = t[0]; drawView(view); });
      b.addEventListener('keydown', function (e) {
        var step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
        if (!step) return;
        e.preventDefault();
        view.tab = TABS[(i + step + TABS.length) % TABS.length][0];
        drawView(view);
        var now = root.querySelector('.vwn-tab[aria-selected="true"]');
        if (now) now.focus();
      });
      tabs.appendChild(b);
    });
    root.appendChild(tabs);
    var panel = el('div', 'vwn-panel');
    if (view.failed) panel.appendChild(el('p', 'vwn-empty', 'Couldn\'t load updates. Check your connection and try again.'));
    else if (view.tab === 'announcements') panel.appendChild(announcementsPanel(opts, feed));
    else if (view.tab === 'history') panel.appendChild(historyPanel(opts, feed, view));
    else panel.appendChild(latestPanel(opts, feed));
    root.appendChild(panel);
    var footer = el('div', 'vwn-footer');
    if (view.tab !== 'history') {
      var h = PageKit.button('btn btn-secondary vwn-history-btn', 'History');
      h.addEventListener('click', function () { view.tab = 'history'; drawView(view); });
      footer.appendChild(h);
    }
    var got = PageKit.button('btn btn-primary vwn-got-it', 'Got it');
    got.addEventListener('click', function () { view.close(); });
    footer.appendChild(got);
    root.appendChild(footer);
  }

  function newView(opts, root, tab, onClose, onMinimize) {
    var view = { opts: opts, root: root, feed: null, failed: false, tab: tab || '', query: '', type: '',
      onMinimize: onMinimize, closing: null };
    view.close = function () {
      if (!view.closing) {
        view.closing = markSeen(opts, view.feed).then(function () {
          if (typeof onClose === 'function') onClose();
        });
      }
      return view.closing;
    };
    return view;
  }

  // ---------------------------------------------------------------- feed, unread, seen

  function pushUnread() {
    var n = S.unread;
    document.querySelectorAll('[data-whats-new-trigger]').forEach(function (t) {
      t.setAttribute('data-unread', String(n));
      var label = t.getAttribute('data-vwn-label') || t.getAttribute('title') || 'What\'s new';
      t.setAttribute('aria-label', n ? label + ' (' + n + ' unread)' : label);
    });
    if (S.opts && typeof S.opts.onUnreadChange === 'function') {
      try { S.opts.onUnreadChange(n); } catch (e) { /* the caller's own */ }
    }
  }

  function load() {
    if (!S.opts) return Promise.reject(new Error('not started'));
    if (S.loading) return S.loading;
    var opts = S.opts;
    S.loading = http(opts, 'GET', '/api/announcements?platform=' + encodeURIComponent(opts.platform)).then(function (feed) {
      S.loading = null;
      if (S.opts !== opts) return null;
      S.feed = isObj(feed) ? feed : {};
      S.unread = list(S.feed.unseenIds).length;
      pushUnread();
      return S.feed;
    }, function (e) {
      S.loading = null;
      throw e;
    });
    return S.loading;
  }

  // Only when something is unseen; waits at most 2 s for the server before the caller goes on.
  function markSeen(opts, feed) {
    if (!feed || !list(feed.unseenIds).length) return Promise.resolve(false);
    var until = feed.serverTime;
    var done = http(opts, 'POST', '/api/announcements/seen', { until: until }).then(function () {
      // A feed reloaded meanwhile is the server's newer word and stays as it is.
      if (!S.feed || S.feed === feed) {
        feed.unseenIds = [];
        feed.recap = null;
      }
      S.unread = 0;
      pushUnread();
      try { localStorage.setItem(SEEN_KEY, String(Date.now())); } catch (e) { /* storage may be full */ }
      return true;
    }, function () { return false; });
    return Promise.race([done, new Promise(function (r) { setTimeout(function () { r(false); }, SEEN_WAIT_MS); })]);
  }

  // ---------------------------------------------------------------- the in-page dialog

  function openDialog(tab) {
    var opts = S.opts;
    if (S.dialog) {
      S.dialog.view.tab = tab || S.dialog.view.tab;
      drawView(S.dialog.view);
      return;
    }
    var overlay = el('div', 'vwn-modal');
    var root = el('div', 'vwn-root');
    overlay.appendChild(root);
    document.body.appendChild(overlay);
    var view = newView(opts, root, tab, function () {
      overlay.remove();
      if (S.dialog && S.dialog.overlay === overlay) S.dialog = null;
    });
    S.dialog = { overlay: overlay, view: view };
    view.feed = S.feed;
    if (!view.tab) view.tab = defaultTab(S.feed);
    drawView(view);
    overlay.addEventListener('keydown', function (e) { if (e.key === 'Escape') view.close(); });
  }

  function open(tab) {
    hideToast();
    if (!S.opts) return;
    if (typeof S.opts.openWindow === 'function') {
      S.opts.openWindow(tab || '');
      return;
    }
    openDialog(tab);
  }

  function close() {
    if (S.dialog) return S.dialog.view.close();
    return Promise.resolve();
  }

  // ---------------------------------------------------------------- toast and publication

  function hideToast() {
    clearTimeout(S.toastTimer);
    var t = S.toast;
    S.toast = null;
    if (!t) return;
    t.classList.add('vwn-fade');
    setTimeout(function () { t.remove(); }, FADE_MS);
  }

  function toastText(p) {
    var title = str(p.title);
    if (p.kind === 'release') {
      var v = str(p.version);
      return 'New update' + (v ? ' · v' + v : '') + (title && (!v || title.indexOf(v) < 0) ? ' — ' + title : '');
    }
    return 'New announcement — ' + title;
  }

  function showToast(p) {
    hideToast();
    var tab = p.kind === 'release' ? 'latest' : 'announcements';
    var t = el('div', 'vwn-toast');
    t.setAttribute('role', 'status');
    t.appendChild(el('span', 'vwn-toast-text', toastText(p)));
    var b = PageKit.button('btn btn-small vwn-toast-btn', 'See what\'s new');
    t.appendChild(b);
    t.addEventListener('click', function () { open(tab); });
    document.body.appendChild(t);
    S.toast = t;
    S.toastTimer = setTimeout(hideToast, TOAST_MS);
  }

  function onPublished(p) {
    if (!isObj(p) || !S.opts) return;
    if (!forPlatform(p.platforms, S.opts.platform)) return;
    load().then(function () {
      if (S.dialog) {
        S.dialog.view.feed = S.feed;
        drawView(S.dialog.view);
      } else if (p.priority === 'critical') {
        open(p.kind === 'release' ? 'latest' : 'announcements');
      } else {
        showToast(p);
      }
    }, function () { /* a failed reload shows nothing */ });
  }

  // Publications on the current socket, bound again whenever the socket object has changed.
  function followPublications(getSocket, onEvent) {
    var f = { socket: null, timer: null };
    var bind = function () {
      var s = null;
      try { s = getSocket(); } catch (e) { s = null; }
      if (!s || s === f.socket) return;
      if (f.socket && f.socket.off) f.socket.off('announcement:published', onEvent);
      f.socket = s;
      s.on('announcement:published', onEvent);
    };
    f.bind = bind;
    bind();
    f.timer = setInterval(bind, REBIND_MS);
    f.stop = function () {
      clearInterval(f.timer);
      if (f.socket && f.socket.off) f.socket.off('announcement:published', onEvent);
      f.socket = null;
    };
    return f;
  }

  function onStorage(e) {
    if (e.key === SEEN_KEY && S.opts && token()) load().catch(function () {});
  }

  function addStyle() {
    if (document.getElementById(STYLE_ID)) return;
    var style = el('style');
    style.id = STYLE_ID;
    style.textContent = STYLE;
    document.head.appendChild(style);
  }

  function merged(options) {
    var o = {};
    Object.keys(defaults).forEach(function (k) { o[k] = defaults[k]; });
    Object.keys(options || {}).forEach(function (k) { if (options[k] !== undefined) o[k] = options[k]; });
    return o;
  }

  // ---------------------------------------------------------------- the public object

  function init(options) {
    reset();
    S.opts = merged(options);
    addStyle();
    S.follow = followPublications(function () { return S.opts && S.opts.getSocket(); }, onPublished);
    if (!S.storageBound) {
      S.storageBound = true;
      window.addEventListener('storage', onStorage);
    }
    if (!token()) return;
    var opts = S.opts;
    S.startTimer = setTimeout(function () {
      load().then(function (feed) {
        if (!feed || S.opts !== opts || !opts.autoShow || !feed.shouldShow) return;
        var show = function () { if (!S.dialog) open(''); };
        if (document.visibilityState !== 'hidden') { show(); return; }
        var onVisible = function () {
          if (document.visibilityState === 'hidden') return;
          document.removeEventListener('visibilitychange', onVisible);
          setTimeout(function () { if (S.opts === opts) show(); }, SHOW_AFTER_VISIBLE_MS);
        };
        document.addEventListener('visibilitychange', onVisible);
      }, function () { /* nothing to show */ });
    }, Number(opts.delay) >= 0 ? Number(opts.delay) : 1200);
  }

  function refresh(options) {
    if (options) S.opts = merged(Object.assign({}, S.opts || {}, options));
    return load();
  }

  function reset() {
    clearTimeout(S.startTimer);
    if (S.follow) { S.follow.stop(); S.follow = null; }
    if (S.dialog) { S.dialog.overlay.remove(); S.dialog = null; }
    hideToast();
    S.feed = null;
    S.loading = null;
    S.unread = 0;
    if (S.opts) pushUnread();
    S.opts = null;
  }

  function renderPreview(element, item, tab) {
    if (!element || !isObj(item)) return;
    var opts = merged(S.opts || {});
    var feed = { items: [item], unseenIds: [], latestRelease: item.kind === 'release' ? item : null };
    element.replaceChildren(tab === 'history' ? historyList(opts, feed, '', '')
      : item.kind === 'release' ? releaseContent(opts, feed, item) : announcementCard(opts, feed, item));
  }

  // The feed in a window of its own: loaded, drawn again on each publication for this platform (it is
  // the open view then), and marked as seen when the view closes.
  function mountWindow(element, options) {
    var opts = merged(options);
    addStyle();
    var view = newView(opts, element, options && options.tab, options && options.onClose, options && options.onMinimize);
    var draw = function () {
      if (!view.tab) view.tab = defaultTab(view.feed);
      drawView(view);
    };
    var fetchFeed = function () {
      return http(opts, 'GET', '/api/announcements?platform=' + encodeURIComponent(opts.platform)).then(function (feed) {
        view.failed = false;
        view.feed = isObj(feed) ? feed : {};
        draw();
      });
    };
    document.addEventListener('keydown', function (e) { if (e.key === 'Escape') view.close(); });
    fetchFeed().catch(function () {
      view.failed = true;
      view.feed = {};
      draw();
    });
    // A caller that knows when its socket changes has it followed at once through view.rebind().
    view.rebind = followPublications(opts.getSocket, function (p) {
      if (!isObj(p) || !forPlatform(p.platforms, opts.platform) || view.closing) return;
      fetchFeed().catch(function () { /* the view keeps what it shows */ });
    }).bind;
    return view;
  }

  window.VuskWhatsNew = {
    init: init,
    open: open,
    close: close,
    refresh: refresh,
    reset: reset,
    renderPreview: renderPreview,
    mountWindow: mountWindow,
    // Follows a new socket at once; the periodic rebind alone can miss what arrives before it.
    rebind: function () { if (S.follow) S.follow.bind(); },
    get unread() { return S.unread; },
  };
})();
