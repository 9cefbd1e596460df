// A room's member list: the debounced keyed render (rows rebuilt only when their signature changed,
// moved rather than made again when the order changes), the raised-hand and camera groups, the
// member and hand chips, and the clicks on rows.
import { seams } from '../core/seams.js';
import { patronRank } from '../economy/index.js';
import { isConnected } from '../net/socket.js';
import { shownName } from '../identity/identity.js';
import { crownOrderKey, iconOverride } from '../net/catalogues.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { MUTED, userColour } from '../util/colour.js';
import { isRecord } from '../util/records.js';
import { openGiftWindow, openProfile, openStream } from '../windows/openers.js';
import { selectMemberRow } from './member-find.js';
import { memberSignature, sortMembers } from './member-order.js';
import { markRow, memberRow, ownMarkup, rowUserId } from './member-row.js';
import { memberRoles, roomRights } from './rights.js';
import { fillOwnerChip } from './room-header.js';
import { roomPart, rooms } from './room-registry.js';
import { idKey, restrictionOf } from './room-state.js';
import { handPlace, hasVoiceUsers, voiceState } from './voice-state.js';

export const RENDER_DEBOUNCE_MS = 33;
const FIRST_RENDER_AFTER_MS = 1200;

const memberLists = new Map();  // code -> the last member records of "online-users"
const caches = new Map();       // code -> { list, rows, sigs, sticky, camGroup, empty, timer, rebuilt }

export function setMembers(code, users) {
  if (!Array.isArray(users)) return false;
  memberLists.set(code, users.filter((u) => isRecord(u) && idKey(u.id) !== null));
  return true;
}

const membersOf = (code) => memberLists.get(code) || [];

const MEMBER_FIELDS = [['displayName', 'display_name'], ['avatar', 'avatar'], ['avatarShape', 'avatarShape'],
  ['badgeDisplay', 'badgeDisplay']];

// A profile change of a member: every room that lists the user takes the new name, picture, shape
// and badge, and redraws (the row's signature tells the render what changed). The rooms touched.
export function applyMemberProfile({ userId, fields, has }) {
  const carried = MEMBER_FIELDS.filter(([k]) => has(k));
  if (!carried.length) return [];
  const id = idKey(userId);
  const touched = [];
  for (const [code, list] of memberLists) {
    const m = list.find((u) => idKey(u.id) === id);
    if (!m) continue;
    for (const [from, to] of carried) m[to] = fields[from];
    touched.push(code);
    scheduleMemberRender(code);
  }
  return touched;
}
export const memberOf = (code, userId) => membersOf(code).find((m) => idKey(m.id) === idKey(userId)) || null;

const shownMemberName = (m) => nickname(m.id, shownName(m, 'User'));
const nameColour = (m) => userColour(m) || MUTED;
const isOwnId = (id) => id !== null && id === idKey(clientState.me?.id);

function cacheFor(code, list) {
  let c = caches.get(code);
  if (c && c.list === list) return c;
  clearTimeout(c?.timer);
  c = { list, rows: new Map(), sigs: new Map(), sticky: null, camGroup: null, camHead: null, empty: null, timer: null, rebuilt: 0 };
  caches.set(code, c);
  wireList(code, list);
  return c;
}

// Every row is rebuilt on the next render (the catalogue, the services setting or the theme changed).
export function clearSignatures(code) {
  caches.get(code)?.sigs.clear();
}

export function scheduleMemberRender(code, delay = RENDER_DEBOUNCE_MS) {
  const list = roomPart(code, 'sidebar-users');
  if (!list) return;
  const c = cacheFor(code, list);
  clearTimeout(c.timer);
  c.timer = setTimeout(() => renderMemberList(code), delay);
}

// Children of parent become exactly nodes, in order; nodes already in place stay untouched.
function placeChildren(parent, nodes) {
  let ref = parent.firstChild;
  for (const n of nodes) {
    if (n === ref) {
      ref = ref.nextSibling;
      continue;
    }
    parent.insertBefore(n, ref);
  }
  while (ref) {
    const next = ref.nextSibling;
    ref.remove();
    ref = next;
  }
}

function chip(code, part, count, icon) {
  const c = roomPart(code, part);
  if (!c) return;
  c.replaceChildren();
  if (icon) c.append(ownMarkup(icon), ' ');
  c.append(String(count));
  return c;
}

function updateMemberChips(code) {
  chip(code, 'usercount', membersOf(code).filter((m) => m.online !== false).length);
  const hands = voiceState(code).queue.length;
  const h = chip(code, 'hand-count', hands, iconOverride('raise_hand', '✋'));
  if (h) h.style.display = hands ? '' : 'none';
  fillOwnerChip(code);
}

function groupHeader(c, count) {
  if (!c.camHead) {
    c.camHead = el('div', 'room-cam-group-head');
    c.camHead.append(el('span', 'room-cam-live-dot'), el('span', 'room-cam-group-title', 'On camera'),
      el('span', 'room-cam-group-count'));
  }
  c.camHead.lastChild.textContent = String(count);
  return c.camHead;
}

