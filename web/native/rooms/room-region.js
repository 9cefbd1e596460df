// Room regions: country codes, names and flags, the region tree and pane heading of the room browser,
// badges and the country picker (the page global RoomRegion of js/room-region.js). The 18+ dialog and
// rules are the page global AdultRooms, another page script's.
import { escapeHtml as esc } from '../util/escape.js';

const CODES = ('AD AE AF AG AI AL AM AO AR AS AT AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BW BY BZ CA CD ' +
  'CF CG CH CI CK CL CM CN CO CR CU CV CY CZ DE DJ DK DM DO DZ EC EE EG ER ES ET FI FJ FM FO FR GA GB GD GE GF GH GI ' +
  'GL GM GN GP GQ GR GT GU GW GY HK HN HR HT HU ID IE IL IN IQ IR IS IT JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA ' +
  'LB LC LI LK LR LS LT LU LV LY MA MC MD ME MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NG NI NL ' +
  'NO NP NR NZ OM PA PE PF PG PH PK PL PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SI SK SL SM SN SO SR SS ST ' +
  'SV SY SZ TC TD TG TH TJ TL TM TN TO TR TT TV TW TZ UA UG US UY UZ VA VC VE VG VI VN VU WS XK YE YT ZA ZM ZW').split(' ');
const OTHER = 'ZZ';
const SHOW18_KEY = 'roomTreeShow18';
const MANY_COUNTRIES = 6;
const ORDER = { general: 0, private: 1, adult: 2 };
const TYPE_BADGES = {
  private: { text: '🔒', title: 'Private room — invite only' },
  adult: { text: '18+', title: '18+ room — adults only' },
  general: { text: 'G', title: 'General room' },
};
const views = {};

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

let regionNames = null;
try { regionNames = new Intl.DisplayNames(['en'], { type: 'region' }); } catch { regionNames = null; }

function valid(code) {
  let s = typeof code === 'string' ? code : '';
  if (!/^[A-Za-z]{2}$/.test(s)) return '';
  s = s.toUpperCase();
  return s === 'XX' ? '' : s;
}
function name(code) {
  const c = valid(code);
  if (!c || c === OTHER) return 'Other';
  let n = null;
  try { n = regionNames?.of(c); } catch { n = null; }
  return n || c;
}
function flag(code) {
  const c = valid(code);
  if (!c || c === OTHER) return '🌐';
  return String.fromCodePoint(c.charCodeAt(0) + 127397, c.charCodeAt(1) + 127397);
}
// Web views on Windows other than Firefox draw no flag emoji, so they get the code as text.
const codeOnly = () => {
  const ua = navigator.userAgent || '';
  return /Windows/.test(ua) && !/Firefox/.test(ua);
};
function flagTile(code, size) {
  const c = valid(code);
  const cls = `room-flag room-flag-${size === 'lg' ? 'lg' : 'sm'}`;
  if (!c || c === OTHER) return `<span class="${cls} globe" aria-hidden="true">🌐</span>`;
  if (codeOnly()) return `<span class="${cls} code" aria-hidden="true">${esc(c)}</span>`;
  return `<span class="${cls} emoji" aria-hidden="true">${flag(c)}</span>`;
}

const isPrivate = (r) => !!r.is_private || r.code_visibility === 'private' || r.code_visibility === 'invite_only';
const typeOf = (r) => (isPrivate(r) ? 'private' : r.room_category === 'adult' ? 'adult' : 'general');
const regionOf = (r) => valid(r.country_code) || OTHER;
const show18 = () => {
  try { return sessionStorage.getItem(SHOW18_KEY) === '1'; } catch { return false; }
};
function listable(r, user) {
  if (!r || r.is_dm || r.parent_channel_id) return false;
  if (!isPrivate(r)) return true;
  const u = user || {};
  return !!r.is_member || !!u.isAdmin || (u.id !== undefined && u.id !== null && String(r.created_by) === String(u.id));
}
const visible = (r, user) => listable(r, user) && (typeOf(r) !== 'adult' || show18());

function view(fieldId) {
  if (!views[fieldId]) views[fieldId] = { mode: 'country', country: '', ctx: null, markup: null, finder: '', tree: null };
  return views[fieldId];
}
const ctxOf = (v) => v.ctx || { channels: [], user: null, active: new Set(), query: '' };
const activeSet = (ctx) => (ctx.active instanceof Set ? ctx.active : new Set(ctx.active || []));
const searching = (v) => !!String(ctxOf(v).query || '').trim();
const field = (fieldId) => document.getElementById(fieldId);
const redraw = (fieldId) => {
  const f = field(fieldId);
  if (f) f.dispatchEvent(new Event('input', { bubbles: true }));
};

