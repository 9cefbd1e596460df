// Rearranges room windows into the stage layout while the server's room design is "stage", and puts
// every moved element back when it ends (js/room-stage.js; it publishes nothing).
import { button, el } from '../ui/elements.js';

var DESK_MIN = 769;     // wider than 768 px: the desk layout in the main window
var NARROW_BELOW = 1060;
var SIZE_L = 600;
var SIZE_M = 420;
var root = null;        // the document element, from the start
var states = new Map();  // room window -> its state

var ICON = {
  menu: '<svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true"><path d="M4 6h12M4 10h12M4 14h12" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>',
  help: '<svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true"><rect x="2.5" y="5" width="15" height="10" rx="2" fill="none" stroke="currentColor" stroke-width="1.6"/><path d="M6 8.5h1M9.5 8.5h1M13 8.5h1M6.5 11.5h7" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>',
  fmt: '<svg viewBox="0 0 20 20" width="16" height="16" aria-hidden="true"><path d="M5 15L9.2 4h1.6L15 15M6.7 11h6.6" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>',
  search: '<svg viewBox="0 0 20 20" width="14" height="14" aria-hidden="true"><circle cx="9" cy="9" r="5.5" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M13 13l4 4" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>',
};

var part = function (win, prefix) { return win.querySelector('[id^="' + prefix + '"]'); };
// The glyphs are this script's own constant markup, never text from outside.
var withIcon = function (e, svg) { e.innerHTML = svg; return e; };
var isRoomWindow = function (n) {
  return n && n.nodeType === 1 && n.classList.contains('room-float-modal') && n.id !== 'room-float-modal';
};

function modeOf(win) {
  if (root.getAttribute('data-room-design') !== 'stage') return 'none';
  return win.classList.contains('standalone') || window.innerWidth >= DESK_MIN ? 'desk' : 'phone';
}

// Moves an element and records where it was (a part that was not in the page yet has no parent).
function move(st, node, parent, before) {
  if (!node || !parent) return;
  st.moves.push({ node: node, parent: node.parentNode, next: node.nextSibling });
  parent.insertBefore(node, before === undefined ? null : before);
}
function undoMoves(st) {
  while (st.moves.length) {
    var m = st.moves.pop();
    if (!m.parent) m.node.remove();
    else m.parent.insertBefore(m.node, m.next && m.next.parentNode === m.parent ? m.next : null);
  }
}

function rows(st) {
  var list = part(st.win, 'room-float-sidebar-users');
  return list ? Array.prototype.slice.call(list.querySelectorAll('.user-item')) : [];
}
function applyFilter(st) {
  var q = st.search.value.trim().toLowerCase();
  rows(st).forEach(function (row) {
    var name = (row.querySelector('.user-name, .user-item-name') || row).textContent.toLowerCase();
    var hide = !!q && st.mode !== 'none' && name.indexOf(q) < 0;
    if (hide) row.classList.add('rs-filtered');
    else if (row.classList.contains('rs-filtered')) row.classList.remove('rs-filtered');
  });
}

function checkHash(st) {
  var name = part(st.win, 'room-float-name');
  if (!name) return;
  var want = st.mode !== 'none' && name.textContent.trim().charAt(0) !== '#';
  if (want !== name.classList.contains('rs-hash')) name.classList.toggle('rs-hash', want);
}

function setTopicOpen(st, open) {
  var bar = part(st.win, 'room-float-topic-bar');
  if (!bar) return;
  if (open) bar.classList.add('rs-topic-open');
  else if (bar.classList.contains('rs-topic-open')) bar.classList.remove('rs-topic-open');
  st.topicBtn.textContent = open ? 'Less' : 'More';
  st.topicBtn.title = open ? 'Show less' : 'Show the whole topic';
}
function checkTopic(st) {
  var bar = part(st.win, 'room-float-topic-bar');
  var text = part(st.win, 'room-float-topic-text');
  if (!bar || !text || st.mode === 'none' || bar.classList.contains('rs-topic-open')) return;
  var long = text.scrollWidth > text.clientWidth + 1;
  if (long !== bar.classList.contains('rs-topic-long')) bar.classList.toggle('rs-topic-long', long);
}

