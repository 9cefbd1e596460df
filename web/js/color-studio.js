// Name colours: gradient names painted by marker colours (QVNameGradients) and the name-colour pieces of the services shop with the Color Studio (QVColorStudio).
(function () {
  if (window.QVColorStudio) return;

  var VIVID = ['#F03E3E', '#F76707', '#F59F00', '#37B24D', '#1C7ED6', '#7048E8', '#D6336C'];
  var CLASSIC = ['#FF0000', '#FF7F00', '#FFFF00', '#00FF00', '#0000FF', '#4B0082', '#9400D3'];
  var VIVID_MARKER = '#8B00F9';
  var CLASSIC_MARKER = '#8B00FA';
  var HEX6 = /^#[0-9A-F]{6}$/i;
  var PAINTABLE = /^#(?:[0-9A-F]{3,4}|[0-9A-F]{6}|[0-9A-F]{8})$/i;
  var BACKGROUNDS = [{ colour: '#D4D0CA', label: 'Chat' }, { colour: '#E1DFDC', label: 'Room window' }];
  var READABLE = 3;
  var DEFAULT_COLOUR = '#4338CA';
  var SAVE_WAIT_MS = 8000;
  var CLOSE_AFTER_SAVE_MS = 900;
  var OPEN_AFTER_PURCHASE_MS = 250;
  var MASK_W = 120;
  var MASK_H = 100;

  // ---- Colour values ----

  var isHex = function (v) { return typeof v === 'string' && HEX6.test(v); };
  var upper = function (v) { return String(v).toUpperCase(); };

  function gradientStops(value) {
    if (typeof value !== 'string' || value.indexOf('GRADIENT:') !== 0) return null;
    var stops = value.slice(9).split(',');
    if (stops.length !== 7 || !stops.every(isHex)) return null;
    return stops.map(upper);
  }
  var validStops = function (list) { return Array.isArray(list) && list.length === 7 && list.every(isHex); };

  // The value in its stored form, or null when it is none of the forms.
  function checkedValue(value) {
    if (isHex(value)) return upper(value);
    if (value === 'RAINBOW' || value === 'RAINBOW_CLASSIC') return value;
    var stops = gradientStops(value);
    return stops ? 'GRADIENT:' + stops.join(',') : null;
  }

  var hex2 = function (n) { return ('0' + n.toString(16)).slice(-2).toUpperCase(); };
  function UserMarkerColor(userId, animated) {
    var u = Number(userId) & 65535;
    return '#' + hex2(112 + (u >> 12)) + hex2(((u >> 6) & 63) + (animated ? 64 : 0)) + hex2(192 + (u & 63));
  }
  function rgbOf(hex) {
    var n = parseInt(hex.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  function isAnimatedMarker(colour) {
    if (!isHex(colour)) return false;
    var c = rgbOf(colour);
    return c[0] >= 112 && c[0] <= 127 && c[1] >= 64 && c[1] <= 127 && c[2] >= 192;
  }
  var hasId = function (id) { return id !== undefined && id !== null && id !== ''; };

  // The inline colour a value is painted with: a marker for rainbows and gradients, the colour itself.
  function paintColour(value, userId, animate) {
    var stops = gradientStops(value);
    if (animate && hasId(userId) && (value === 'RAINBOW' || value === 'RAINBOW_CLASSIC' || stops)) return UserMarkerColor(userId, true);
    if (value === 'RAINBOW') return VIVID_MARKER;
    if (value === 'RAINBOW_CLASSIC') return CLASSIC_MARKER;
    if (stops) return hasId(userId) ? UserMarkerColor(userId, false) : null;
    return isHex(value) ? upper(value) : null;
  }

  function stopsOf(value) {
    var v = typeof value === 'string' ? value.toUpperCase() : value;
    if (value === 'RAINBOW' || v === VIVID_MARKER) return VIVID.slice();
    if (value === 'RAINBOW_CLASSIC' || v === CLASSIC_MARKER) return CLASSIC.slice();
    return gradientStops(value);
  }

  // ---- Gradient names ----

  var gradients = {};
  gradients[CLASSIC_MARKER] = CLASSIC.slice();
  var sheetBuilds = 0;

  // The marker colours an inline style sets as the text colour, in every form a page writes: a
  // "color" declaration at the start or after ";" or a blank (so never background-color or another
  // "-color"), a blank after the colon or none, "#" and six hexadecimal digits in any case, or
  // rgb(r, g, b) with blanks after the commas or without.
  var COLOUR_DECL = /(?:^|[; ])color: ?(#[0-9a-f]{6}|rgb\((\d{1,3}),( ?)(\d{1,3}),\3(\d{1,3})\))(?=$|[;\s!])/gi;
  function markersOfStyle(style) {
    var found = [];
    var m;
    COLOUR_DECL.lastIndex = 0;
    while ((m = COLOUR_DECL.exec(String(style || '')))) {
      var hex = m[2] === undefined ? m[1].toUpperCase()
        : '#' + [m[2], m[4], m[5]].map(function (n) { return hex2(Math.min(255, Number(n))); }).join('');
      if (mayBeMarker(hex) && found.indexOf(hex) < 0) found.push(hex);
    }
    return found;
  }
  // User markers (red 0x70-0x7F, green to 0x7F, blue from 0xC0) and the classic rainbow's; the vivid
  // rainbow's marker is the main style sheet's.
  function mayBeMarker(hex) {
    if (hex === CLASSIC_MARKER) return true;
    var c = rgbOf(hex);
    return c[0] >= 112 && c[0] <= 127 && c[1] <= 127 && c[2] >= 192;
  }

  // Elements painted with a marker carry a class named after it, so that the sheet's rules are
  // looked up by class: thousands of attribute-substring rules would make every style
  // recalculation of the page take seconds.
  var TAG = /^qvng-[0-9a-f]{6}$/;
  var markerClass = function (marker) { return 'qvng-' + marker.slice(1).toLowerCase(); };
  function tag(el) {
    if (!el || el.nodeType !== 1) return;
    var want = markersOfStyle(el.getAttribute('style')).map(markerClass);
    var list = el.classList;
    Array.prototype.slice.call(list).forEach(function (c) { if (TAG.test(c) && want.indexOf(c) < 0) list.remove(c); });
    want.forEach(function (c) { if (!list.contains(c)) list.add(c); });
  }
  function tagTree(node) {
    if (!node || node.nodeType !== 1) return;
    tag(node);
    Array.prototype.forEach.call(node.querySelectorAll('[style]'), tag);
  }
  function watchMarkers() {
    tagTree(document.documentElement);
    if (typeof MutationObserver !== 'function') return;
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        if (r.type === 'attributes') tag(r.target);
        else Array.prototype.forEach.call(r.addedNodes, tagTree);
      });
    }).observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'class'] });
  }

  var CLIP = '-webkit-background-clip:text;background-clip:text;-webkit-text-fill-color:transparent;';
  var ANIM = 'qv-rainbow-name 6s linear infinite';

  function sheetText() {
    var css = '@keyframes qv-rainbow-name{to{background-position:-200% 0}}\n' +
      '.ncs-window.ncs-flow.ncs-is-rainbow .ncs-preview-name{background-image:var(--ncgf);background-size:200% 100%;' + CLIP +
      'animation:' + ANIM + '}\n' +
      '@media (prefers-reduced-motion:no-preference){.perf-mode .ncs-window.ncs-flow.ncs-is-rainbow .ncs-preview-name{animation:' +
      ANIM + ' !important}}\n';
    Object.keys(gradients).forEach(function (marker) {
      var stops = gradients[marker];
      var sel = '.' + markerClass(marker);
      if (!isAnimatedMarker(marker)) {
        css += sel + '{background-image:linear-gradient(90deg,' + stops.join(',') + ');' + CLIP + '}\n';
        return;
      }
      css += sel + '{background-image:linear-gradient(90deg,' + stops.concat(stops[0]).join(',') + ');' +
        'background-size:200% 100%;' + CLIP + 'animation:' + ANIM + '}\n' +
        '@media (prefers-reduced-motion:no-preference){' + '.perf-mode ' + sel + '{animation:' + ANIM + ' !important}}\n' +
        '.qv-idle ' + sel + '{animation-play-state:paused}\n' +
        '@media (prefers-reduced-motion:reduce){' + sel + '{animation:none !important}}\n';
    });
    return css;
  }

  function rebuildSheet() {
    var el = document.getElementById('qv-name-gradients');
    if (!el) {
      el = document.createElement('style');
      el.id = 'qv-name-gradients';
      document.head.appendChild(el);
    }
    el.textContent = sheetText();
    sheetBuilds += 1;
  }

  function store(marker, stops) {
    if (validStops(stops)) gradients[marker] = stops.map(upper);
    else delete gradients[marker];
  }
  var markerKey = function (marker) {
    var m = typeof marker === 'string' ? marker.toUpperCase() : '';
    return isHex(m) && m !== CLASSIC_MARKER ? m : null;
  };

  var QVNameGradients = {
    UserMarkerColor: UserMarkerColor,
    isAnimatedMarker: isAnimatedMarker,
    paintColour: paintColour,
    stopsOf: stopsOf,
    checkedValue: checkedValue,
    markersOfStyle: markersOfStyle,
    markerClass: markerClass,
    get: function (marker) { var s = gradients[upper(marker)]; return s ? s.slice() : null; },
    markers: function () { return Object.keys(gradients); },
    builds: function () { return sheetBuilds; },
    set: function (marker, stops) {
      var m = markerKey(marker);
      if (!m) return;
      store(m, stops);
      rebuildSheet();
    },
    setAll: function (map) {
      if (!map || typeof map !== 'object' || Array.isArray(map)) return;
      Object.keys(gradients).forEach(function (m) { if (m !== CLASSIC_MARKER) delete gradients[m]; });
      Object.keys(map).forEach(function (marker) {
        var m = markerKey(marker);
        if (m && validStops(map[marker])) store(m, map[marker]);
      });
      rebuildSheet();
    },
    onSubUpdated: function (record) {
      if (!record || typeof record !== 'object' || !hasId(record.userId)) return;
      var animated = UserMarkerColor(record.userId, true);
      var still = UserMarkerColor(record.userId, false);
      var sub = typeof record.subColor === 'string' ? record.subColor.toUpperCase() : '';
      if (sub === animated) {
        delete gradients[still];
        store(animated, record.nameGradient);
      } else {
        delete gradients[animated];
        store(still, record.nameGradient);
      }
      rebuildSheet();
    },
  };

  // ---- Readability ----

  function luminance(hex) {
    var c = rgbOf(hex).map(function (x) {
      var v = x / 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  }
  function contrast(a, b) {
    var la = luminance(a);
    var lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }
  var readable = function (hex) {
    return BACKGROUNDS.every(function (b) { return contrast(hex, b.colour) >= READABLE; });
  };

  function hsvHex(h, s, v) {
    var f = function (n) {
      var k = (n + h / 60) % 6;
      return v - v * s * Math.max(0, Math.min(k, 4 - k, 1));
    };
    return '#' + [f(5), f(3), f(1)].map(function (x) { return hex2(Math.round(x * 255)); }).join('');
  }
  function hexHsv(hex) {
    var c = rgbOf(hex).map(function (x) { return x / 255; });
    var max = Math.max(c[0], c[1], c[2]);
    var d = max - Math.min(c[0], c[1], c[2]);
    var h = 0;
    if (d) {
      if (max === c[0]) h = ((c[1] - c[2]) / d) % 6;
      else if (max === c[1]) h = (c[2] - c[0]) / d + 2;
      else h = (c[0] - c[1]) / d + 4;
      h = (h * 60 + 360) % 360;
    }
    return { h: h, s: max ? d / max : 0, v: max, grey: !d };
  }

  // The brightest readable colour of a hue and saturation: 1 when full brightness reads, else found
  // by bisection in 18 steps, keeping the readable lower bound.
  function highestReadable(h, s) {
    if (readable(hsvHex(h, s, 1))) return 1;
    var lo = 0;
    var hi = 1;
    for (var i = 0; i < 18; i++) {
      var mid = (lo + hi) / 2;
      if (readable(hsvHex(h, s, mid))) lo = mid;
      else hi = mid;
    }
    return lo;
  }

  // ---- Own state and the shop's pieces ----

  var mine = { tier: null, color: null, recent: [] };
  var purchaseAwaited = false;
  var studio = null;

  var call = function (host, name) {
    var fn = host && host[name];
    if (typeof fn !== 'function') return undefined;
    try { return fn.apply(host, Array.prototype.slice.call(arguments, 2)); } catch (e) { console.error(e); return undefined; }
  };
  var esc = PageKit.escapeHtml;
  var running = function (record) {
    if (!record || !record.tier) return false;
    if (!record.expires_at) return true;
    var t = Date.parse(record.expires_at);
    return !isNaN(t) && t > Date.now();
  };
  var catalogList = function (host, name) {
    var list = host._serviceCatalog && host._serviceCatalog[name];
    return Array.isArray(list) ? list.filter(function (e) { return e && typeof e === 'object' && e.active !== false; }) : [];
  };
  var sorted = function (list) {
    return list.slice().sort(function (a, b) { return (Number(a.sortOrder) || 0) - (Number(b.sortOrder) || 0); });
  };
  var entry = function (host, list, id) {
    if (!hasId(id)) return null;
    return catalogList(host, list).filter(function (e) { return String(e.id) === String(id); })[0] || null;
  };
  var shortDate = function (v) {
    var t = Date.parse(v);
    return isNaN(t) ? '' : new Date(t).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
  };
  var tierColourOf = function (v, fallback) { return typeof v === 'string' && PAINTABLE.test(v) ? v : fallback; };

  function normalised(state) {
    if (!state || typeof state !== 'object') return { tier: null, color: null, recent: [] };
    var palette = Array.isArray(state.palette) ? state.palette.filter(isHex).map(upper) : [];
    var recent = Array.isArray(state.recent) ? state.recent.map(checkedValue).filter(Boolean) : [];
    return {
      tier: hasId(state.tier) ? String(state.tier) : null,
      color: checkedValue(state.color),
      recent: recent,
      palette: palette,
      freePick: state.freePick !== false,
      animate: !!state.animate,
      expires_at: state.expires_at || null,
      perkTier: hasId(state.perkTier) ? String(state.perkTier) : null,
    };
  }

  function ownName(host) {
    var u = host.user || {};
    return u.displayName || u.username || 'You';
  }

  // Classes and custom properties that show a value's stops: { classes: [...], style: '...' }.
  function animAttrs(host, value) {
    var stops = stopsOf(value);
    if (!stops) return { classes: [], style: '' };
    if (value === 'RAINBOW') return { classes: ['ncs-is-rainbow'], style: '' };
    var classes = ['ncs-is-rainbow', 'ncs-has-ncg'];
    var style = '--ncg:linear-gradient(90deg,' + stops.join(',') + ');--ncc:conic-gradient(' + stops.concat(stops[0]).join(',') + ');';
    var active = QVColorStudio._ncActive.call(host);
    if (active && active.animate) {
      classes.push('ncs-flow');
      style += '--ncgf:linear-gradient(90deg,' + stops.concat(stops[0]).join(',') + ');';
    }
    return { classes: classes, style: style };
  }

  function perkList(host, tierId) {
    var t = entry(host, 'user', tierId);
    if (!t) return [];
    var out = [];
    var limit = Number(t.roomOwnerLimit);
    if (t.roomOwnerLimit !== undefined && t.roomOwnerLimit !== null) {
      out.push(limit >= 999999 ? '🏠 Join or own unlimited rooms'
        : '🏠 Join or own up to ' + limit + ' room' + (limit === 1 ? '' : 's') + ' at once');
    }
    if (Number(t.nicknameCharLimit) > 0) out.push('✏️ Custom nickname (up to ' + Number(t.nicknameCharLimit) + ' characters)');
    [['featureViewHistory', '📜 View message history'], ['featureReadReceipts', '👀 DM read receipts'], ['featureYtmusic', '🎵 Music'],
      ['featureKaraoke', '🎤 Karaoke'], ['featureScreenshare', '🖥️ Share screen'], ['featureImage', '🖼️ Send images/GIFs']]
      .forEach(function (p) { if (t[p[0]]) out.push(p[1]); });
    return out;
  }

  function subline(host, state) {
    var v = state.color;
    var text;
    if (v === 'RAINBOW') text = 'Your color · 🌈 Rainbow';
    else if (v === 'RAINBOW_CLASSIC') text = 'Your color · 🌈 Classic rainbow';
    else if (gradientStops(v)) text = 'Your color · ✨ Custom 7-color gradient';
    else if (isHex(v)) text = 'Your color · ' + v;
    else text = 'No color picked yet — choose one!';
    var until = QVColorStudio._ncExpiryText.call(host, state);
    return text + (until ? ' · ' + until : '');
  }

  function nameMarkup(host, value) {
    var attrs = animAttrs(host, value);
    var paint = paintColour(value, host.user && host.user.id, QVColorStudio._ncActive.call(host) && mine.animate);
    var style = (paint ? 'color:' + paint + ';' : '') + attrs.style;
    return '<span class="nc-own-name ' + attrs.classes.join(' ') + '"' + (style ? ' style="' + style + '"' : '') + '>' +
      esc(ownName(host)) + '</span>';
  }

  function tierCard(host, t, opts) {
    var cost = Number(t.cost_qv) || 0;
    var colour = tierColourOf(t.color, DEFAULT_COLOUR);
    var palette = (Array.isArray(t.palette) ? t.palette : []).filter(isHex).slice(0, 12);
    var ladder = QVColorStudio._ncLadder.call(host, 'namecolor', t.id);
    var own = mine.tier === String(t.id) && QVColorStudio._ncActive.call(host);
    var html = '<div class="svc-card nc-tier-card" data-nc-tier="' + esc(t.id) + '" style="--tier:' + colour + '">' +
      '<div class="nc-tier-head"><span class="nc-tier-icon">' + (t.freePick ? '🌈' : '🎨') + '</span>' +
      '<span class="nc-tier-name">' + esc(t.name || t.id) + '</span>' +
      '<span class="nc-tier-range">' + (t.freePick ? 'Any color' : palette.length + ' colors') + '</span></div>' +
      '<div class="nc-swatches">' + (t.freePick ? '<span class="nc-swatch nc-swatch-rainbow" title="Any color"></span>' : '') +
      palette.map(function (c) { return '<span class="nc-swatch" style="background:' + c + '"></span>'; }).join('') + '</div>';
    if (hasId(t.perkTier)) {
      html += '<div class="nc-perk-head">👑 Includes all ' + esc(QVColorStudio._ncPerkName.call(host, t.perkTier)) +
        ' privileges</div><ul class="nc-perks">' + perkList(host, t.perkTier).map(function (p) {
        return '<li>' + esc(p) + '</li>';
      }).join('') + '</ul>';
    }
    if (t.description) html += '<div class="svc-card-desc">' + esc(t.description) + '</div>';
    var features = Array.isArray(t.features) ? t.features : [];
    if (features.length) html += '<ul class="svc-features">' + features.map(function (f) { return '<li>' + esc(f) + '</li>'; }).join('') + '</ul>';
    if (own) {
      var until = mine.expires_at ? shortDate(mine.expires_at) : '';
      html += '<div class="nc-active">✓ Active' + (until ? ' — expires ' + esc(until) : '') + '</div>';
    }
    if (cost) html += '<div class="svc-price" data-cost="' + cost + '">' + cost + ' QV/mo</div>';
    var buy = ' data-tier="' + esc(t.id) + '" data-subtype="namecolor" data-cost="' + cost + '" data-months="1" data-name="' +
      esc(t.name || t.id) + '"';
    var balance = Number(opts && opts.balance) || 0;
    if (opts && opts.enabled === false) {
      html += '<button type="button" class="svc-pay-btn" disabled>Unavailable</button>';
    } else if (ladder.state === 'locked') {
      html += '<button type="button" class="svc-pay-btn is-locked" disabled title="Only a higher tier can replace your current one">🔒 ' +
        esc(ladder.label) + '</button>';
    } else if (own) {
      html += '<button type="button" class="svc-pay-btn nc-buy is-outline" data-action="Extend"' + buy + '>Extend · ' + cost + ' QV</button>';
    } else if (balance >= cost * 100) {
      var action = ladder.state === 'upgrade' ? 'Upgrade' : 'Get';
      html += '<button type="button" class="svc-pay-btn nc-buy" data-action="' + action + '"' + buy + '>' + action + ' · ' + cost + ' QV</button>';
    } else {
      html += '<button type="button" class="svc-pay-btn" disabled>Need ' + cost + ' QV — Balance: ' + Math.floor(balance / 100) + ' QV</button>' +
        '<button type="button" class="svc-my-topup-btn">🪙 Top Up</button>';
    }
    return html + '</div>';
  }

  function repaintNames(host, userId) {
    var sel = '.message[data-user-id="' + String(userId).replace(/["\\]/g, '') + '"] .message-author,' +
      '.dm-float-msg-wrap[data-user-id="' + String(userId).replace(/["\\]/g, '') + '"] .dm-float-msg-name,' +
      '.dm-float-msg-wrap[data-user-id="' + String(userId).replace(/["\\]/g, '') + '"] .dm-float-msg-author';
    var own = host.user && String(host.user.id) === String(userId);
    var record = own ? host.user : { id: userId };
    var colour = tierColourOf(call(host, '_getUserColor', record), '') || (own ? tierColourOf(host.user.subColor, '') : '');
    document.querySelectorAll(sel).forEach(function (el) { el.style.color = colour; });
    if (own) paintHeaderName(host);
  }

  function paintHeaderName(host) {
    var el = document.getElementById('home-username');
    if (!el || !host.user) return;
    el.style.color = tierColourOf(call(host, '_getUserColor', host.user), '') || tierColourOf(host.user.subColor, '');
  }

  var QVColorStudio = {
    _onMyNameColor: function (state) {
      var before = mine.tier;
      var perkBefore = QVColorStudio._ncPerkTier.call(this);
      mine = normalised(state);
      call(this, '_refreshServicesModal');
      if (QVColorStudio._ncPerkTier.call(this) !== perkBefore) call(this, '_ncOnPerksChanged');
      call(this, '_ncOnMyColorChanged');
      if (studio && !mine.tier) closeStudio();
      if (purchaseAwaited && mine.tier && mine.tier !== before) {
        purchaseAwaited = false;
        var host = this;
        setTimeout(function () { QVColorStudio._openColorStudio.call(host); }, OPEN_AFTER_PURCHASE_MS);
      }
    },
    _ncOnSubUpdated: function (record) {
      if (!record || typeof record !== 'object' || !hasId(record.userId)) return;
      if (record.subColor) return;
      repaintNames(this, record.userId);
    },
    _ncMyPaintColor: function () {
      var active = QVColorStudio._ncActive.call(this);
      var own = active && paintColour(active.color, this.user && this.user.id, active.animate);
      if (own) return own;
      var sub = this.user && this.user.subColor;
      if (tierColourOf(sub, '')) return sub;
      var plan = this._mySubscription;
      return plan && tierColourOf(plan.color, '') ? plan.color : null;
    },
    _ncAnimClassAttrs: function (value) { return animAttrs(this, value); },
    _ncActive: function () { return running(mine) ? mine : null; },
    _ncPerkTier: function () {
      var sub = running(this._mySubscription) ? String(this._mySubscription.tier) : null;
      var active = QVColorStudio._ncActive.call(this);
      var perk = active && active.perkTier;
      if (!sub || !perk) return sub || perk || null;
      var order = sorted(catalogList(this, 'user')).map(function (e) { return String(e.id); });
      return order.indexOf(perk) > order.indexOf(sub) ? perk : sub;
    },
    _ncLadder: function (kind, id) {
      var host = this;
      var rank = function (k, tierId) {
        if (!hasId(tierId)) return -1;
        var at = sorted(catalogList(host, k)).map(function (e) { return String(e.id); }).indexOf(String(tierId));
        return at < 0 ? -1 : at + (k === 'namecolor' ? 1000 : 0);
      };
      var holdings = [];
      if (running(this._mySubscription)) holdings.push({ kind: 'user', id: String(this._mySubscription.tier) });
      var active = QVColorStudio._ncActive.call(this);
      if (active) holdings.push({ kind: 'namecolor', id: active.tier });
      if (!holdings.length) return { state: 'open', label: '' };
      var top = holdings.reduce(function (a, b) { return rank(b.kind, b.id) > rank(a.kind, a.id) ? b : a; });
      if (top.kind === kind && top.id === String(id)) return { state: 'mine', label: '' };
      if (rank(kind, id) > rank(top.kind, top.id)) return { state: 'upgrade', label: '' };
      var named = entry(this, top.kind, top.id);
      return { state: 'locked', label: 'You have ' + (named && named.name ? named.name : top.id) };
    },
    _ncPerkList: function (tierId) { return perkList(this, tierId); },
    _ncPerkName: function (id) {
      var t = entry(this, 'user', id);
      return t && t.name ? t.name : String(id == null ? '' : id);
    },
    _ncTierColor: function () {
      var t = entry(this, 'namecolor', mine.tier);
      if (t && isHex(t.color)) return upper(t.color);
      var plan = this._mySubscription;
      return plan && isHex(plan.color) ? upper(plan.color) : null;
    },
    _ncExpiryText: function (state) {
      var s = state || mine;
      var date = s && s.expires_at ? shortDate(s.expires_at) : '';
      return date ? 'active until ' + date : '';
    },
    _ncServicesPanelHtml: function () {
      var active = QVColorStudio._ncActive.call(this);
      if (!active || !catalogList(this, 'namecolor').length) return '';
      return '<div class="svc-section nc-panel"><div class="nc-panel-head">🎨 Custom Name Color</div>' +
        '<div class="nc-panel-name">' + nameMarkup(this, active.color) + '</div>' +
        '<div class="nc-panel-sub">' + esc(subline(this, active)) + '</div>' +
        '<button type="button" class="btn btn-primary nc-open-studio">🎨 ' + (active.color ? 'Change color' : 'Pick my color') + '</button></div>';
    },
    _ncTierCardsHtml: function (opts) {
      var host = this;
      var list = opts && opts.catalog && Array.isArray(opts.catalog.namecolor) ? opts.catalog.namecolor : catalogList(this, 'namecolor');
      return sorted(list.filter(function (t) { return t && typeof t === 'object' && t.active !== false && hasId(t.id); }))
        .map(function (t) { return tierCard(host, t, opts || {}); }).join('');
    },
    _ncBindServicesPanel: function (root) {
      if (!root || !root.querySelectorAll) return;
      var host = this;
      var apex = entry(this, 'user', 'apex');
      var anchor = apex ? Array.prototype.filter.call(root.querySelectorAll('.svc-tier-card'), function (c) {
        var name = c.querySelector('.svc-tier-name');
        return name && name.textContent === apex.name;
      })[0] : null;
      if (anchor) {
        var after = anchor;
        root.querySelectorAll('.nc-tier-card').forEach(function (card) { after.after(card); after = card; });
      }
      root.querySelectorAll('.nc-open-studio').forEach(function (b) {
        b.addEventListener('click', function () { QVColorStudio._openColorStudio.call(host); });
      });
      root.querySelectorAll('.nc-buy').forEach(function (b) {
        b.addEventListener('click', function () { purchaseAwaited = true; });
      });
    },
    _openColorStudio: function () {
      if (!QVColorStudio._ncActive.call(this)) {
        var s = this.socket;
        if (s && typeof s.emit === 'function') s.emit('get-my-namecolor');
        return null;
      }
      return openStudio(this);
    },
  };

  // ---- The studio ----

  function closeStudio() {
    if (!studio) return;
    clearTimeout(studio.saveTimer);
    clearTimeout(studio.closeTimer);
    document.removeEventListener('keydown', studio.onKey, true);
    studio.el.remove();
    studio = null;
  }

  var studioValue = function (st) {
    if (st.mode === 'rainbow') return 'RAINBOW';
    if (st.mode === 'classic') return 'RAINBOW_CLASSIC';
    if (st.mode === 'gradient') return 'GRADIENT:' + st.stops.join(',');
    return st.plain;
  };
  var allowed = function (st, hex) { return st.free || st.palette.indexOf(hex) >= 0; };

  function expandHex(text) {
    var t = String(text || '').trim();
    if (t && t.charAt(0) !== '#') t = '#' + t;
    if (/^#[0-9a-f]{3}$/i.test(t)) t = '#' + t.charAt(1) + t.charAt(1) + t.charAt(2) + t.charAt(2) + t.charAt(3) + t.charAt(3);
    return isHex(t) ? upper(t) : null;
  }

  function contrastLabel(st, background) {
    if (st.mode === 'gradient') return { text: '✨ Custom', low: false };
    if (st.mode === 'classic') return { text: '🌈 Classic', low: false };
    if (st.mode === 'rainbow') return { text: '🌈 Rainbow', low: false };
    var ratio = contrast(st.plain, background);
    var word = ratio < READABLE && st.free ? 'Light' : ratio < 4.5 ? 'Good' : 'Great';
    return { text: ratio.toFixed(1) + ':1 ' + word, low: ratio < READABLE && st.free };
  }

  function warningText(st) {
    if (st.mode === 'gradient') return '✓ Gradient — your 7 colors';
    if (st.mode === 'classic') return '✓ Classic rainbow';
    if (st.mode === 'rainbow') return '✓ Vivid rainbow';
    if (readable(st.plain)) return '✓ Readable on the chat background';
    return st.free ? 'Light color — may be hard to read on the chat background (you can still save it).' : '';
  }

  function swatchHtml(cls, colour, title, data) {
    return '<button type="button" class="ncs-swatch ' + cls + '"' + (colour ? ' style="background:' + colour + '"' : '') +
      ' title="' + title + '" ' + data + '></button>';
  }

  function studioMarkup(host, st) {
    var tier = entry(host, 'namecolor', mine.tier);
    var tierName = tier && tier.name ? tier.name : 'Custom Name Color';
    var name = esc(ownName(host));
    var initial = esc((Array.from(ownName(host).trim())[0] || '?').toUpperCase());
    var previews = BACKGROUNDS.map(function (b, i) {
      return '<div class="ncs-preview" style="background:' + b.colour + '"><div class="ncs-preview-label">' + b.label + '</div>' +
        '<div class="ncs-preview-row"><span class="ncs-preview-avatar">' + initial + '</span><span class="ncs-preview-name">' + name +
        '</span><span class="ncs-preview-time">now</span><span class="ncs-contrast" data-bg="' + i + '"></span></div>' +
        '<div class="ncs-preview-msg">Loving my new color ✨</div></div>';
    }).join('');
    var picker = !st.free ? '' : '<div class="ncs-picker"><div class="ncs-square" tabindex="0" role="slider" aria-label="Saturation and brightness">' +
      '<canvas class="ncs-mask" width="' + MASK_W + '" height="' + MASK_H + '"></canvas><span class="ncs-cursor"></span></div>' +
      '<input type="range" class="ncs-hue" min="0" max="359" step="1" aria-label="Hue">' +
      '<div class="ncs-hex-row"><input type="text" class="ncs-hex" maxlength="7" spellcheck="false" aria-label="Hex color">' +
      (typeof window.EyeDropper === 'function' ? '<button type="button" class="ncs-eyedropper" title="Pick a color from the screen">💧</button>' : '') +
      '<button type="button" class="ncs-surprise">Surprise me</button></div>' +
      '<div class="ncs-hint">Shaded area = light colors that may be hard to read on the chat background (still allowed).</div></div>';
    var gradientGroup = !st.free ? '' : '<div class="ncs-group"><div class="ncs-group-title">' + (mine.animate ? 'Animated gradient' : 'Gradient') +
      '</div><div class="ncs-swatches">' + swatchHtml('ncs-sw-classic', '', 'Classic', 'data-mode="classic"') +
      swatchHtml('ncs-sw-vivid', '', 'Vivid', 'data-mode="rainbow"') + swatchHtml('ncs-sw-custom', '', 'Custom', 'data-mode="gradient"') +
      '</div><div class="ncs-gradient-editor" hidden><div class="ncs-stops">' + st.stops.map(function (c, i) {
        return '<button type="button" class="ncs-stop" data-stop="' + i + '" title="Color ' + (i + 1) + '" aria-label="Color ' + (i + 1) + '"></button>';
      }).join('') + '</div><div class="ncs-hint">Tap a color, then set it with the picker above.</div>' +
      '<button type="button" class="link-btn ncs-reverse">Reverse</button> <button type="button" class="link-btn ncs-classic-reset">Start from classic rainbow</button></div></div>';
    var palette = st.palette.length ? '<div class="ncs-group"><div class="ncs-group-title">' + (st.free ? 'Quick picks' : 'Your palette') +
      '</div><div class="ncs-swatches">' + st.palette.map(function (c) { return swatchHtml('ncs-sw-colour', c, c, 'data-colour="' + c + '"'); }).join('') +
      '</div></div>' : '';
    var recent = st.recent.length ? '<div class="ncs-group"><div class="ncs-group-title">Recent</div><div class="ncs-swatches">' +
      st.recent.map(function (v) {
        if (isHex(v)) return swatchHtml('ncs-sw-colour', v, v, 'data-colour="' + v + '"');
        var stops = stopsOf(v);
        return swatchHtml('ncs-sw-recent-grad', 'linear-gradient(90deg,' + stops.join(',') + ')', 'Recent', 'data-value="' + esc(v) + '"');
      }).join('') + '</div></div>' : '';
    var tierColour = QVColorStudio._ncTierColor.call(host);
    return '<div class="ncs-window" role="dialog" aria-label="Color Studio">' +
      '<div class="ncs-head"><div><div class="ncs-title">Color Studio</div><div class="ncs-sub">' + esc(tierName) + ' · ' +
      (st.free ? 'any color' : 'curated palette') + ' · change any time</div></div>' +
      '<button type="button" class="ncs-close" title="Close" aria-label="Close">✕</button></div>' +
      '<div class="ncs-previews">' + previews + '</div>' + picker + gradientGroup + palette + recent +
      '<div class="ncs-warning-row"><span class="ncs-warning"></span><button type="button" class="link-btn ncs-readable">Make readable</button></div>' +
      '<div class="ncs-status" role="status"></div>' +
      '<div class="ncs-footer"><button type="button" class="btn btn-secondary ncs-reset"' + (st.current ? '' : ' disabled') + ' title="' +
      (tierColour ? 'Go back to your tier color' : 'Go back to the default color') + '">Reset</button>' +
      '<button type="button" class="btn btn-secondary ncs-cancel">Cancel</button>' +
      '<button type="button" class="btn btn-primary ncs-save" disabled>Save color</button></div></div>';
  }

  function drawMask(st) {
    var canvas = st.el.querySelector('.ncs-mask');
    var ctx = canvas && canvas.getContext ? (function () { try { return canvas.getContext('2d'); } catch (e) { return null; } })() : null;
    var hue = Math.round(st.h);
    if (!ctx || st.maskHue === hue) return;
    st.maskHue = hue;
    ctx.clearRect(0, 0, MASK_W, MASK_H);
    ctx.beginPath();
    ctx.moveTo(0, 0);
    for (var x = 0; x <= MASK_W; x += 2) ctx.lineTo(x, (1 - highestReadable(hue, x / MASK_W)) * MASK_H);
    ctx.lineTo(MASK_W, 0);
    ctx.closePath();
    ctx.fillStyle = 'rgba(212, 208, 202, .72)';
    ctx.fill();
    ctx.setLineDash([3, 3]);
    ctx.strokeStyle = 'rgba(42, 41, 37, .55)';
    ctx.stroke();
  }

  function render(st) {
    var host = st.host;
    var value = studioValue(st);
    var win = st.el.querySelector('.ncs-window');
    var attrs = animAttrs(host, value);
    win.className = 'ncs-window ' + attrs.classes.join(' ');
    win.style.cssText = attrs.style;
    var plainShown = st.mode === 'plain' ? st.plain : '';
    st.el.querySelectorAll('.ncs-preview-name').forEach(function (n) { n.style.color = plainShown; });
    st.el.querySelectorAll('.ncs-contrast').forEach(function (n) {
      var label = contrastLabel(st, BACKGROUNDS[Number(n.getAttribute('data-bg'))].colour);
      n.textContent = label.text;
      n.classList.toggle('low', label.low);
    });
    var warning = warningText(st);
    st.el.querySelector('.ncs-warning').textContent = warning;
    st.el.querySelector('.ncs-readable').hidden = !(st.mode === 'plain' && st.free && !readable(st.plain));
    st.el.querySelector('.ncs-save').disabled = st.saving || value === st.initial;
    st.el.querySelectorAll('.ncs-swatch').forEach(function (b) {
      var on = (b.getAttribute('data-mode') && b.getAttribute('data-mode') === st.mode) ||
        (st.mode === 'plain' && b.getAttribute('data-colour') === st.plain) || (b.getAttribute('data-value') === value);
      b.classList.toggle('selected', !!on);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
    });
    var editor = st.el.querySelector('.ncs-gradient-editor');
    if (editor) editor.hidden = st.mode !== 'gradient';
    st.el.querySelectorAll('.ncs-stop').forEach(function (b, i) {
      b.style.background = st.stops[i];
      b.classList.toggle('selected', i === st.edit);
    });
    var custom = st.el.querySelector('.ncs-sw-custom');
    if (custom) custom.style.background = 'linear-gradient(90deg,' + st.stops.join(',') + ')';
    var square = st.el.querySelector('.ncs-square');
    if (square) {
      square.style.setProperty('--ncs-hue', String(Math.round(st.h)));
      var cursor = st.el.querySelector('.ncs-cursor');
      cursor.style.left = (st.s * 100) + '%';
      cursor.style.top = ((1 - st.v) * 100) + '%';
      square.setAttribute('aria-valuetext', 'saturation ' + Math.round(st.s * 100) + '%, brightness ' + Math.round(st.v * 100) + '%');
      st.el.querySelector('.ncs-hue').value = String(Math.round(st.h));
      var field = st.el.querySelector('.ncs-hex');
      if (document.activeElement !== field) field.value = st.mode === 'gradient' ? st.stops[st.edit] : st.plain;
      drawMask(st);
    }
  }

  // A colour picked anywhere: the edited stop in gradient mode, else the plain colour.
  function pick(st, hex, fromPicker) {
    if (!allowed(st, hex)) return false;
    if (st.mode === 'gradient') st.stops[st.edit] = hex;
    else { st.mode = 'plain'; st.plain = hex; }
    if (!fromPicker) {
      var hsv = hexHsv(hex);
      if (!hsv.grey) st.h = hsv.h;
      st.s = hsv.s;
      st.v = hsv.v;
    }
    render(st);
    return true;
  }
  var clamp01 = function (x) { return Math.min(1, Math.max(0, x)); };
  var fromHsv = function (st) { pick(st, hsvHex(st.h, st.s, st.v), true); };

  function bindPicker(st) {
    var square = st.el.querySelector('.ncs-square');
    if (!square) return;
    var at = function (e) {
      var r = square.getBoundingClientRect();
      if (!r.width || !r.height) return;
      st.s = clamp01((e.clientX - r.left) / r.width);
      st.v = 1 - clamp01((e.clientY - r.top) / r.height);
      fromHsv(st);
    };
    square.addEventListener('pointerdown', function (e) {
      at(e);
      square.focus();
      var move = function (m) { at(m); };
      var up = function () { document.removeEventListener('pointermove', move); document.removeEventListener('pointerup', up); };
      document.addEventListener('pointermove', move);
      document.addEventListener('pointerup', up);
    });
    square.addEventListener('keydown', function (e) {
      var step = e.shiftKey ? 0.1 : 0.02;
      var moves = { ArrowLeft: ['s', -step], ArrowRight: ['s', step], ArrowUp: ['v', step], ArrowDown: ['v', -step] };
      var m = moves[e.key];
      if (!m) return;
      e.preventDefault();
      st[m[0]] = clamp01(st[m[0]] + m[1]);
      fromHsv(st);
    });
    st.el.querySelector('.ncs-hue').addEventListener('input', function (e) {
      st.h = Number(e.target.value) || 0;
      fromHsv(st);
    });
    var field = st.el.querySelector('.ncs-hex');
    field.addEventListener('input', function () {
      var hex = expandHex(field.value);
      if (hex) pick(st, hex, false);
    });
    field.addEventListener('blur', function () { render(st); });
    field.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      var hex = expandHex(field.value);
      if (hex) pick(st, hex, false);
      save(st, studioValue(st));
    });
    var dropper = st.el.querySelector('.ncs-eyedropper');
    if (dropper) {
      dropper.addEventListener('click', function () {
        new window.EyeDropper().open().then(function (r) {
          var hex = expandHex(r && r.sRGBHex);
          if (hex && studio === st) pick(st, hex, false);
        }, function () {});
      });
    }
    st.el.querySelector('.ncs-surprise').addEventListener('click', function () {
      var h = Math.random() * 360;
      var s = 0.55 + Math.random() * 0.4;
      st.h = h;
      st.s = s;
      st.v = Math.max(0.2, highestReadable(h, s) - 0.01 - Math.random() * 0.25);
      if (st.mode !== 'gradient') st.mode = 'plain';
      fromHsv(st);
    });
  }

  function bindSwatches(st) {
    st.el.querySelectorAll('.ncs-swatch').forEach(function (b) {
      b.addEventListener('click', function () {
        var mode = b.getAttribute('data-mode');
        var colour = b.getAttribute('data-colour');
        var value = b.getAttribute('data-value');
        if (mode) st.mode = mode;
        else if (colour) { st.mode = 'plain'; pick(st, colour, false); return; }
        else if (value && gradientStops(value)) { st.stops = gradientStops(value); st.mode = 'gradient'; }
        else if (value === 'RAINBOW') st.mode = 'rainbow';
        else if (value === 'RAINBOW_CLASSIC') st.mode = 'classic';
        render(st);
      });
    });
    st.el.querySelectorAll('.ncs-stop').forEach(function (b) {
      b.addEventListener('click', function () {
        st.edit = Number(b.getAttribute('data-stop'));
        var hsv = hexHsv(st.stops[st.edit]);
        if (!hsv.grey) st.h = hsv.h;
        st.s = hsv.s;
        st.v = hsv.v;
        render(st);
      });
    });
    var reverse = st.el.querySelector('.ncs-reverse');
    if (reverse) {
      reverse.addEventListener('click', function () {
        st.stops.reverse();
        st.edit = 6 - st.edit;
        render(st);
      });
      st.el.querySelector('.ncs-classic-reset').addEventListener('click', function () {
        st.stops = CLASSIC.slice();
        render(st);
      });
    }
  }

  var SAVED = {
    rainbow: '✓ Saved — your name is a rainbow now 🌈',
    gradient: '✓ Saved — your 7 colors are live ✨',
    colour: '✓ Saved — everyone sees your new color now.',
    reset: '✓ Reset to your default color.',
  };

  // Saving waits for the server's word: nothing is claimed before its acknowledgement.
  function save(st, value) {
    var host = st.host;
    var status = st.el.querySelector('.ncs-status');
    var button = st.el.querySelector('.ncs-save');
    var socket = host.socket;
    if (st.saving) return;
    if (!socket || typeof socket.emit !== 'function' || socket.connected === false) {
      status.textContent = 'Not connected.';
      return;
    }
    st.saving = true;
    button.disabled = true;
    status.textContent = 'Saving…';
    var done = false;
    var finish = function () {
      done = true;
      st.saving = false;
      clearTimeout(st.saveTimer);
    };
    st.saveTimer = setTimeout(function () {
      if (done || studio !== st) return;
      finish();
      status.textContent = 'No response — please try again.';
      render(st);
    }, SAVE_WAIT_MS);
    socket.emit('set-namecolor', { color: value }, function (answer) {
      if (done || studio !== st) return;
      finish();
      if (!answer || !answer.ok) {
        status.textContent = answer && typeof answer.error === 'string' && answer.error ? answer.error : 'Could not save your color.';
        render(st);
        return;
      }
      var effective = isHex(answer.effective) ? upper(answer.effective) : null;
      if (host.user) host.user.subColor = effective;
      paintHeaderName(host);
      var stops = gradientStops(value);
      if (stops && host.user) QVNameGradients.set(UserMarkerColor(host.user.id, false), stops);
      call(host, '_ncOnMyColorChanged');
      st.initial = value;
      status.textContent = value === null ? SAVED.reset : stops ? SAVED.gradient
        : value === 'RAINBOW' || value === 'RAINBOW_CLASSIC' ? SAVED.rainbow : SAVED.colour;
      render(st);
      st.closeTimer = setTimeout(function () { if (studio === st) closeStudio(); }, CLOSE_AFTER_SAVE_MS);
    });
  }

  function openStudio(host) {
    closeStudio();
    var free = mine.freePick !== false;
    var palette = mine.palette || [];
    var recent = (mine.recent || []).filter(function (v) { return free ? true : isHex(v) && palette.indexOf(v) >= 0; });
    var current = mine.color;
    var tierColour = QVColorStudio._ncTierColor.call(host);
    var own = gradientStops(current);
    var stops = own || CLASSIC.slice();
    var first = (isHex(current) && current) || (own && own[0]) || palette[0] || tierColour || DEFAULT_COLOUR;
    var mode = current === 'RAINBOW' ? 'rainbow' : current === 'RAINBOW_CLASSIC' ? 'classic' : gradientStops(current) ? 'gradient' : 'plain';
    if (!free) mode = 'plain';
    var hsv = hexHsv(first);
    var st = { host: host, free: free, palette: palette, recent: recent, current: current, mode: mode, plain: first, stops: stops, edit: 0,
      h: hsv.h, s: hsv.s, v: hsv.v, saving: false, maskHue: null };
    // What the studio shows at opening; Save waits for a change from it.
    st.initial = studioValue(st);
    var overlay = document.createElement('div');
    overlay.id = 'color-studio-overlay';
    overlay.className = 'color-studio-overlay';
    overlay.style.zIndex = String((Number(call(host, '_getMaxFloatModalZ')) || 0) + 1000);
    overlay.innerHTML = studioMarkup(host, st);
    st.el = overlay;
    studio = st;
    overlay.addEventListener('click', function (e) { if (e.target === overlay) closeStudio(); });
    overlay.querySelector('.ncs-close').addEventListener('click', closeStudio);
    overlay.querySelector('.ncs-cancel').addEventListener('click', closeStudio);
    overlay.querySelector('.ncs-save').addEventListener('click', function () { save(st, studioValue(st)); });
    overlay.querySelector('.ncs-reset').addEventListener('click', function () { save(st, null); });
    overlay.querySelector('.ncs-readable').addEventListener('click', function () {
      if (st.mode !== 'plain') return;
      var keep = st.h;
      st.v = Math.min(st.v, highestReadable(st.h, st.s) - 0.005);
      st.h = keep;
      fromHsv(st);
    });
    st.onKey = function (e) { if (e.key === 'Escape' && studio === st) { e.preventDefault(); closeStudio(); } };
    document.addEventListener('keydown', st.onKey, true);
    bindPicker(st);
    bindSwatches(st);
    document.body.appendChild(overlay);
    if (typeof host._bringModalToFront === 'function') call(host, '_bringModalToFront', overlay);
    render(st);
    var focus = overlay.querySelector('.ncs-square') || overlay.querySelector('.ncs-swatch.selected') || overlay.querySelector('.ncs-close');
    focus.focus();
    return overlay;
  }

  QVColorStudio._studio = {
    isOpen: function () { return !!studio; },
    close: closeStudio,
    highestReadable: highestReadable,
    contrast: contrast,
    readable: readable,
    hsvHex: hsvHex,
    state: function () { return mine; },
    reset: function () { closeStudio(); mine = normalised(null); purchaseAwaited = false; },
  };

  window.QVNameGradients = QVNameGradients;
  window.QVColorStudio = QVColorStudio;
  rebuildSheet();
  watchMarkers();
})();
