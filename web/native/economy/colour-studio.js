// The name-colour pieces of the services shop (QVColorStudio): the member's own name colour, the
// tier cards with their perks and upgrade ladder, the services panel, and the way into the Color
// Studio. Its functions run with the client's state and helpers as their receiver.
import { escapeHtml as esc } from '../util/escape.js';
import { QVNameGradients as NG } from './name-gradients.js';
import * as Dialog from './colour-studio-dialog.js';

var PAINTABLE = /^#(?:[0-9A-F]{3,4}|[0-9A-F]{6}|[0-9A-F]{8})$/i;
var DEFAULT_COLOUR = '#4338CA';
var OPEN_AFTER_PURCHASE_MS = 250;

var isHex = NG.isHex;
var upper = function (v) { return String(v).toUpperCase(); };
var hasId = function (id) { return id !== undefined && id !== null && id !== ''; };

// ---- Own state and the shop's pieces ----

var mine = { tier: null, color: null, recent: [] };
var purchaseAwaited = false;

var call = function (host, name) {
  var fn = host && host[name];
  if (typeof fn !== 'function') return undefined;
  try { return fn.apply(host, Array.prototype.slice.call(arguments, 2)); } catch (e) { console.error(e); return undefined; }
};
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
  var recent = Array.isArray(state.recent) ? state.recent.map(NG.checkedValue).filter(Boolean) : [];
  return {
    tier: hasId(state.tier) ? String(state.tier) : null,
    color: NG.checkedValue(state.color),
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
  var stops = NG.stopsOf(value);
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
  else if (NG.gradientStops(v)) text = 'Your color · ✨ Custom 7-color gradient';
  else if (isHex(v)) text = 'Your color · ' + v;
  else text = 'No color picked yet — choose one!';
  var until = QVColorStudio._ncExpiryText.call(host, state);
  return text + (until ? ' · ' + until : '');
}

function nameMarkup(host, value) {
  var attrs = animAttrs(host, value);
  var paint = NG.paintColour(value, host.user && host.user.id, QVColorStudio._ncActive.call(host) && mine.animate);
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

export const QVColorStudio = {
  _onMyNameColor: function (state) {
    var before = mine.tier;
    var perkBefore = QVColorStudio._ncPerkTier.call(this);
    mine = normalised(state);
    call(this, '_refreshServicesModal');
    if (QVColorStudio._ncPerkTier.call(this) !== perkBefore) call(this, '_ncOnPerksChanged');
    call(this, '_ncOnMyColorChanged');
    if (Dialog.studioIsOpen() && !mine.tier) Dialog.closeStudio();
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
    var own = active && NG.paintColour(active.color, this.user && this.user.id, active.animate);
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

// The studio for the member's own tier: its colours and names, painted and saved as the shop does.
function openStudio(host) {
  var tier = entry(host, 'namecolor', mine.tier);
  return Dialog.openStudio({
    free: mine.freePick !== false,
    palette: mine.palette || [],
    recent: mine.recent || [],
    current: mine.color,
    animate: mine.animate,
    tierName: tier && tier.name ? tier.name : 'Custom Name Color',
    tierColour: QVColorStudio._ncTierColor.call(host),
    defaultColour: DEFAULT_COLOUR,
    ownName: ownName(host),
    zIndex: (Number(call(host, '_getMaxFloatModalZ')) || 0) + 1000,
    paint: function (value) { return animAttrs(host, value); },
    socket: function () { return host.socket; },
    bringToFront: function (overlay) {
      if (typeof host._bringModalToFront === 'function') call(host, '_bringModalToFront', overlay);
    },
    onSaved: function (value, effective) {
      if (host.user) host.user.subColor = effective;
      paintHeaderName(host);
      var stops = NG.gradientStops(value);
      if (stops && host.user) NG.set(NG.UserMarkerColor(host.user.id, false), stops);
      call(host, '_ncOnMyColorChanged');
    },
  });
}

QVColorStudio._studio = {
  isOpen: Dialog.studioIsOpen,
  close: Dialog.closeStudio,
  highestReadable: Dialog.highestReadable,
  contrast: Dialog.contrast,
  readable: Dialog.readable,
  hsvHex: Dialog.hsvHex,
  state: function () { return mine; },
  reset: function () { Dialog.closeStudio(); mine = normalised(null); purchaseAwaited = false; },
};