function placeVolume(st) {
  var pop = part(st.win, 'room-float-sb-vol-container');
  var toggle = part(st.win, 'room-float-sb-vol-toggle');
  if (!pop || !toggle || st.mode === 'none' || !pop.classList.contains('visible')) return;
  var w = st.win.getBoundingClientRect();
  var t = toggle.getBoundingClientRect();
  var p = pop.getBoundingClientRect();
  pop.style.left = Math.round(t.left - w.left + t.width / 2 - p.width / 2) + 'px';
  pop.style.top = Math.round(t.bottom - w.top + 8) + 'px';
  var slider = pop.querySelector('input[type="range"]');
  if (slider) pop.style.setProperty('--rs-vol', slider.value + '%');
}
function clearVolume(st) {
  var pop = part(st.win, 'room-float-sb-vol-container');
  if (!pop) return;
  ['left', 'top', '--rs-vol'].forEach(function (p) { if (pop.style.getPropertyValue(p)) pop.style.removeProperty(p); });
}

function sizeStage(st) {
  var w = st.stage.getBoundingClientRect().width;
  st.stage.setAttribute('data-rs-size', w >= SIZE_L ? 'l' : w >= SIZE_M ? 'm' : 's');
}
function checkNarrow(st) {
  var narrow = st.mode !== 'none' && st.win.getBoundingClientRect().width < NARROW_BELOW;
  if (narrow !== st.win.classList.contains('rs-narrow')) st.win.classList.toggle('rs-narrow', narrow);
}

function closeMenu(st) {
  if (!st.win.classList.contains('rs-menu-open')) return;
  st.win.classList.remove('rs-menu-open');
  st.win.querySelectorAll('.room-float-menubar [aria-expanded="true"]').forEach(function (b) { b.click(); });
}

