// MembersDirectory ("All Members"): the staff's list of every account, in the `members` pop-out or
// the main window's "all-members-modal": statistics, filters, search, chunked rows, live room chips.
import { provide } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { isConnected, request } from '../net/socket.js';
import { clientState, nicknames } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { el, option } from '../ui/elements.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { popoutKind } from '../host/window-kind.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { CHUNK, countBadge, filterMembers, memberCounts, sameAnswer } from './member-rules.js';
import { buildMemberRow, updateRoomChips } from './member-row.js';
import { closeMemberProfile, profileRoomsChanged } from './member-profile.js';

const SEARCH_MS = 140;
const NEAR_END_PX = 900;
const MAX_CHUNKS_PER_PASS = 30;
const FILTERS = [['all', 'All'], ['online', 'Online'], ['offline', 'Offline'], ['new', 'New'], ['banned', 'Banned']];

export const directory = {
  members: null, callerPerms: {}, allChannels: [], requestNo: 0, filtered: [], drawn: 0, filter: 'all',
  searchTimer: null, watching: false, listenersOn: new WeakSet(), openChips: new Set(),
};

const modal = () => byId('all-members-modal');
const list = () => byId('all-members-list');
const inPopout = () => popoutKind() === 'members';
const directoryShown = () => isShown(modal());
// The nickname map is read once per drawing, not once per member.
let nickMap = {};
const nickOf = (m) => (typeof nickMap[m.id] === 'string' ? nickMap[m.id] : '');

function drawStats() {
  const c = memberCounts(directory.members || []);
  for (const k of ['online', 'offline', 'new', 'banned']) {
    const b = byId(`aml-stat-${k}`);
    if (b) b.textContent = c[k].toLocaleString();
    b?.closest('.aml-stat')?.classList.toggle('active', directory.filter === k);
  }
}

function sentinel() {
  let s = list()?.querySelector('.aml-sentinel');
  if (!s && list()) { s = el('div', 'aml-sentinel'); list().append(s); }
  return s;
}

function appendChunk() {
  const box = list();
  if (!box) return;
  const end = Math.min(directory.filtered.length, directory.drawn + CHUNK);
  const s = sentinel();
  for (let i = directory.drawn; i < end; i += 1) s.before(buildMemberRow(directory.filtered[i], rowContext()));
  directory.drawn = end;
}

function rowContext() {
  return { me: clientState.me, perms: directory.callerPerms, allChannels: directory.allChannels, nickOf,
    openChips: directory.openChips, reload: (ms) => setTimeout(() => load(false), ms) };
}

// Appends chunks while the visible bottom is near the end; at most 30 per pass.
export function fillPass() {
  const box = list();
  if (!box) return;
  for (let i = 0; i < MAX_CHUNKS_PER_PASS && directory.drawn < directory.filtered.length; i += 1) {
    if (box.scrollHeight - (box.scrollTop + box.clientHeight) > NEAR_END_PX) break;
    appendChunk();
  }
}

// fromTop: a fresh draw with 60 rows; else in place, keeping the scroll and at least the rows drawn.
function redraw({ fromTop = false, animate = false } = {}) {
  const box = list();
  if (!box || !directory.members) return;
  const query = byId('all-members-search')?.value || '';
  nickMap = nicknames();
  directory.filtered = filterMembers(directory.members, { filter: directory.filter, query, nickOf });
  const narrowed = !!query.trim() || directory.filter !== 'all';
  const badge = byId('all-members-count');
  if (badge) badge.textContent = countBadge(directory.filtered.length, directory.members.length, narrowed);
  drawStats();
  const keep = fromTop ? CHUNK : Math.max(CHUNK, directory.drawn);
  const scroll = box.scrollTop;
  box.replaceChildren();
  directory.drawn = 0;
  if (!directory.filtered.length) {
    const empty = el('div', 'aml-empty');
    empty.append(el('div', 'aml-empty-icon', '🔭'), el('div', 'aml-empty-title', 'No members found'),
      el('div', 'aml-empty-text', 'Try another search or filter.'));
    box.append(empty);
    return;
  }
  while (directory.drawn < Math.min(keep, directory.filtered.length)) appendChunk();
  box.scrollTop = fromTop ? 0 : scroll;
  if (animate) { box.classList.add('aml-anim'); setTimeout(() => box.classList.remove('aml-anim'), 900); }
  fillPass();
}

function skeleton() {
  const box = list();
  if (!box) return;
  box.replaceChildren(...Array.from({ length: 7 }, () => el('div', 'aml-row aml-skeleton')));
}

function listenOnce() {
  const s = clientState.socket;
  if (!s || directory.listenersOn.has(s)) return;
  directory.listenersOn.add(s);
  s.on('member-rooms-changed', onRoomsChanged);
  s.on('user-ban-changed', onBanChanged);
  s.on('user-deleted', onDeleted);
}

export async function load(first) {
  directory.requestNo += 1;
  const mine = directory.requestNo;
  const ack = await request('get-all-members', {});
  if (mine !== directory.requestNo) return;  // a newer request is on its way
  if (!ack || ack.error || !Array.isArray(ack.members)) {
    if (first && list()) list().replaceChildren(el('div', 'aml-error', (ack && ack.error) || 'Failed to load members.'));
    return;
  }
  directory.allChannels = Array.isArray(ack.allChannels) ? ack.allChannels : [];
  const fresh = { members: ack.members.filter((m) => m && m.id !== undefined && m.id !== null),
    callerPerms: ack.callerPerms && typeof ack.callerPerms === 'object' ? ack.callerPerms : {} };
  const changed = first || !sameAnswer({ members: directory.members, callerPerms: directory.callerPerms }, fresh);
  if (changed) {
    directory.members = fresh.members;
    directory.callerPerms = fresh.callerPerms;
    drawStats();
    if (directoryShown()) redraw(first ? { fromTop: true, animate: true } : {});
  }
  if (directoryShown()) {
    clientState.socket?.emit('watch-member-rooms');
    directory.watching = true;
    listenOnce();
  }
}

