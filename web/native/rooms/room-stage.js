// Rearranges room windows into the stage layout while the server's room design is "stage", and puts
// every moved element back when it ends (js/room-stage.js; it publishes nothing).
import { button, el } from '../ui/elements.js';

const DESK_MIN = 769;     // wider than 768 px: the desk layout in the main window
const NARROW_BELOW = 1060;
const SIZE_L = 600;
const SIZE_M = 420;
let root = null;        // the document element, from the start
const states = new Map();  // room window -> its state

const ICON = {
  menu: '<svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true"><path d="M4 6h12M4 10h12M4 14h12" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>',
  help: '<svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true"><rect x="2.5" y="5" width="15" height="10" rx="2" fill="none" stroke="currentColor" stroke-width="1.6"/><path d="M6 8.5h1M9.5 8.5h1M13 8.5h1M6.5 11.5h7" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>',
  fmt: '<svg viewBox="0 0 20 20" width="16" height="16" aria-hidden="true"><path d="M5 15L9.2 4h1.6L15 15M6.7 11h6.6" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>',
  search: '<svg viewBox="0 0 20 20" width="14" height="14" aria-hidden="true"><circle cx="9" cy="9" r="5.5" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M13 13l4 4" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>',
};

const part = (win, prefix) => win.querySelector(`[id^="${prefix}"]`);
// The glyphs are this script's own constant markup, never text from outside.
const withIcon = (e, svg) => { e.innerHTML = svg; return e; };
const isRoomWindow = (n) => n && n.nodeType === 1 && n.classList.contains('room-float-modal') && n.id !== 'room-float-modal';

function modeOf(win) {
  if (root.getAttribute('data-room-design') !== 'stage') return 'none';
  return win.classList.contains('standalone') || window.innerWidth >= DESK_MIN ? 'desk' : 'phone';
}

// Moves an element and records where it was (a part that was not in the page yet has no parent).
function move(st, node, parent, before) {
  if (!node || !parent) return;
  st.moves.push({ node, parent: node.parentNode, next: node.nextSibling });
  parent.insertBefore(node, before === undefined ? null : before);
}
function undoMoves(st) {
  while (st.moves.length) {
    const m = st.moves.pop();
    if (!m.parent) m.node.remove();
    else m.parent.insertBefore(m.node, m.next && m.next.parentNode === m.parent ? m.next : null);
  }
}

function rows(st) {
  const list = part(st.win, 'room-float-sidebar-users');
  return list ? [...list.querySelectorAll('.user-item')] : [];
}
function applyFilter(st) {
  const q = st.search.value.trim().toLowerCase();
  rows(st).forEach((row) => {
    const name = (row.querySelector('.user-name, .user-item-name') || row).textContent.toLowerCase();
    const hide = !!q && st.mode !== 'none' && !name.includes(q);
    if (hide) row.classList.add('rs-filtered');
    else if (row.classList.contains('rs-filtered')) row.classList.remove('rs-filtered');
  });
}

function checkHash(st) {
  const name = part(st.win, 'room-float-name');
  if (!name) return;
  const want = st.mode !== 'none' && !name.textContent.trim().startsWith('#');
  if (want !== name.classList.contains('rs-hash')) name.classList.toggle('rs-hash', want);
}

function setTopicOpen(st, open) {
  const bar = part(st.win, 'room-float-topic-bar');
  if (!bar) return;
  if (open) bar.classList.add('rs-topic-open');
  else if (bar.classList.contains('rs-topic-open')) bar.classList.remove('rs-topic-open');
  st.topicBtn.textContent = open ? 'Less' : 'More';
  st.topicBtn.title = open ? 'Show less' : 'Show the whole topic';
}
function checkTopic(st) {
  const bar = part(st.win, 'room-float-topic-bar');
  const text = part(st.win, 'room-float-topic-text');
  if (!bar || !text || st.mode === 'none' || bar.classList.contains('rs-topic-open')) return;
  const long = text.scrollWidth > text.clientWidth + 1;
  if (long !== bar.classList.contains('rs-topic-long')) bar.classList.toggle('rs-topic-long', long);
}

function placeVolume(st) {
  const pop = part(st.win, 'room-float-sb-vol-container');
  const toggle = part(st.win, 'room-float-sb-vol-toggle');
  if (!pop || !toggle || st.mode === 'none' || !pop.classList.contains('visible')) return;
  const w = st.win.getBoundingClientRect();
  const t = toggle.getBoundingClientRect();
  const p = pop.getBoundingClientRect();
  pop.style.left = `${Math.round(t.left - w.left + t.width / 2 - p.width / 2)}px`;
  pop.style.top = `${Math.round(t.bottom - w.top + 8)}px`;
  const slider = pop.querySelector('input[type="range"]');
  if (slider) pop.style.setProperty('--rs-vol', `${slider.value}%`);
}
function clearVolume(st) {
  const pop = part(st.win, 'room-float-sb-vol-container');
  if (!pop) return;
  ['left', 'top', '--rs-vol'].forEach((p) => { if (pop.style.getPropertyValue(p)) pop.style.removeProperty(p); });
}