// Builds the window's own parts once; they enter the page with a mode and leave it with the mode.
function build(st) {
  var win = st.win;
  st.cmdbar = win.querySelector('.room-cmdbar');
  st.sidebar = win.querySelector('.room-float-sidebar');
  st.main = win.querySelector('.room-float-main');
  st.header = win.querySelector('.room-float-header');
  if (!st.cmdbar || !st.sidebar || !st.main || !st.header) return false;

  st.railHead = el('div', 'rs-rail-head');
  st.railTile = el('div', 'rs-rail-tile');
  st.railHead.appendChild(st.railTile);
  st.railCmds = el('div', 'rs-rail-cmds');
  st.railFoot = el('div', 'rs-rail-foot');
  var menuBtn = withIcon(button('rs-rail-btn rs-menu-btn', undefined, { title: 'Menu', label: 'Room menu' }), ICON.menu);
  var helpBtn = withIcon(button('rs-rail-btn rs-help-btn', undefined, { title: 'Keyboard shortcuts' }), ICON.help);
  st.railFoot.appendChild(menuBtn);
  st.railFoot.appendChild(helpBtn);
  menuBtn.addEventListener('click', function () {
    if (win.classList.contains('rs-menu-open')) closeMenu(st);
    else win.classList.add('rs-menu-open');
  });
  helpBtn.addEventListener('click', function () {
    var item = win.querySelector('[data-action="shortcuts"]');
    if (item) item.click();
  });
  st.onDocClick = function (e) {
    if (!win.classList.contains('rs-menu-open') || menuBtn.contains(e.target)) return;
    var label = e.target.closest && e.target.closest('.room-float-menubar button, .room-float-menubar [role="menuitem"]');
    if (label && !label.hasAttribute('data-action') && win.contains(label)) return;
    closeMenu(st);
  };
  document.addEventListener('click', st.onDocClick, true);

  st.topicBtn = button('rs-topic-more', 'More', { title: 'Show the whole topic' });
  st.topicBtn.addEventListener('click', function () {
    var bar = part(win, 'room-float-topic-bar');
    setTopicOpen(st, !(bar && bar.classList.contains('rs-topic-open')));
    checkTopic(st);
  });
  st.onDocPointer = function (e) {
    var bar = part(win, 'room-float-topic-bar');
    if (bar && bar.classList.contains('rs-topic-open') && !bar.contains(e.target)) setTopicOpen(st, false);
  };
  document.addEventListener('pointerdown', st.onDocPointer);

  st.stage = el('div', 'rs-stage');
  st.people = el('div', 'rs-people');
  st.screens = el('div', 'rs-people-screens');
  var searchWrap = withIcon(el('label', 'rs-people-search'), ICON.search);
  st.search = el('input');
  st.search.type = 'search';
  st.search.placeholder = 'Find someone';
  st.search.setAttribute('aria-label', 'Find someone in this room');
  searchWrap.appendChild(st.search);
  st.people.appendChild(st.screens);
  st.people.appendChild(searchWrap);
  st.search.addEventListener('input', function () { applyFilter(st); });
  st.search.addEventListener('keydown', function (e) {
    e.stopPropagation();
    if (e.key === 'Escape') {
      st.search.value = '';
      applyFilter(st);
    }
  });

  st.fmtBtn = withIcon(button('rs-fmt-btn', undefined, { title: 'Formatting', label: 'Show formatting options' }), ICON.fmt);
  st.fmtBtn.setAttribute('aria-pressed', 'false');
  st.fmtBtn.addEventListener('mousedown', function (e) { e.preventDefault(); });
  st.fmtBtn.addEventListener('click', function () {
    var open = !win.classList.contains('rs-fmt-open');
    win.classList.toggle('rs-fmt-open', open);
    st.fmtBtn.setAttribute('aria-pressed', String(open));
  });

  var watch = function (target, options, fn) {
    if (target) new MutationObserver(fn).observe(target, options);
  };
  watch(st.cmdbar, { childList: true, subtree: true }, function () { if (st.mode === 'desk') retakeServices(st); });
  watch(st.header, { childList: true }, function () { if (st.mode === 'desk') retakeIcon(st); });
  watch(part(win, 'room-float-name'), { childList: true, characterData: true, subtree: true }, function () { checkHash(st); });
  watch(part(win, 'room-float-sb-vol-container'), { attributes: true, attributeFilter: ['class'] }, function () { placeVolume(st); });
  watch(part(win, 'room-float-topic-text'), { childList: true, characterData: true, subtree: true }, function () {
    setTopicOpen(st, false);
    var bar = part(win, 'room-float-topic-bar');
    if (bar && bar.classList.contains('rs-topic-long')) bar.classList.remove('rs-topic-long');
    requestAnimationFrame(function () { checkTopic(st); });
  });
  watch(part(win, 'room-float-sidebar-users'), { childList: true, subtree: true }, function () { if (st.search.value) applyFilter(st); });
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(function () { if (st.mode !== 'none') { sizeStage(st); checkNarrow(st); checkTopic(st); } })
      .observe(win);
  }
  st.built = true;
  return true;
}

function retakeServices(st) {
  var services = st.win.querySelector('[data-action="open-services"]');
  if (services && services.parentNode !== st.railCmds && !st.retaking) {
    st.retaking = true;
    move(st, services, st.railCmds);
    st.retaking = false;
  }
}

// The header's room icon is drawn by the header fill, maybe after the layout began: it goes to the
// rail tile whenever it appears in the header.
function retakeIcon(st) {
  var icon = st.header.querySelector(':scope > .room-float-icon');
  if (icon) move(st, icon, st.railTile);
}

function leave(st) {
  ['rs-stage-on', 'rs-phone', 'rs-menu-open', 'rs-fmt-open'].forEach(function (c) {
    if (st.win.classList.contains(c)) st.win.classList.remove(c);
  });
  st.fmtBtn.setAttribute('aria-pressed', 'false');
  undoMoves(st);
  clearVolume(st);
  var bar = part(st.win, 'room-float-topic-bar');
  if (bar) ['rs-topic-open', 'rs-topic-long'].forEach(function (c) { if (bar.classList.contains(c)) bar.classList.remove(c); });
}