function rowFor(code, c, m) {
  const id = idKey(m.id);
  const shown = shownMemberName(m);
  const roles = memberRoles(code, id);
  const restriction = restrictionOf(code, id);
  const sig = memberSignature(m, { shown, patronRank: patronRank(id), roles, restriction });
  let row = c.rows.get(id);
  if (row && c.sigs.get(id) === sig) return row;
  const fresh = memberRow(m, { shown, colour: nameColour(m), roles, restriction, own: isOwnId(id) });
  if (row) {
    if (row.classList.contains('kbd-nav-selected')) fresh.classList.add('kbd-nav-selected');
    row.replaceWith(fresh);
  }
  row = fresh;
  c.rows.set(id, row);
  c.sigs.set(id, sig);
  c.rebuilt += 1;
  return row;
}

function renderMemberList(code) {
  const list = roomPart(code, 'sidebar-users');
  if (!list) return;
  const c = cacheFor(code, list);
  clearTimeout(c.timer);
  c.timer = null;
  const st = rooms.states.get(code);
  const wait = st && !hasVoiceUsers(code) ? st.openAt + FIRST_RENDER_AFTER_MS - Date.now() : 0;
  if (wait > 0) {
    c.timer = setTimeout(() => renderMemberList(code), wait);
    return;
  }
  const v = voiceState(code);
  const onMic = new Set([v.micOwnerId, ...v.coMicIds].filter((x) => x !== null));
  const members = membersOf(code).filter((m) => !onMic.has(idKey(m.id)));
  updateMemberChips(code);
  if (!members.length) {
    c.rows.clear();
    c.sigs.clear();
    c.sticky = null;
    c.camGroup = null;
    c.empty = c.empty || el('div', 'room-members-empty', 'No one here');
    placeChildren(list, [c.empty]);
    return;
  }
  const sorted = sortMembers(members, {
    place: (id) => handPlace(code, id),
    crownKey: crownOrderKey,
    lastMicHolder: v.lastMicHolder,
    leftAt: (id) => v.queueLeftAt.get(id),
  });
  const listed = new Set(sorted.map((m) => idKey(m.id)));
  for (const [id, row] of c.rows) {
    if (listed.has(id)) continue;
    row.remove();
    c.rows.delete(id);
    c.sigs.delete(id);
  }
  const hands = [];
  const cams = [];
  const rest = [];
  for (const m of sorted) {
    const id = idKey(m.id);
    const row = rowFor(code, c, m);
    const place = handPlace(code, id);
    const camera = v.camUsers.has(id);
    markRow(row, { place, camera });
    if (place > 0) hands.push(row);
    else if (camera) cams.push(row);
    else rest.push(row);
  }
  const lead = [];
  if (hands.length || cams.length) {
    c.sticky = c.sticky || el('div', 'room-queue-sticky');
    const inSticky = [...hands];
    if (cams.length) {
      c.camGroup = c.camGroup || el('div', 'room-cam-group');
      placeChildren(c.camGroup, [groupHeader(c, cams.length), ...cams]);
      inSticky.push(c.camGroup);
    } else {
      c.camGroup = null;
    }
    placeChildren(c.sticky, inSticky);
    lead.push(c.sticky);
  } else {
    c.sticky = null;
    c.camGroup = null;
  }
  placeChildren(list, [...lead, ...rest]);
}

// How many rows the renders of a room have built so far (benchmarks and tests read it).
export const rowsBuilt = (code) => caches.get(code)?.rebuilt || 0;

function toggleCameraRestriction(code, id) {
  if (isOwnId(id) || !roomRights(code).cameraRestrict || !isConnected()) return;
  clientState.socket.emit('room-set-user-restriction', { userId: memberOf(code, id)?.id ?? id, channelCode: code, type: 'camera',
    disabled: !restrictionOf(code, id).camera });
}

function wireList(code, list) {
  list.tabIndex = -1;
  list.addEventListener('pointerdown', () => list.focus({ preventScroll: true }));
  const target = (e) => {
    const row = e.target?.closest?.('.user-item');
    const id = rowUserId(row);
    const m = id === null ? null : memberOf(code, id);
    return { row, id, m };
  };
  list.addEventListener('click', (e) => {
    const { row, id, m } = target(e);
    if (!row || !m) return;
    if (e.target.closest('.user-item-whisper')) {
      seams.whisperTo(code, { id: m.id, username: shownMemberName(m) });
    } else if (e.target.closest('.user-item-gift')) {
      openGiftWindow({ kind: 'camera', userId: m.id, name: shownMemberName(m), code });
    } else if (e.shiftKey) {
      toggleCameraRestriction(code, id);
    } else if (e.target.closest('.user-item-camera') && !isOwnId(id)) {
      openStream({ kind: 'cam', code, userId: m.id, name: shownMemberName(m) });
    } else if (e.target.closest('.user-item-name')) {
      selectMemberRow(row);
    }
  });
  list.addEventListener('dblclick', (e) => {
    const { row, id, m } = target(e);
    if (!row || !m || isOwnId(id) || e.target.closest('button')) return;
    openProfile({ userId: m.id, name: shownMemberName(m), color: userColour(m), crown: m.crownSubTier || '' });
  });
  list.addEventListener('contextmenu', (e) => {
    const { m } = target(e);
    if (!m) return;
    e.preventDefault();
    seams.openUserMenu(e, m.id, code);
  });
}

export function dropMemberList(code) {
  clearTimeout(caches.get(code)?.timer);
  caches.delete(code);
  memberLists.delete(code);
}