function sizeStage(st) {
  const w = st.stage.getBoundingClientRect().width;
  st.stage.setAttribute('data-rs-size', w >= SIZE_L ? 'l' : w >= SIZE_M ? 'm' : 's');
}
function checkNarrow(st) {
  const narrow = st.mode !== 'none' && st.win.getBoundingClientRect().width < NARROW_BELOW;
  if (narrow !== st.win.classList.contains('rs-narrow')) st.win.classList.toggle('rs-narrow', narrow);
}

function closeMenu(st) {
  if (!st.win.classList.contains('rs-menu-open')) return;
  st.win.classList.remove('rs-menu-open');
  st.win.querySelectorAll('.room-float-menubar [aria-expanded="true"]').forEach((b) => { b.click(); });
}

// Builds the window's own parts once; they enter the page with a mode and leave it with the mode.
function build(st) {
  const win = st.win;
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
  const menuBtn = withIcon(button('rs-rail-btn rs-menu-btn', undefined, { title: 'Menu', label: 'Room menu' }), ICON.menu);
  const helpBtn = withIcon(button('rs-rail-btn rs-help-btn', undefined, { title: 'Keyboard shortcuts' }), ICON.help);
  st.railFoot.appendChild(menuBtn);
  st.railFoot.appendChild(helpBtn);
  menuBtn.addEventListener('click', () => {
    if (win.classList.contains('rs-menu-open')) closeMenu(st);
    else win.classList.add('rs-menu-open');
  });
  helpBtn.addEventListener('click', () => {
    const item = win.querySelector('[data-action="shortcuts"]');
    if (item) item.click();
  });
  st.onDocClick = (e) => {
    if (!win.classList.contains('rs-menu-open') || menuBtn.contains(e.target)) return;
    const label = e.target.closest?.('.room-float-menubar button, .room-float-menubar [role="menuitem"]');
    if (label && !label.hasAttribute('data-action') && win.contains(label)) return;
    closeMenu(st);
  };
  document.addEventListener('click', st.onDocClick, true);

  st.topicBtn = button('rs-topic-more', 'More', { title: 'Show the whole topic' });
  st.topicBtn.addEventListener('click', () => {
    const bar = part(win, 'room-float-topic-bar');
    setTopicOpen(st, !bar?.classList.contains('rs-topic-open'));
    checkTopic(st);
  });
  st.onDocPointer = (e) => {
    const bar = part(win, 'room-float-topic-bar');
    if (bar?.classList.contains('rs-topic-open') && !bar.contains(e.target)) setTopicOpen(st, false);
  };
  document.addEventListener('pointerdown', st.onDocPointer);

  st.stage = el('div', 'rs-stage');
  st.people = el('div', 'rs-people');
  st.screens = el('div', 'rs-people-screens');
  const searchWrap = withIcon(el('label', 'rs-people-search'), ICON.search);
  st.search = el('input');
  st.search.type = 'search';
  st.search.placeholder = 'Find someone';
  st.search.setAttribute('aria-label', 'Find someone in this room');
  searchWrap.appendChild(st.search);
  st.people.appendChild(st.screens);
  st.people.appendChild(searchWrap);
  st.search.addEventListener('input', () => { applyFilter(st); });
  st.search.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      st.search.value = '';
      applyFilter(st);
    }
  });

  st.fmtBtn = withIcon(button('rs-fmt-btn', undefined, { title: 'Formatting', label: 'Show formatting options' }), ICON.fmt);
  st.fmtBtn.setAttribute('aria-pressed', 'false');
  st.fmtBtn.addEventListener('mousedown', (e) => { e.preventDefault(); });
  st.fmtBtn.addEventListener('click', () => {
    const open = !win.classList.contains('rs-fmt-open');
    win.classList.toggle('rs-fmt-open', open);
    st.fmtBtn.setAttribute('aria-pressed', String(open));
  });

  const watch = (target, options, fn) => {
    if (target) new MutationObserver(fn).observe(target, options);
  };
  watch(st.cmdbar, { childList: true, subtree: true }, () => { if (st.mode === 'desk') retakeServices(st); });
  watch(st.header, { childList: true }, () => { if (st.mode === 'desk') retakeIcon(st); });
  watch(part(win, 'room-float-name'), { childList: true, characterData: true, subtree: true }, () => { checkHash(st); });
  watch(part(win, 'room-float-sb-vol-container'), { attributes: true, attributeFilter: ['class'] }, () => { placeVolume(st); });
  watch(part(win, 'room-float-topic-text'), { childList: true, characterData: true, subtree: true }, () => {
    setTopicOpen(st, false);
    const bar = part(win, 'room-float-topic-bar');
    if (bar?.classList.contains('rs-topic-long')) bar.classList.remove('rs-topic-long');
    requestAnimationFrame(() => { checkTopic(st); });
  });
  watch(part(win, 'room-float-sidebar-users'), { childList: true, subtree: true }, () => { if (st.search.value) applyFilter(st); });
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => { if (st.mode !== 'none') { sizeStage(st); checkNarrow(st); checkTopic(st); } })
      .observe(win);
  }
  st.built = true;
  return true;
}

