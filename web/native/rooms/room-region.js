// Room regions: country codes, names and flags, the region tree and pane heading of the room browser,
// badges and the country picker (the page global RoomRegion of js/room-region.js). The 18+ dialog and
// rules are the page global AdultRooms, another page script's.
import { escapeHtml as esc } from '../util/escape.js';

var CODES = ('AD AE AF AG AI AL AM AO AR AS AT AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BW BY BZ CA CD ' +
  'CF CG CH CI CK CL CM CN CO CR CU CV CY CZ DE DJ DK DM DO DZ EC EE EG ER ES ET FI FJ FM FO FR GA GB GD GE GF GH GI ' +
  'GL GM GN GP GQ GR GT GU GW GY HK HN HR HT HU ID IE IL IN IQ IR IS IT JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA ' +
  'LB LC LI LK LR LS LT LU LV LY MA MC MD ME MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NG NI NL ' +
  'NO NP NR NZ OM PA PE PF PG PH PK PL PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SI SK SL SM SN SO SR SS ST ' +
  'SV SY SZ TC TD TG TH TJ TL TM TN TO TR TT TV TW TZ UA UG US UY UZ VA VC VE VG VI VN VU WS XK YE YT ZA ZM ZW').split(' ');
var OTHER = 'ZZ';
var SHOW18_KEY = 'roomTreeShow18';
var MANY_COUNTRIES = 6;
var ORDER = { general: 0, private: 1, adult: 2 };
var TYPE_BADGES = {
  private: { text: '🔒', title: 'Private room — invite only' },
  adult: { text: '18+', title: '18+ room — adults only' },
  general: { text: 'G', title: 'General room' },
};
var views = {};

var plural = function (n, one, many) { return n + ' ' + (n === 1 ? one : many); };

var regionNames = null;
try { regionNames = new Intl.DisplayNames(['en'], { type: 'region' }); } catch (e) { regionNames = null; }

function valid(code) {
  var s = typeof code === 'string' ? code : '';
  if (!/^[A-Za-z]{2}$/.test(s)) return '';
  s = s.toUpperCase();
  return s === 'XX' ? '' : s;
}
function name(code) {
  var c = valid(code);
  if (!c || c === OTHER) return 'Other';
  var n = null;
  try { n = regionNames && regionNames.of(c); } catch (e) { n = null; }
  return n || c;
}
function flag(code) {
  var c = valid(code);
  if (!c || c === OTHER) return '🌐';
  return String.fromCodePoint(c.charCodeAt(0) + 127397, c.charCodeAt(1) + 127397);
}
// Web views on Windows other than Firefox draw no flag emoji, so they get the code as text.
var codeOnly = function () {
  var ua = navigator.userAgent || '';
  return /Windows/.test(ua) && !/Firefox/.test(ua);
};
function flagTile(code, size) {
  var c = valid(code);
  var cls = 'room-flag room-flag-' + (size === 'lg' ? 'lg' : 'sm');
  if (!c || c === OTHER) return '<span class="' + cls + ' globe" aria-hidden="true">🌐</span>';
  if (codeOnly()) return '<span class="' + cls + ' code" aria-hidden="true">' + esc(c) + '</span>';
  return '<span class="' + cls + ' emoji" aria-hidden="true">' + flag(c) + '</span>';
}

var isPrivate = function (r) {
  return !!r.is_private || r.code_visibility === 'private' || r.code_visibility === 'invite_only';
};
var typeOf = function (r) { return isPrivate(r) ? 'private' : r.room_category === 'adult' ? 'adult' : 'general'; };
var regionOf = function (r) { return valid(r.country_code) || OTHER; };
var show18 = function () {
  try { return sessionStorage.getItem(SHOW18_KEY) === '1'; } catch (e) { return false; }
};
function listable(r, user) {
  if (!r || r.is_dm || r.parent_channel_id) return false;
  if (!isPrivate(r)) return true;
  var u = user || {};
  return !!r.is_member || !!u.isAdmin || (u.id !== undefined && u.id !== null && String(r.created_by) === String(u.id));
}
var visible = function (r, user) { return listable(r, user) && (typeOf(r) !== 'adult' || show18()); };

function view(fieldId) {
  if (!views[fieldId]) views[fieldId] = { mode: 'country', country: '', ctx: null, markup: null, finder: '', tree: null };
  return views[fieldId];
}
var ctxOf = function (v) { return v.ctx || { channels: [], user: null, active: new Set(), query: '' }; };
var activeSet = function (ctx) { return ctx.active instanceof Set ? ctx.active : new Set(ctx.active || []); };
var searching = function (v) { return !!String(ctxOf(v).query || '').trim(); };
var field = function (fieldId) { return document.getElementById(fieldId); };
var redraw = function (fieldId) {
  var f = field(fieldId);
  if (f) f.dispatchEvent(new Event('input', { bubbles: true }));
};

