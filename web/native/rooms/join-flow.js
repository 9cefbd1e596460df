// openRoom: the one way to open or raise a room. In the room's own pop-out, or in a window without
// the window factory, the room joins here (membership, the online check or the room limit, then
// the loads); anywhere else it opens in its pop-out.
import { seams } from '../core/seams.js';
import { isConnected, request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { isRecord } from '../util/records.js';
import { openRoom as openRoomPopout } from '../windows/openers.js';
import { popoutLabel } from '../windows/popout-options.js';
import { hasWindowFactory, quiet, windowByLabel } from '../windows/window-factory.js';
import { addAnnouncementCard, messageList } from './message-list.js';
import { showRoomLimitNotice } from './room-notices.js';
import { channelOf, isOwnRoomPopout, rooms, roomState } from './room-registry.js';
import { bringRoomToFront, closeOwnRoomPopout, closeRoom, showRoomWindow } from './room-window.js';
import { sleep } from '../util/dom.js';

const WAIT_MS = 8000;
const REOPEN_DELAY_MS = 80;
const OTHER_WINDOW_GONE_MS = 2000;
const POLL_MS = 50;

// Rooms joining or checking here: a second open joins the same wait.
const pending = new Map();  // code -> Promise<boolean>

const isPrivate = (ch) => !!ch.is_private || ch.code_visibility === 'private' || ch.code_visibility === 'invite_only';

// The removals from a room that show a notice of their own, for this user (none named means this user).
const REMOVALS = ['room:user_banned', 'room:user_kicked', 'room:invisible-blocked'];
// A payload about the signed-in user: one without a user, or with this user's id.
export const forMe = (p) => p.userId === undefined || p.userId === null || String(p.userId) === String(clientState.me?.id);

// The first of `events` whose payload names the room (by `key`) ends the wait, and so does a removal
// from the room; null after 8 s.
function answerFor(socket, events, code, key, send) {
  return new Promise((resolve) => {
    let timer = null;
    const handlers = events.map((event) => [event, (payload) => {
      if (isRecord(payload) && payload[key] === code) finish({ event, payload });
    }]).concat(REMOVALS.map((event) => [event, (payload) => {
      if (isRecord(payload) && payload.channelCode === code && forMe(payload)) finish({ event, payload, removed: true });
    }]));
    const finish = (answer) => {
      clearTimeout(timer);
      for (const [event, fn] of handlers) socket.off(event, fn);
      resolve(answer);
    };
    for (const [event, fn] of handlers) socket.on(event, fn);
    timer = setTimeout(() => finish(null), WAIT_MS);
    send();
  });
}

function loadRoom(code, ch, socket) {
  const st = roomState(code);
  st.pendingHistory = true;
  st.openAt = Date.now();
  // A window kept from an earlier visit starts empty too: its history is asked for afresh.
  messageList(code)?.replaceChildren();
  showRoomWindow(ch, []);
  socket.emit('get-messages', { code });
  request('get-active-announcements', {}).then((ack) => {
    if (ack.success && Array.isArray(ack.announcements)) for (const a of ack.announcements) addAnnouncementCard(code, a);
  });
  socket.emit('request-online-users', { code });
  socket.emit('request-voice-users', { code });
  if (ch.voice_enabled !== 0 && ch.voice_enabled !== '0') seams.joinRoomVoice(code, { silent: true });
}

async function gone(label) {
  for (const end = Date.now() + OTHER_WINDOW_GONE_MS; Date.now() < end;) {
    if (!(await windowByLabel(label))) return;
    await sleep(POLL_MS);
  }
}

// The other room closes where it is open, so that the server hears it from that window and no
// window of it stays behind.
async function closeOtherRoom(other) {
  if (!other) return;
  if (rooms.windows.has(other) || isOwnRoomPopout(other)) {
    closeRoom(other);
    return;
  }
  const label = popoutLabel('room', other);
  const win = hasWindowFactory() ? await windowByLabel(label) : null;
  if (win) {
    await quiet(() => win.close());
    await gone(label);
  } else if (isConnected()) {
    clientState.socket.emit('leave-room-modal', { code: other });
  }
}

function showLimit(code, payload) {
  showRoomLimitNotice(payload, {
    onDismiss: () => closeOwnRoomPopout(code),
    onCloseAndOpen: async (other) => {
      await closeOtherRoom(other);
      setTimeout(() => openRoomHere(code), REOPEN_DELAY_MS);
    },
  });
}

async function joinAndLoad(code) {
  let ch = channelOf(code);
  if (!ch) {
    closeOwnRoomPopout(code);
    return false;
  }
  const me = clientState.me;
  if (me?.status === 'invisible' && !me.isAdmin) {
    seams.invisibleModeNotice(code);
    return false;
  }
  if (isPrivate(ch) && !ch.is_member) {
    closeOwnRoomPopout(code);
    return false;
  }
  if (rooms.states.get(code)?.visible) {
    bringRoomToFront(code);
    return true;
  }
  const socket = clientState.socket;
  if (!socket?.connected) {
    closeOwnRoomPopout(code);
    return false;
  }
  if (!ch.is_member) {
    const joined = await answerFor(socket, ['channel-joined'], code, 'code', () => socket.emit('join-channel', { code }));
    // A removal's notice closes the pop-out itself, when the user has read it.
    if (joined?.removed) return false;
    if (!joined) {
      closeOwnRoomPopout(code);
      return false;
    }
    ch = channelOf(code) || ch;
    ch.is_member = 1;
  }
  const answer = await answerFor(socket, ['room-modal-online-users', 'room-join-limit-reached'], code, 'channelCode',
    () => socket.emit('request-online-users', { code }));
  if (answer?.removed) return false;
  if (!answer) {
    closeOwnRoomPopout(code);
    return false;
  }
  if (answer.event === 'room-join-limit-reached') {
    showLimit(code, answer.payload);
    return false;
  }
  loadRoom(code, channelOf(code) || ch, socket);
  return true;
}

export function openRoomHere(code) {
  if (pending.has(code)) return pending.get(code);
  const run = joinAndLoad(code).finally(() => pending.delete(code));
  pending.set(code, run);
  return run;
}

// Resolves true when the room is open here, or its pop-out is.
export async function openRoom(code) {
  if (typeof code !== 'string' || !code) return false;
  if (isOwnRoomPopout(code) || !hasWindowFactory()) return openRoomHere(code);
  return !!(await openRoomPopout(code));
}
