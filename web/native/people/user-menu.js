// UserContextMenu: the action menu on a user, drawn at the pointer above every room window, with
// submenus that open where they fit; entries close it before they act.
import { provide, seams } from '../core/seams.js';
import { bringRoomToFront, channelOf, hasRoomStore, roomStore } from '../rooms/index.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { openPopup } from '../ui/popup.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { shownName } from '../identity/identity.js';
import { blockedState, findFriend, friendshipState, ignoredState } from '../identity/presence.js';
import { openBalanceEditor } from './moderation-coins.js';
import { openReportDialog } from './report-dialog.js';
import { runAction } from './user-menu-actions.js';
import { menuEntries, ownPrivateRooms } from './user-menu-entries.js';

const MENU_ID = 'user-context-menu';
const SUB_MIN_WIDTH = 180;
const SUB_DEFAULT_HEIGHT = 240;
const SUB_MAX_HEIGHT = 280;

// The room as the entries read it: the channel record with the room's switches and role lists, which
// come with the room's history rather than with the channel list.
function roomFacts(code) {
  const channel = channelOf(code);
  if (!hasRoomStore(code)) return channel;
  const s = roomStore(code);
  return { ...(channel || {}), ...s.settings, enforcers: [...s.enforcers], seniorEnforcers: [...s.seniorEnforcers] };
}

// Everything the entries depend on, gathered from the client state and the room features.
export function menuFacts(userId, code) {
  const me = clientState.me;
  const member = code ? seams.roomMember(code, userId) : null;
  const name = nickname(userId, shownName(member || findFriend(userId), '')) || 'User';
  return {
    me,
    targetId: userId,
    code: code || null,
    room: code ? roomFacts(code) : null,
    member,
    name,
    friendship: friendshipState(userId),
    blocked: blockedState(userId) === 'blocked',
    ignored: ignoredState(userId) === 'ignored',
    settings: clientState.serverSettings || {},
    voice: code ? seams.roomVoiceFacts(code) : null,
    restrictions: code ? seams.roomUserRestrictions(code, userId) : null,
    ownRooms: ownPrivateRooms(clientState.channels, me),
  };
}

const menu = { el: null, popup: null };

export function closeUserMenu() {
  menu.popup?.close();
}

export const userMenuElement = () => menu.el;

function placeSubmenu(trigger, sub) {
  const t = trigger.getBoundingClientRect();
  const width = Math.max(sub.offsetWidth || 0, SUB_MIN_WIDTH);
  const height = Math.min(sub.scrollHeight || SUB_DEFAULT_HEIGHT, SUB_MAX_HEIGHT);
  const left = t.right + width > window.innerWidth;
  const up = t.top + height > window.innerHeight;
  sub.classList.toggle('opens-left', left);
  sub.classList.toggle('opens-up', up);
  sub.style.left = left ? 'auto' : '100%';
  sub.style.right = left ? '100%' : 'auto';
  sub.style.top = up ? 'auto' : '0';
  sub.style.bottom = up ? '0' : 'auto';
}

function entryButton(entry, target) {
  const b = el('button', 'user-ctx-item', entry.label);
  b.type = 'button';
  b.setAttribute('role', 'menuitem');
  if (entry.danger) b.classList.add('danger');
  if (entry.warn) b.classList.add('warn');
  if (entry.title) b.title = entry.title;
  if (entry.disabled) b.disabled = true;
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    if (entry.disabled) return;
    closeUserMenu();
    runAction(entry.action, target, entry.args || {});
  });
  return b;
}

function drawEntries(box, entries, target) {
  for (const entry of entries) {
    if (entry.separator) box.append(el('div', 'user-ctx-sep'));
    else if (entry.header) box.append(el('div', 'user-ctx-header', entry.header));
    else if (entry.submenu) box.append(submenu(entry, target));
    else box.append(entryButton(entry, target));
  }
}

function submenu(entry, target) {
  const wrap = el('div', 'user-ctx-submenu-wrapper');
  const trigger = el('button', 'user-ctx-item user-ctx-submenu-trigger', `${entry.submenu} ▸`);
  trigger.type = 'button';
  trigger.setAttribute('aria-haspopup', 'menu');
  const sub = el('div', 'user-ctx-submenu');
  sub.setAttribute('role', 'menu');
  sub.style.display = 'none';
  drawEntries(sub, entry.entries, target);
  let warmed = false;
  const warm = () => {
    if (!entry.gifts || warmed) return;
    warmed = true;
    Promise.resolve(seams.prepareGiftWindow()).catch(() => {});
  };
  trigger.addEventListener('mouseenter', warm);
  trigger.addEventListener('click', (e) => {
    e.stopPropagation();
    warm();
    const opening = sub.style.display === 'none';
    for (const other of menu.el.querySelectorAll('.user-ctx-submenu')) other.style.display = 'none';
    if (!opening) return;
    sub.style.display = '';
    placeSubmenu(trigger, sub);
  });
  wrap.append(trigger, sub);
  return wrap;
}

// event: the pointer event (clientX, clientY); code: the room the user was picked in, if any.
export function openUserMenu(event, userId, code) {
  closeUserMenu();
  if (!clientState.me || userId === undefined || userId === null || userId === '') return null;
  if (code) bringRoomToFront(code);
  const facts = menuFacts(userId, code);
  const entries = menuEntries(facts);
  const target = { userId, name: facts.name, code: code || null, member: facts.member };
  const box = el('div', 'user-context-menu');
  box.id = MENU_ID;
  box.setAttribute('role', 'menu');
  drawEntries(box, entries, target);
  const watchesMic = entries.some((e) => e.watchesMic);
  const micLost = () => closeUserMenu();
  if (watchesMic) window.addEventListener('voice-mic-owner-changed', micLost);
  menu.el = box;
  // Placed once its size is known; a click or a right click outside counts once it is shown.
  menu.popup = openPopup(box, {
    x: Number(event?.clientX) || 0, y: Number(event?.clientY) || 0, nextFrame: true, zIndex: aboveRoomWindows(500),
    closeOn: ['click', 'contextmenu'], armAfterMs: 0,
    onClose: () => {
      if (watchesMic) window.removeEventListener('voice-mic-owner-changed', micLost);
      if (menu.el === box) Object.assign(menu, { el: null, popup: null });
    },
  });
  return box;
}

export function startUserMenu() {
  provide({
    openUserMenu,
    openReportDialog,
    openBalanceEditor,
    reportUser: (target) => openReportDialog('user', target || {}),
  });
}