function facts(v) {
  var ctx = ctxOf(v);
  var user = ctx.user;
  var active = activeSet(ctx);
  var all = Array.isArray(ctx.channels) ? ctx.channels.filter(function (r) { return r && typeof r === 'object'; }) : [];
  var shown = all.filter(function (r) { return visible(r, user); });
  var counts = {};
  shown.forEach(function (r) {
    var k = regionOf(r);
    counts[k] = counts[k] || { total: 0, adult: 0 };
    counts[k].total++;
    if (typeOf(r) === 'adult') counts[k].adult++;
  });
  var live = all.filter(function (r) { return listable(r, user) && typeOf(r) === 'general' && active.has(r.code); });
  var adults = all.filter(function (r) { return listable(r, user) && typeOf(r) === 'adult'; });
  return { user: user, active: active, shown: shown, counts: counts, live: live, adults: adults };
}

function countryList(v, f) {
  var own = valid(f.user && f.user.countryCode);
  var set = {};
  Object.keys(f.counts).forEach(function (k) { set[k] = true; });
  if (own) set[own] = true;
  if (v.country) set[v.country] = true;
  var count = function (k) { return f.counts[k] ? f.counts[k].total : 0; };
  return Object.keys(set).sort(function (a, b) {
    if (a === own) return -1;
    if (b === own) return 1;
    if (a === OTHER) return 1;
    if (b === OTHER) return -1;
    return count(b) - count(a) || name(a).localeCompare(name(b));
  }).map(function (k) { return { code: k, count: count(k), own: k === own }; });
}

function node(kind, selected, inner, extra) {
  return '<button type="button" class="room-tree-node' + (selected ? ' selected' : '') + (extra && extra.cls ? ' ' + extra.cls : '') +
    '" data-node="' + kind + '"' + (extra && extra.code ? ' data-code="' + esc(extra.code) + '"' : '') +
    (extra && extra.title ? ' title="' + esc(extra.title) + '"' : '') + ' aria-pressed="' + (selected ? 'true' : 'false') + '">' +
    inner + '</button>';
}

function treeMarkup(v, f) {
  var countries = countryList(v, f);
  var on = show18();
  var html = '<div class="room-tree-group">Browse</div>' +
    node('active', v.mode === 'active', '<span class="room-tree-live" aria-hidden="true"></span>' +
      '<span class="room-tree-label">Active Rooms</span><span class="room-tree-count">' + f.live.length + '</span>') +
    '<div class="room-tree-group">Region <span class="room-tree-hint">Select a country</span></div>';
  if (countries.length > MANY_COUNTRIES || v.finder) {
    html += '<input type="search" class="room-tree-finder" placeholder="Find a country" maxlength="40" value="' + esc(v.finder) + '">';
  }
  countries.forEach(function (c) {
    var n = name(c.code);
    html += node('country', v.mode === 'country' && v.country === c.code, flagTile(c.code, 'sm') +
      '<span class="room-tree-label">' + esc(n) + '</span>' + (c.own ? '<span class="room-tree-you">You</span>' : '') +
      '<span class="room-tree-count">' + c.count + '</span>',
      { code: c.code, title: n + ' — ' + plural(c.count, 'room', 'rooms') });
  });
  html += '<div class="room-tree-nomatch" hidden>No matching country</div>';
  var sub = on ? plural(f.adults.length, 'room', 'rooms') + ' · adults only' : 'Adults only · hidden';
  html += node('adult', false, '<span class="room-tree-icon" aria-hidden="true">18+</span><span class="room-tree-label">' +
    'Show 18+ rooms<span class="room-tree-sub">' + esc(sub) + '</span></span><span class="room-tree-switch" aria-hidden="true"></span>',
    { cls: 'room-tree-adult' + (on ? ' on' : ''), title: on ? 'Hide 18+ rooms' : 'Show 18+ rooms — adults only, the 18+ rules apply' })
    .replace(' aria-pressed="false"', ' aria-pressed="' + on + '"');
  return html;
}

function applyFinder(tree, v) {
  var text = v.finder.trim().toLowerCase();
  var any = false;
  tree.querySelectorAll('.room-tree-node[data-node="country"]').forEach(function (n) {
    var code = n.getAttribute('data-code');
    var match = !text || name(code).toLowerCase().indexOf(text) >= 0 || code.toLowerCase() === text;
    n.hidden = !match;
    if (match) any = true;
  });
  var none = tree.querySelector('.room-tree-nomatch');
  if (none) none.hidden = any || !text;
}

