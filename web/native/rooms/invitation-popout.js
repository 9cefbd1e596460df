// The room invitation pop-out: who invites to which room, "Join Room" and "Decline". Joining goes
// through the room opener; the window closes once that has answered, or after 8 s at the latest.
import { seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { isConnected, OFFLINE } from '../net/socket.js';
import { queryParam } from '../host/window-kind.js';
import { channelById, channelOf } from '../state/channels.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { byId, show } from '../util/dom.js';
import { quiet } from '../windows/window-factory.js';

const DECLINE_CLOSE_MS = 150;
const LOOKUP_DELAY_MS = 80;
export const OPENING_LIMIT_MS = 8000;

const text = (v) => (typeof v === 'string' ? v : '');

// The page's query as the invitation: { mode, inviter, room, invitationId (number or null), channelId, code }.
export function invitationOfQuery(get = queryParam) {
  const id = text(get('invitationId'));
  return {
    mode: get('mode') === 'invite' ? 'invite' : 'ping',
    inviter: text(get('inviterUsername')) || 'Someone',
    room: text(get('channelName')) || 'a room',
    invitationId: /^\d+$/.test(id) ? Number(id) : null,
    channelId: text(get('channelId')),
    code: text(get('code')),
  };
}

// One handler for the next channel list; each call replaces the one before.
let nextList = null;
function onNextChannelList(fn) {
  nextList = fn;
}

function closeWindow(state) {
  if (state.closed) return;
  state.closed = true;
  clearTimeout(state.limit);
  quiet(() => currentWindow()?.close());
}

async function openAndClose(state, code) {
  if (code) {
    try { await seams.openRoom(code); } catch (e) { console.error(e); }
  }
  closeWindow(state);
}

// Looks the room up in the next channel list, 80 ms after it arrives.
function afterNextList(state, find) {
  onNextChannelList(() => {
    setTimeout(() => openAndClose(state, find()?.code || null), LOOKUP_DELAY_MS);
  });
}

export function drawInvitation(inv) {
  const avatar = byId('room-invite-popout-avatar');
  if (avatar) avatar.textContent = ([...inv.inviter.trim()][0] || 'S').toUpperCase();
  const line = byId('room-invite-popout-text');
  if (line) line.replaceChildren(el('span', 'room-invite-inviter', inv.inviter),
    inv.mode === 'invite' ? ' invited you to join their private room' : ' wants you to join their room');
  const room = byId('room-invite-popout-room-name');
  if (room) room.textContent = `#${inv.room}`;
  const accept = byId('room-invite-popout-accept');
  if (accept) accept.textContent = 'Join Room';
}

export function wireInvitation(inv) {
  const state = { closed: false, limit: null, joining: false, declined: false };
  const accept = byId('room-invite-popout-accept');
  const decline = byId('room-invite-popout-decline');
  const closeBtn = byId('room-invite-popout-close');
  let note = null;
  const say = (message) => {
    if (!note) {
      note = el('div', 'room-invite-note');
      note.setAttribute('role', 'status');
      byId('room-invite-popout-room-card')?.after(note);
    }
    note.textContent = message;
  };
  closeBtn?.addEventListener('click', () => closeWindow(state));
  decline?.addEventListener('click', () => {
    if (state.declined || state.joining) return;
    state.declined = true;
    if (inv.mode === 'invite' && isConnected() && inv.invitationId !== null) {
      clientState.socket.emit('respond-room-invitation', { invitationId: inv.invitationId, accept: false });
    }
    setTimeout(() => closeWindow(state), DECLINE_CLOSE_MS);
  });
  accept?.addEventListener('click', () => {
    if (state.joining || state.declined) return;
    // Offline the click is not spent: the user can try again once connected.
    if (!isConnected()) {
      say(OFFLINE.error);
      return;
    }
    state.joining = true;
    for (const b of [accept, decline]) if (b) b.disabled = true;
    accept.classList.add('is-loading');
    accept.textContent = 'Opening…';
    note?.remove();
    state.limit = setTimeout(() => closeWindow(state), OPENING_LIMIT_MS);
    const socket = clientState.socket;
    if (inv.mode === 'invite') {
      if (inv.invitationId !== null) socket.emit('respond-room-invitation', { invitationId: inv.invitationId, accept: true });
      afterNextList(state, () => channelById(inv.channelId));
      return;
    }
    if (channelOf(inv.code)?.is_member) {
      openAndClose(state, inv.code);
      return;
    }
    afterNextList(state, () => channelOf(inv.code));
    socket.emit('join-channel', { code: inv.code });
    socket.emit('get-channels');
  });
  return state;
}

// The pop-out starts its view on its first channel list.
export function startInvitationPopout() {
  let started = false;
  onServerEvent('channels-list', () => {
    const fn = nextList;
    nextList = null;
    if (fn) fn();
    if (started) return;
    started = true;
    const inv = invitationOfQuery();
    quiet(() => currentWindow()?.setTitle('Room Invitation'));
    drawInvitation(inv);
    wireInvitation(inv);
    show(byId('room-invite-popout-view'));
  });
}
