// Rooms in this window: the room pop-out's start and close rules, removal from a room (ban, kick,
// invisible, deleted room), and the operations the connection and other features ask of rooms.
import { provide, seams } from '../core/seams.js';
import { currentWindow, listen } from '../host/framework.js';
import { sendChannelLeaveBeacon } from '../net/channel-leave.js';
import { onServerEvent } from '../net/events/features.js';
import { QUIT_CLEANUP, reportRoomLeft, ROOM_LEAVE_MS } from '../windows/quit-rooms.js';
import { request } from '../net/socket.js';
import { isPopout, queryParam } from '../host/window-kind.js';
import { isRecord } from '../util/records.js';
import { safe } from '../util/safe.js';
import { popoutLabel } from '../windows/popout-options.js';
import { quiet, windowByLabel } from '../windows/window-factory.js';
import { forMe, openRoom, openRoomHere } from './join-flow.js';
import { startMessageEvents } from './message-events.js';
import { roomCompactView } from './room-chrome.js';
import { showRoomAccessNotice } from './room-notices.js';
import {
  channelOf, inRoomPopout, isOwnRoomPopout, isRoomVisible, rooms, roomState, visibleRoomCodes,
} from './room-registry.js';
import {
  closeAllRoomWindows, closeOpenRooms, closeOwnRoomPopout, closeRoom, hideRemovedRoom, popoutClose, roomsTopZ, roomWindowHost,
} from './room-window.js';

// In its own pop-out the view goes at once and the window with the notice. Elsewhere the room
// closes; the window that showed it tells the user, or the main window when no pop-out shows it.
async function removedFrom(code, kind, reason) {
  safe(seams.leaveRoomVoice, code);
  if (isOwnRoomPopout(code)) {
    hideRemovedRoom(code);
    showRoomAccessNotice(kind, { code, reason, onClose: () => closeOwnRoomPopout(code) });
    return;
  }
  const shown = isRoomVisible(code);
  if (shown) closeRoom(code);
  if (shown || (!isPopout() && !(await windowByLabel(popoutLabel('room', code))))) showRoomAccessNotice(kind, { code, reason });
}

const roomCode = (p) => (isRecord(p) && typeof p.channelCode === 'string' && p.channelCode ? p.channelCode : null);

function removalEvent(kind) {
  return (p) => {
    const code = roomCode(p);
    if (code && forMe(p)) return removedFrom(code, kind, p.reason);
    return undefined;
  };
}

function invisibleBlocked(p) {
  const code = roomCode(p);
  if (!code) return undefined;
  if (!p.self) return removedFrom(code, 'invisible', '');
  safe(seams.leaveRoomVoice, code);
  if (closeOwnRoomPopout(code)) return undefined;
  if (isRoomVisible(code)) closeRoom(code);
  if (!isPopout()) showRoomAccessNotice('invisible');
  return undefined;
}

function channelDeleted(p) {
  const code = isRecord(p) ? p.code : p;
  if (typeof code !== 'string' || !code) return;
  if (isRoomVisible(code) || isOwnRoomPopout(code)) closeRoom(code);
  safe(seams.redrawRoomList);
}

// The room pop-out: its first channel list names the window and opens the room; its close request
// becomes the room's close, so that the server hears of it before the window goes.
export function startRoomPopout() {
  const code = queryParam('code');
  if (!code) return;
  let titled = false;
  let opened = false;
  // A room missing from the list leaves the window blank, for the blank-window guard to close.
  onServerEvent('channels-list', () => {
    const ch = channelOf(code);
    if (!titled) {
      titled = true;
      quiet(() => currentWindow()?.setTitle(ch?.name || 'Room'));
    }
    if (!ch || opened) return;
    opened = true;
    openRoomHere(code);
  });
  quiet(() => currentWindow()?.onCloseRequested((e) => {
    if (popoutClose.letThrough) return;
    e.preventDefault();
    closeRoom(code);
  }));
  // One leave per window: a pop-out already closing has sent its own.
  listen(QUIT_CLEANUP, async () => {
    if (popoutClose.started) return;
    popoutClose.started = true;
    popoutClose.letThrough = true;
    safe(seams.leaveRoomVoice, code);
    sendChannelLeaveBeacon();
    await request('leave-room-modal', { code }, ROOM_LEAVE_MS);
    await reportRoomLeft();
  });
}

// The connection's resync asks these rooms again: a room with a newest message catches up, the
// others reload their history.
function visibleRoomWindows() {
  return visibleRoomCodes().map((code) => {
    const st = roomState(code);
    if (st.newestMsgId) st.pendingCatchup = true;
    else st.pendingHistory = true;
    return { code, newestMessageId: st.newestMsgId };
  });
}

export function startRooms() {
  provide({
    openRoom,
    visibleRoomWindows,
    openRoomCodes: () => [...rooms.windows.keys()],
    roomsTopZ,
    roomWindowHost,
    closeRoomAndDmWindows: closeAllRoomWindows,
    closeRoomWindows: closeOpenRooms,
    roomCompactView,
    invisibleModeNotice: (code) => {
      const room = typeof code === 'string' ? code : '';
      showRoomAccessNotice('invisible', { code: room, onClose: () => closeOwnRoomPopout(room) });
    },
  });
  onServerEvent('room:user_banned', removalEvent('ban'));
  onServerEvent('room:user_kicked', removalEvent('kick'));
  onServerEvent('room:invisible-blocked', invisibleBlocked);
  onServerEvent('channel-deleted', channelDeleted);
  startMessageEvents();
  if (inRoomPopout()) startRoomPopout();
}