function bindTree(fieldId, tree) {
  if (tree._roomRegionField === fieldId) return;
  tree._roomRegionField = fieldId;
  tree.addEventListener('click', function (e) {
    var n = e.target.closest('.room-tree-node');
    if (!n || !tree.contains(n)) return;
    var v = view(fieldId);
    var kind = n.getAttribute('data-node');
    if (kind === 'active') {
      v.mode = 'active';
      redraw(fieldId);
    } else if (kind === 'country') {
      v.mode = 'country';
      v.country = n.getAttribute('data-code');
      redraw(fieldId);
    } else if (kind === 'adult') {
      toggleAdult();
    }
  });
  var stop = function (e) { if (e.target.classList && e.target.classList.contains('room-tree-finder')) e.stopPropagation(); };
  tree.addEventListener('input', function (e) {
    if (!e.target.classList || !e.target.classList.contains('room-tree-finder')) return;
    e.stopPropagation();
    var v = view(fieldId);
    v.finder = e.target.value.slice(0, 40);
    applyFinder(tree, v);
  });
  tree.addEventListener('keydown', function (e) {
    stop(e);
    if (e.key !== 'Enter' || !e.target.classList || !e.target.classList.contains('room-tree-finder')) return;
    e.preventDefault();
    var first = Array.prototype.filter.call(tree.querySelectorAll('.room-tree-node[data-node="country"]'),
      function (n) { return !n.hidden; })[0];
    if (first) first.click();
  });
  tree.addEventListener('keyup', stop);
}

function setShow18(on) {
  try {
    if (on) sessionStorage.setItem(SHOW18_KEY, '1');
    else sessionStorage.removeItem(SHOW18_KEY);
  } catch (e) { /* storage may be unavailable */ }
  Object.keys(views).forEach(redraw);
}
function toggleAdult() {
  if (show18()) return setShow18(false);
  var ask = window.AdultRooms && typeof window.AdultRooms.confirm === 'function'
    ? window.AdultRooms.confirm('browse') : Promise.resolve(true);
  return Promise.resolve(ask).then(function (yes) { if (yes === true) setShow18(true); });
}

function drawTree(v, f) {
  var tree = v.tree;
  if (!tree) return;
  var markup = treeMarkup(v, f);
  if (markup !== v.markup) {
    var finder = tree.querySelector('.room-tree-finder');
    var focused = finder && document.activeElement === finder;
    var scroll = tree.scrollTop;
    tree.innerHTML = markup;
    v.markup = markup;
    tree.scrollTop = scroll;
    var again = tree.querySelector('.room-tree-finder');
    if (focused && again) {
      again.focus();
      var end = again.value.length;
      try { again.setSelectionRange(end, end); } catch (e) { /* not a text field */ }
    }
  }
  applyFinder(tree, v);
}

function paneOf(fieldId) {
  var f = field(fieldId);
  if (!f) return null;
  var wrap = f.closest('.room-list-search-wrap');
  return f.closest('.room-browser-pane') || (wrap || f).parentNode;
}

function legend(on) {
  var item = function (type, text) {
    return '<span><span class="room-type-badge ' + type + '">' + esc(TYPE_BADGES[type].text) + '</span>' + text + '</span>';
  };
  return '<div class="room-pane-legend">' + item('general', 'General') + item('private', 'Private') +
    (on ? item('adult', 'Adults') : '') + '</div>';
}

function drawHead(fieldId, v, f) {
  var pane = paneOf(fieldId);
  if (!pane) return;
  var head = pane.firstElementChild && pane.firstElementChild.classList.contains('room-pane-head') ? pane.firstElementChild : null;
  if (!head) {
    head = document.createElement('div');
    head.className = 'room-pane-head';
    pane.insertBefore(head, pane.firstChild);
  }
  var query = String(ctxOf(v).query || '').trim();
  var title, sub, lead = '';
  if (query) {
    title = 'Search results';
    sub = 'Every country · matching “' + query + '”';
  } else if (v.mode === 'active') {
    title = 'Active Rooms';
    var regions = {};
    f.live.forEach(function (r) { regions[regionOf(r)] = true; });
    var m = Object.keys(regions).length;
    sub = f.live.length ? plural(f.live.length, 'room', 'rooms') + ' live now · ' + plural(m, 'country', 'countries')
      : 'Rooms with mic or chat activity in the last 5 minutes';
  } else {
    var inRegion = f.shown.filter(function (r) { return regionOf(r) === v.country; });
    var k = inRegion.filter(function (r) { return f.active.has(r.code); }).length;
    lead = flagTile(v.country, 'lg');
    title = name(v.country);
    sub = plural(inRegion.length, 'room', 'rooms') + (k ? ' · ' + k + ' live now' : '');
  }
  head.innerHTML = lead + '<div class="room-pane-titles"><div class="room-pane-title">' + esc(title) +
    '</div><div class="room-pane-sub">' + esc(sub) + '</div></div>' +
    (v.mode === 'active' && !query ? '' : legend(show18()));
}