function facts(v) {
  const ctx = ctxOf(v);
  const user = ctx.user;
  const active = activeSet(ctx);
  const all = Array.isArray(ctx.channels) ? ctx.channels.filter((r) => r && typeof r === 'object') : [];
  const shown = all.filter((r) => visible(r, user));
  const counts = {};
  shown.forEach((r) => {
    const k = regionOf(r);
    counts[k] = counts[k] || { total: 0, adult: 0 };
    counts[k].total++;
    if (typeOf(r) === 'adult') counts[k].adult++;
  });
  const live = all.filter((r) => listable(r, user) && typeOf(r) === 'general' && active.has(r.code));
  const adults = all.filter((r) => listable(r, user) && typeOf(r) === 'adult');
  return { user, active, shown, counts, live, adults };
}

function countryList(v, f) {
  const own = valid(f.user?.countryCode);
  const set = {};
  Object.keys(f.counts).forEach((k) => { set[k] = true; });
  if (own) set[own] = true;
  if (v.country) set[v.country] = true;
  const count = (k) => (f.counts[k] ? f.counts[k].total : 0);
  return Object.keys(set).sort((a, b) => {
    if (a === own) return -1;
    if (b === own) return 1;
    if (a === OTHER) return 1;
    if (b === OTHER) return -1;
    return count(b) - count(a) || name(a).localeCompare(name(b));
  }).map((k) => ({ code: k, count: count(k), own: k === own }));
}

function node(kind, selected, inner, extra) {
  const cls = `room-tree-node${selected ? ' selected' : ''}${extra?.cls ? ` ${extra.cls}` : ''}`;
  const code = extra?.code ? ` data-code="${esc(extra.code)}"` : '';
  const title = extra?.title ? ` title="${esc(extra.title)}"` : '';
  return `<button type="button" class="${cls}" data-node="${kind}"${code}${title} aria-pressed="${selected ? 'true' : 'false'}">` +
    `${inner}</button>`;
}

function treeMarkup(v, f) {
  const countries = countryList(v, f);
  const on = show18();
  let html = `<div class="room-tree-group">Browse</div>${node('active', v.mode === 'active',
    '<span class="room-tree-live" aria-hidden="true"></span>' +
    `<span class="room-tree-label">Active Rooms</span><span class="room-tree-count">${f.live.length}</span>`)}` +
    '<div class="room-tree-group">Region <span class="room-tree-hint">Select a country</span></div>';
  if (countries.length > MANY_COUNTRIES || v.finder) {
    html += `<input type="search" class="room-tree-finder" placeholder="Find a country" maxlength="40" value="${esc(v.finder)}">`;
  }
  countries.forEach((c) => {
    const n = name(c.code);
    const you = c.own ? '<span class="room-tree-you">You</span>' : '';
    html += node('country', v.mode === 'country' && v.country === c.code,
      `${flagTile(c.code, 'sm')}<span class="room-tree-label">${esc(n)}</span>${you}<span class="room-tree-count">${c.count}</span>`,
      { code: c.code, title: `${n} — ${plural(c.count, 'room', 'rooms')}` });
  });
  html += '<div class="room-tree-nomatch" hidden>No matching country</div>';
  const sub = on ? `${plural(f.adults.length, 'room', 'rooms')} · adults only` : 'Adults only · hidden';
  html += node('adult', false, '<span class="room-tree-icon" aria-hidden="true">18+</span><span class="room-tree-label">' +
    `Show 18+ rooms<span class="room-tree-sub">${esc(sub)}</span></span><span class="room-tree-switch" aria-hidden="true"></span>`,
  { cls: `room-tree-adult${on ? ' on' : ''}`, title: on ? 'Hide 18+ rooms' : 'Show 18+ rooms — adults only, the 18+ rules apply' })
    .replace(' aria-pressed="false"', ` aria-pressed="${on}"`);
  return html;
}

function applyFinder(tree, v) {
  const text = v.finder.trim().toLowerCase();
  let any = false;
  tree.querySelectorAll('.room-tree-node[data-node="country"]').forEach((n) => {
    const code = n.getAttribute('data-code');
    const match = !text || name(code).toLowerCase().includes(text) || code.toLowerCase() === text;
    n.hidden = !match;
    if (match) any = true;
  });
  const none = tree.querySelector('.room-tree-nomatch');
  if (none) none.hidden = any || !text;
}