function retakeServices(st) {
  const services = st.win.querySelector('[data-action="open-services"]');
  if (services && services.parentNode !== st.railCmds && !st.retaking) {
    st.retaking = true;
    move(st, services, st.railCmds);
    st.retaking = false;
  }
}

// The header's room icon is drawn by the header fill, maybe after the layout began: it goes to the
// rail tile whenever it appears in the header.
function retakeIcon(st) {
  const icon = st.header.querySelector(':scope > .room-float-icon');
  if (icon) move(st, icon, st.railTile);
}

function leave(st) {
  ['rs-stage-on', 'rs-phone', 'rs-menu-open', 'rs-fmt-open'].forEach((c) => {
    if (st.win.classList.contains(c)) st.win.classList.remove(c);
  });
  st.fmtBtn.setAttribute('aria-pressed', 'false');
  undoMoves(st);
  clearVolume(st);
  const bar = part(st.win, 'room-float-topic-bar');
  if (bar) ['rs-topic-open', 'rs-topic-long'].forEach((c) => { if (bar.classList.contains(c)) bar.classList.remove(c); });
}

function enter(st, mode) {
  const win = st.win;
  win.classList.add(mode === 'desk' ? 'rs-stage-on' : 'rs-phone');
  move(st, st.railHead, st.cmdbar, st.cmdbar.firstChild);
  move(st, st.railCmds, st.cmdbar);
  move(st, st.railFoot, st.cmdbar);
  move(st, st.topicBtn, part(win, 'room-float-topic-bar'));
  const pill = win.querySelector('.room-float-input-row');
  const attach = part(win, 'room-float-attach-btn');
  if (pill) move(st, st.fmtBtn, pill, attach && attach.parentNode === pill ? attach : null);
  move(st, st.stage, st.main, st.main.firstChild);
  const members = st.sidebar.querySelector('.room-float-sb-members') || part(win, 'room-float-sidebar-users');
  move(st, st.people, members ? members.parentNode : st.sidebar, members);
  move(st, part(win, 'room-float-sb-vol-container'), win);
  move(st, part(win, 'room-float-voice-section'), st.stage);
  const dock = st.sidebar.querySelector('.room-float-sb-controls');
  if (dock) {
    if (dock.style.minHeight) dock.style.minHeight = '';
    move(st, dock, st.stage);
  }
  if (mode === 'desk') {
    ['room-float-tb-owner', 'room-float-tb-join-rooms', 'room-float-tb-invite'].forEach((p) => {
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
  let st = states.get(win);
  const mode = modeOf(win);
  if (!st) {
    st = { win, mode: 'none', moves: [], built: false };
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
  states.forEach((st, win) => {
    if (!win.isConnected) {
      if (st.onDocClick) document.removeEventListener('click', st.onDocClick, true);
      if (st.onDocPointer) document.removeEventListener('pointerdown', st.onDocPointer);
      states.delete(win);
    }
  });
  document.querySelectorAll('.room-float-modal').forEach((win) => {
    if (isRoomWindow(win)) evaluate(win);
  });
}

export function startRoomStage() {
  root = document.documentElement;
  evaluateAll();
  new MutationObserver((records) => {
    const changed = records.some((r) => [...r.addedNodes].some(isRoomWindow) || [...r.removedNodes].some(isRoomWindow));
    if (changed) evaluateAll();
  }).observe(document.body, { childList: true });
  new MutationObserver(evaluateAll).observe(root, { attributes: true, attributeFilter: ['data-room-design'] });
  if (window.matchMedia) {
    const mq = window.matchMedia('(max-width: 768px)');
    const onChange = () => { setTimeout(evaluateAll, 0); };
    if (mq.addEventListener) mq.addEventListener('change', onChange);
    else if (mq.addListener) mq.addListener(onChange);
  }
  window.addEventListener('resize', () => {
    states.forEach((st) => { placeVolume(st); checkTopic(st); checkNarrow(st); });
  });
}
