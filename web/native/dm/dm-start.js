// Direct messages in this window: the main window's share ("dm-opened",
// "offline-dms", arrivals and buzzes opening the pop-out in the background, the one DM sound), the
// conversation pop-out's start, conversation deletion, and the seams of direct messages.
import { provide, seams } from '../core/seams.js';
import { listen } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { isConnected } from '../net/socket.js';
import { isPopout } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { sameId } from '../util/ids.js';
import { isRecord } from '../util/records.js';
import { openDm } from '../windows/openers.js';
import { dmEncryption, e2e, e2eReady, startE2E, stopE2E } from './dm-e2e.js';
import { dmList, scrollToBottom } from './dm-list.js';
import { channelOf, dms, dmState, isDmCode, isMe, ownDmCode } from './dm-registry.js';
import { startDmPopout } from './dm-popout.js';
import { playDmSound } from './dm-sound.js';
import { START_DM_EVENT, startDm } from './start-dm.js';

const popupsOff = () => clientState.serverSettings.dm_auto_popup === 'false';
const recordOf = (code) => channelOf(code) || { code, dm_target: null };

export async function deleteConversation(code) {
  if (!isConnected()) {
    notice('Not connected to the server.', 'warning');
    return false;
  }
  const ok = await dialog({ title: 'Delete DM', text: 'Delete this conversation? This cannot be undone.', okLabel: 'Delete', danger: true });
  if (ok !== true || !isConnected()) return false;
  clientState.socket.emit('delete-dm', { code });
  return true;
}

export const openConversation = (code, { focus = true } = {}) => openDm(recordOf(code), { focus });

function onDmOpened(p) {
  if (!isRecord(p) || !p.code || isPopout()) return;
  const target = p.dm_target && typeof p.dm_target === 'object' ? p.dm_target.id : undefined;
  if (clientState.pendingDmTarget !== null && clientState.pendingDmTarget !== undefined && sameId(target, clientState.pendingDmTarget)) {
    clientState.pendingDmTarget = null;
    openDm(recordOf(p.code), { focus: true });
    return;
  }
  if (p.silent || popupsOff()) return;
  openDm(recordOf(p.code), { focus: false });
}

function onArrivalInMain(p) {
  if (!isRecord(p) || !isRecord(p.message) || !isDmCode(p.channelCode)) return;
  const m = p.message;
  if (isMe(m.user_id) || (m.system && !m.gift_event)) return;
  playDmSound();
  if (!popupsOff()) {
    openDm(recordOf(p.channelCode), { focus: false });
    return;
  }
  const ch = channelOf(p.channelCode);
  if (ch) ch.unreadCount = (Number(ch.unreadCount) || 0) + 1;
  seams.redrawHome();
}

async function onBuzzInMain(p) {
  if (!isRecord(p) || !p.channelCode || isMe(p.fromUserId)) return;
  playDmSound();
  const name = typeof p.fromUsername === 'string' && p.fromUsername ? p.fromUsername : 'Someone';
  // Opening in the background asks for attention too.
  await openDm(recordOf(p.channelCode), { focus: false, buzz: { fromId: p.fromUserId, fromName: p.fromUsername || '' } });
  notice(`${name} buzzed you!`, 'info');
}

function mainWindowShare() {
  listen(START_DM_EVENT, (e) => { if (isRecord(e?.payload)) startDm(e.payload.targetUserId); });
  onServerEvent('dm-opened', onDmOpened);
  onServerEvent('new-message', onArrivalInMain);
  onServerEvent('dm-buzz', onBuzzInMain);
  onServerEvent('offline-dms', (p) => {
    if (Array.isArray(p?.threads) && p.threads.length) playDmSound();
    seams.redrawHome();
    seams.redrawRoomList();
  });
}

// A line of the call engine's notes in the conversation's own window.
function systemNote(code, text) {
  const list = dmList(code);
  if (!dms.states.get(code)?.visible || !list || typeof text !== 'string' || !text) return false;
  list.querySelector('.dm-float-empty')?.remove();
  list.append(el('div', 'dm-system-note dm-float-system-note dm-call-note', text));
  scrollToBottom(code);
  return true;
}

export function startDms() {
  let popout = null;
  provide({
    startDm,
    startE2E,
    stopE2E,
    dmEncryption,
    e2eInstance: () => (e2eReady() ? e2e.instance : null),
    openDmCodes: () => [...dms.states.entries()].filter(([, s]) => s.dmWinOpenSent).map(([c]) => c),
    visibleDmWindows: () => (popout && dmState(ownDmCode()).visible ? [{ code: ownDmCode(), showNextHistory: popout.showNextHistory }] : []),
    dmWindowElement: (code) => dms.windows.get(code) || null,
    dmSystemNote: systemNote,
  });
  const code = ownDmCode();
  if (code) popout = startDmPopout(code, { deleteConversation });
  else if (!isPopout()) mainWindowShare();
}