export function openMembersDirectory() {
  if (!isConnected()) { notice('Not connected to the server.', 'warning'); return; }
  const search = byId('all-members-search');
  if (search) search.value = '';
  clearTimeout(directory.searchTimer);
  setFilter('all', { draw: false });
  const cached = !!directory.members;
  if (!cached) {
    const badge = byId('all-members-count');
    if (badge) badge.textContent = '';
    for (const k of ['online', 'offline', 'new', 'banned']) { const b = byId(`aml-stat-${k}`); if (b) b.textContent = '0'; }
    skeleton();
  }
  modal()?.classList.toggle('popout-fill', inPopout());
  show(modal(), 'flex');
  if (cached) redraw({ fromTop: true });
  load(!cached);
}

export function closeMembersDirectory() {
  closeMemberProfile();
  if (directory.watching) { clientState.socket?.emit('unwatch-member-rooms'); directory.watching = false; }
  if (inPopout()) { quiet(() => currentWindow()?.close()); return; }
  hide(modal());
}

function setFilter(f, { draw = true } = {}) {
  directory.filter = f;
  for (const b of byId('all-members-filter-pills')?.querySelectorAll('[data-filter]') || []) {
    b.classList.toggle('active', b.dataset.filter === f);
  }
  const select = byId('all-members-filter');
  if (select) select.value = f;
  if (draw) redraw({ fromTop: true });
}

function onRoomsChanged(p) {
  if (!directoryShown()) { clientState.socket?.emit('unwatch-member-rooms'); directory.watching = false; return; }
  if (!p || p.userId === undefined) return;
  const rooms = Array.isArray(p.rooms) ? p.rooms.filter((r) => r && typeof r.name === 'string') : [];
  profileRoomsChanged(p.userId, rooms);
  const m = directory.members?.find((x) => String(x.id) === String(p.userId));
  if (!m) return;
  m.currentRooms = rooms;
  const row = list()?.querySelector(`.aml-row[data-user-id="${CSS.escape(String(m.id))}"]`);
  if (row) updateRoomChips(row, m, directory.openChips);
}

function onBanChanged(p) {
  const m = directory.members?.find((x) => String(x.id) === String(p?.userId));
  if (!m) return;
  m.banned = !!p.banned;
  if (m.banned) m.online = false;
  drawStats();
  if (directoryShown()) redraw();
}

function onDeleted(p) {
  if (!directory.members) return;
  directory.members = directory.members.filter((x) => String(x.id) !== String(p?.userId));
  drawStats();
  if (directoryShown()) redraw();
}

function bind() {
  const pills = byId('all-members-filter-pills');
  if (pills && !pills.children.length) {
    for (const [f, label] of FILTERS) {
      const b = el('button', `aml-pill${f === 'all' ? ' active' : ''}`, label);
      b.type = 'button';
      b.dataset.filter = f;
      pills.append(b);
    }
  }
  const select = byId('all-members-filter');
  if (select && !select.options.length) for (const [f, label] of FILTERS) select.append(option(label, f));
  pills?.addEventListener('click', (e) => { const b = e.target.closest?.('[data-filter]'); if (b) setFilter(b.dataset.filter); });
  select?.addEventListener('change', () => setFilter(select.value));
  for (const k of ['online', 'offline', 'new', 'banned']) {
    byId(`aml-stat-${k}`)?.closest('.aml-stat')?.addEventListener('click', () => setFilter(directory.filter === k ? 'all' : k));
  }
  const search = byId('all-members-search');
  search?.addEventListener('input', () => {
    clearTimeout(directory.searchTimer);
    directory.searchTimer = setTimeout(() => redraw({ fromTop: true }), SEARCH_MS);
  });
  search?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { clearTimeout(directory.searchTimer); redraw({ fromTop: true }); }
  });
  let framed = false;
  list()?.addEventListener('scroll', () => {
    if (framed) return;
    framed = true;
    requestAnimationFrame(() => { framed = false; fillPass(); });
  });
  globalThis.addEventListener?.('resize', fillPass);
  for (const id of ['close-all-members-x-btn', 'close-all-members-btn']) byId(id)?.addEventListener('click', closeMembersDirectory);
  byId('all-members-min-btn')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal() && !inPopout()) closeMembersDirectory(); });
}

// Other dialogs of the user menu changed a member: the directory follows.
function followMember(userId, patch) {
  const m = directory.members?.find((x) => String(x.id) === String(userId));
  if (!m) return;
  Object.assign(m, patch);
  if (directoryShown()) redraw();
}

export function startMembersDirectory() {
  bind();
  provide({
    memberRenamed: (id, names) => followMember(id, names || {}),
    memberBalanceChanged: (id, qvBalance) => followMember(id, { qvBalance }),
  });
  onServerEvent('user-profile-changed', (p) => {
    if (p?.userId === undefined) return;
    const patch = {};
    for (const k of ['displayName', 'username', 'avatar', 'avatarShape']) if (typeof p[k] === 'string') patch[k] = p[k];
    followMember(p.userId, patch);
  });
}