function sync(fieldId, tree, context) {
  var v = view(fieldId);
  v.ctx = context || null;
  if (tree) {
    v.tree = tree;
    bindTree(fieldId, tree);
  }
  var f = facts(v);
  if (v.mode === 'country' && !v.country) {
    var own = valid(f.user && f.user.countryCode);
    var most = Object.keys(f.counts).sort(function (a, b) { return f.counts[b].total - f.counts[a].total; })[0];
    v.country = own || most || OTHER;
  }
  drawTree(v, f);
  drawHead(fieldId, v, f);
  var holdsAdult = f.shown.some(function (r) {
    return typeOf(r) === 'adult' && (searching(v) || regionOf(r) === v.country);
  });
  if (window.AdultRooms && typeof window.AdultRooms.syncRules === 'function') {
    window.AdultRooms.syncRules(fieldId, show18() && v.mode === 'country' && holdsAdult);
  }
  return v.mode === 'active' ? 'active' : 'general';
}

function inView(fieldId, room) {
  var v = view(fieldId);
  var ctx = ctxOf(v);
  if (!room) return false;
  if (v.mode === 'active') {
    return listable(room, ctx.user) && typeOf(room) === 'general' && activeSet(ctx).has(room.code);
  }
  return visible(room, ctx.user) && (searching(v) || regionOf(room) === v.country);
}

function typeBadge(room) {
  var t = typeOf(room || {});
  var b = TYPE_BADGES[t];
  return '<span class="room-type-badge ' + t + '" title="' + esc(b.title) + '">' + esc(b.text) + '</span>';
}
function badge(room) {
  var c = valid(room && room.country_code);
  if (!c) return '';
  var n = name(c);
  return '<span class="room-list-badge country" title="Room from ' + esc(n) + '">' + flagTile(c, 'sm') + esc(n) + '</span>';
}

function emptyHtml(fieldId) {
  var v = view(fieldId);
  var box = function (icon, title, text) {
    return '<div class="room-list-empty"><div class="room-list-empty-icon">' + icon + '</div><div class="room-list-empty-title">' +
      esc(title) + '</div>' + (text ? '<div class="room-list-empty-text">' + esc(text) + '</div>' : '') + '</div>';
  };
  if (searching(v)) return box('🔍', 'No rooms found');
  if (!v.country || v.country === OTHER) return box('🌐', 'No rooms here', 'Rooms without a region show up here.');
  var n = name(v.country);
  return box(flagTile(v.country, 'lg'), 'No rooms in ' + n + ' yet', 'Create a room and pick ' + n + ' as its region.');
}

function optionsHtml(selected) {
  var sel = valid(selected);
  if (sel === OTHER) sel = '';
  var codes = CODES.slice();
  if (sel && codes.indexOf(sel) < 0) codes.push(sel);
  codes.sort(function (a, b) { return name(a).localeCompare(name(b)); });
  var option = function (c, isSelected) {
    return '<option value="' + c + '"' + (isSelected ? ' selected' : '') + '>' + esc(name(c)) + ' ' + flag(c) + '</option>';
  };
  if (!sel) return '<option value="" disabled selected>Choose a country…</option>' + codes.map(function (c) { return option(c); }).join('');
  return option(sel, true) + '<option disabled>──────────</option>' +
    codes.filter(function (c) { return c !== sel; }).map(function (c) { return option(c); }).join('');
}
function fillSelect(select, selected) {
  if (select) select.innerHTML = optionsHtml(selected);
}
function pickerHtml(id, selected) {
  return '<div class="room-region-picker"><label class="room-region-label" for="' + esc(id) + '">Region</label>' +
    '<div class="room-region-desc">The country this room is listed under in the room browser (Region › country).</div>' +
    '<select id="' + esc(id) + '" class="room-region-select">' + optionsHtml(selected) + '</select></div>';
}

export const RoomRegion = {
  sync: sync,
  inView: inView,
  category: function (fieldId) { return view(fieldId).mode === 'active' ? 'active' : 'general'; },
  showFlag: function (fieldId) { var v = view(fieldId); return v.mode === 'active' || searching(v); },
  order: function (room) { return ORDER[typeOf(room || {})]; },
  typeBadge: typeBadge,
  badge: badge,
  emptyHtml: emptyHtml,
  flag: flag,
  flagTile: flagTile,
  name: name,
  optionsHtml: optionsHtml,
  fillSelect: fillSelect,
  pickerHtml: pickerHtml,
};