function enter(st, mode) {
  var win = st.win;
  win.classList.add(mode === 'desk' ? 'rs-stage-on' : 'rs-phone');
  move(st, st.railHead, st.cmdbar, st.cmdbar.firstChild);
  move(st, st.railCmds, st.cmdbar);
  move(st, st.railFoot, st.cmdbar);
  move(st, st.topicBtn, part(win, 'room-float-topic-bar'));
  var pill = win.querySelector('.room-float-input-row');
  var attach = part(win, 'room-float-attach-btn');
  if (pill) move(st, st.fmtBtn, pill, attach && attach.parentNode === pill ? attach : null);
  move(st, st.stage, st.main, st.main.firstChild);
  var members = st.sidebar.querySelector('.room-float-sb-members') || part(win, 'room-float-sidebar-users');
  move(st, st.people, members ? members.parentNode : st.sidebar, members);
  move(st, part(win, 'room-float-sb-vol-container'), win);
  move(st, part(win, 'room-float-voice-section'), st.stage);
  var dock = st.sidebar.querySelector('.room-float-sb-controls');
  if (dock) {
    if (dock.style.minHeight) dock.style.minHeight = '';
    move(st, dock, st.stage);
  }
  if (mode === 'desk') {
    ['room-float-tb-owner', 'room-float-tb-join-rooms', 'room-float-tb-invite'].forEach(function (p) {
      move(st, part(win, p), st.railCmds);
    });
    retakeServices(st);
    move(st, part(win, 'room-float-tb-view-screen'), st.screens);
    retakeIcon(st);
  }
  st.mode = mode;
  checkHash(st);
  sizeStage(st);
  checkNarrow(st);
  checkTopic(st);
  applyFilter(st);
  placeVolume(st);
}

function evaluate(win) {
  var st = states.get(win);
  var mode = modeOf(win);
  if (!st) {
    st = { win: win, mode: 'none', moves: [], built: false };
    states.set(win, st);
  }
  if (st.broken || (mode === 'none' && !st.built)) return;
  if (!st.built && !build(st)) {
    st.broken = true;
    return;
  }
  if (mode === st.mode) {
    if (mode === 'desk') retakeServices(st);
    return;
  }
  if (st.mode !== 'none') leave(st);
  st.mode = 'none';
  if (mode !== 'none') enter(st, mode);
  else {
    checkHash(st);
    checkNarrow(st);
    applyFilter(st);
  }
}

function evaluateAll() {
  states.forEach(function (st, win) {
    if (!win.isConnected) {
      if (st.onDocClick) document.removeEventListener('click', st.onDocClick, true);
      if (st.onDocPointer) document.removeEventListener('pointerdown', st.onDocPointer);
      states.delete(win);
    }
  });
  document.querySelectorAll('.room-float-modal').forEach(function (win) {
    if (isRoomWindow(win)) evaluate(win);
  });
}

export function startRoomStage() {
  root = document.documentElement;
  evaluateAll();
  new MutationObserver(function (records) {
    var changed = records.some(function (r) {
      return Array.prototype.some.call(r.addedNodes, isRoomWindow) || Array.prototype.some.call(r.removedNodes, isRoomWindow);
    });
    if (changed) evaluateAll();
  }).observe(document.body, { childList: true });
  new MutationObserver(evaluateAll).observe(root, { attributes: true, attributeFilter: ['data-room-design'] });
  if (window.matchMedia) {
    var mq = window.matchMedia('(max-width: 768px)');
    var onChange = function () { setTimeout(evaluateAll, 0); };
    if (mq.addEventListener) mq.addEventListener('change', onChange);
    else if (mq.addListener) mq.addListener(onChange);
  }
  window.addEventListener('resize', function () {
    states.forEach(function (st) { placeVolume(st); checkTopic(st); checkNarrow(st); });
  });
}