function bindTree(fieldId, tree) {
  if (tree._roomRegionField === fieldId) return;
  tree._roomRegionField = fieldId;
  tree.addEventListener('click', (e) => {
    const n = e.target.closest('.room-tree-node');
    if (!n || !tree.contains(n)) return;
    const v = view(fieldId);
    const kind = n.getAttribute('data-node');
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
  const isFinder = (e) => !!e.target.classList?.contains('room-tree-finder');
  const stop = (e) => { if (isFinder(e)) e.stopPropagation(); };
  tree.addEventListener('input', (e) => {
    if (!isFinder(e)) return;
    e.stopPropagation();
    const v = view(fieldId);
    v.finder = e.target.value.slice(0, 40);
    applyFinder(tree, v);
  });
  tree.addEventListener('keydown', (e) => {
    stop(e);
    if (e.key !== 'Enter' || !isFinder(e)) return;
    e.preventDefault();
    const first = [...tree.querySelectorAll('.room-tree-node[data-node="country"]')].find((n) => !n.hidden);
    if (first) first.click();
  });
  tree.addEventListener('keyup', stop);
}

function setShow18(on) {
  try {
    if (on) sessionStorage.setItem(SHOW18_KEY, '1');
    else sessionStorage.removeItem(SHOW18_KEY);
  } catch { /* storage may be unavailable */ }
  Object.keys(views).forEach(redraw);
}
function toggleAdult() {
  if (show18()) return setShow18(false);
  const ask = typeof window.AdultRooms?.confirm === 'function' ? window.AdultRooms.confirm('browse') : Promise.resolve(true);
  return Promise.resolve(ask).then((yes) => { if (yes === true) setShow18(true); });
}

function drawTree(v, f) {
  const tree = v.tree;
  if (!tree) return;
  const markup = treeMarkup(v, f);
  if (markup !== v.markup) {
    const finder = tree.querySelector('.room-tree-finder');
    const focused = finder && document.activeElement === finder;
    const scroll = tree.scrollTop;
    tree.innerHTML = markup;
    v.markup = markup;
    tree.scrollTop = scroll;
    const again = tree.querySelector('.room-tree-finder');
    if (focused && again) {
      again.focus();
      const end = again.value.length;
      try { again.setSelectionRange(end, end); } catch { /* not a text field */ }
    }
  }
  applyFinder(tree, v);
}

function paneOf(fieldId) {
  const f = field(fieldId);
  if (!f) return null;
  const wrap = f.closest('.room-list-search-wrap');
  return f.closest('.room-browser-pane') || (wrap || f).parentNode;
}

function legend(on) {
  const item = (type, text) => `<span><span class="room-type-badge ${type}">${esc(TYPE_BADGES[type].text)}</span>${text}</span>`;
  return `<div class="room-pane-legend">${item('general', 'General')}${item('private', 'Private')}` +
    `${on ? item('adult', 'Adults') : ''}</div>`;
}

function drawHead(fieldId, v, f) {
  const pane = paneOf(fieldId);
  if (!pane) return;
  let head = pane.firstElementChild?.classList.contains('room-pane-head') ? pane.firstElementChild : null;
  if (!head) {
    head = document.createElement('div');
    head.className = 'room-pane-head';
    pane.insertBefore(head, pane.firstChild);
  }
  const query = String(ctxOf(v).query || '').trim();
  let title, sub, lead = '';
  if (query) {
    title = 'Search results';
    sub = `Every country · matching “${query}”`;
  } else if (v.mode === 'active') {
    title = 'Active Rooms';
    const regions = {};
    f.live.forEach((r) => { regions[regionOf(r)] = true; });
    const m = Object.keys(regions).length;
    sub = f.live.length ? `${plural(f.live.length, 'room', 'rooms')} live now · ${plural(m, 'country', 'countries')}`
      : 'Rooms with mic or chat activity in the last 5 minutes';
  } else {
    const inRegion = f.shown.filter((r) => regionOf(r) === v.country);
    const k = inRegion.filter((r) => f.active.has(r.code)).length;
    lead = flagTile(v.country, 'lg');
    title = name(v.country);
    sub = plural(inRegion.length, 'room', 'rooms') + (k ? ` · ${k} live now` : '');
  }
  const titles = `<div class="room-pane-titles"><div class="room-pane-title">${esc(title)}</div>` +
    `<div class="room-pane-sub">${esc(sub)}</div></div>`;
  head.innerHTML = `${lead}${titles}${v.mode === 'active' && !query ? '' : legend(show18())}`;
}

function sync(fieldId, tree, context) {
  const v = view(fieldId);
  v.ctx = context || null;
  if (tree) {
    v.tree = tree;
    bindTree(fieldId, tree);
  }
  const f = facts(v);
  if (v.mode === 'country' && !v.country) {
    const own = valid(f.user?.countryCode);
    const most = Object.keys(f.counts).sort((a, b) => f.counts[b].total - f.counts[a].total)[0];
    v.country = own || most || OTHER;
  }
  drawTree(v, f);
  drawHead(fieldId, v, f);
  const holdsAdult = f.shown.some((r) => typeOf(r) === 'adult' && (searching(v) || regionOf(r) === v.country));
  if (typeof window.AdultRooms?.syncRules === 'function') {
    window.AdultRooms.syncRules(fieldId, show18() && v.mode === 'country' && holdsAdult);
  }
  return v.mode === 'active' ? 'active' : 'general';
}

function inView(fieldId, room) {
  const v = view(fieldId);
  const ctx = ctxOf(v);
  if (!room) return false;
  if (v.mode === 'active') {
    return listable(room, ctx.user) && typeOf(room) === 'general' && activeSet(ctx).has(room.code);
  }
  return visible(room, ctx.user) && (searching(v) || regionOf(room) === v.country);
}

function typeBadge(room) {
  const t = typeOf(room || {});
  const b = TYPE_BADGES[t];
  return `<span class="room-type-badge ${t}" title="${esc(b.title)}">${esc(b.text)}</span>`;
}
function badge(room) {
  const c = valid(room?.country_code);
  if (!c) return '';
  const n = name(c);
  return `<span class="room-list-badge country" title="Room from ${esc(n)}">${flagTile(c, 'sm')}${esc(n)}</span>`;
}

function emptyHtml(fieldId) {
  const v = view(fieldId);
  const box = (icon, title, text) => `<div class="room-list-empty"><div class="room-list-empty-icon">${icon}</div>` +
    `<div class="room-list-empty-title">${esc(title)}</div>${text ? `<div class="room-list-empty-text">${esc(text)}</div>` : ''}</div>`;
  if (searching(v)) return box('🔍', 'No rooms found');
  if (!v.country || v.country === OTHER) return box('🌐', 'No rooms here', 'Rooms without a region show up here.');
  const n = name(v.country);
  return box(flagTile(v.country, 'lg'), `No rooms in ${n} yet`, `Create a room and pick ${n} as its region.`);
}

function optionsHtml(selected) {
  let sel = valid(selected);
  if (sel === OTHER) sel = '';
  const codes = CODES.slice();
  if (sel && !codes.includes(sel)) codes.push(sel);
  codes.sort((a, b) => name(a).localeCompare(name(b)));
  const option = (c, isSelected) => `<option value="${c}"${isSelected ? ' selected' : ''}>${esc(name(c))} ${flag(c)}</option>`;
  if (!sel) return `<option value="" disabled selected>Choose a country…</option>${codes.map((c) => option(c)).join('')}`;
  return `${option(sel, true)}<option disabled>──────────</option>${codes.filter((c) => c !== sel).map((c) => option(c)).join('')}`;
}
function fillSelect(select, selected) {
  if (select) select.innerHTML = optionsHtml(selected);
}
function pickerHtml(id, selected) {
  return `<div class="room-region-picker"><label class="room-region-label" for="${esc(id)}">Region</label>` +
    '<div class="room-region-desc">The country this room is listed under in the room browser (Region › country).</div>' +
    `<select id="${esc(id)}" class="room-region-select">${optionsHtml(selected)}</select></div>`;
}

export const RoomRegion = {
  sync,
  inView,
  category(fieldId) { return view(fieldId).mode === 'active' ? 'active' : 'general'; },
  showFlag(fieldId) { const v = view(fieldId); return v.mode === 'active' || searching(v); },
  order(room) { return ORDER[typeOf(room || {})]; },
  typeBadge,
  badge,
  emptyHtml,
  flag,
  flagTile,
  name,
  optionsHtml,
  fillSelect,
  pickerHtml,
};
