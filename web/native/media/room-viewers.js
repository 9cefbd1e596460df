// Who watches the user's own camera and screen in each room: the lists the server reports, published
// to every window as "room-viewers-data", and the answers to "room-viewers-request".
import { seams } from '../core/seams.js';
import { emit, listen } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { popoutKind } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { safe } from '../util/safe.js';
import { windowByLabel } from '../windows/window-factory.js';
import { userIdOf, voiceRoomCodes } from '../voice/index.js';
import { refreshLiveScreens } from './live-screens.js';

const lists = new Map();  // code -> { cam: [], screen: [] }
const published = new Set();  // rooms whose viewers were published: their window closes when nothing is shared
export const selfId = () => userIdOf(clientState.me?.id);
// This window's voice engine of a room, while in its voice.
export const engineOf = (code) => safe(seams.roomVoiceEngine, code) || null;

const text = (v) => (typeof v === 'string' ? v : '');
function viewerRecords(list) {
  return (Array.isArray(list) ? list : []).map((u) => ({ id: userIdOf(u?.id), username: text(u?.username),
    subColor: text(u?.subColor), roleColor: text(u?.roleColor) })).filter((u) => u.id !== null);
}

const listOf = (code) => {
  if (!lists.has(code)) lists.set(code, { cam: [], screen: [] });
  return lists.get(code);
};

export function viewersData(code) {
  const e = engineOf(code);
  const l = listOf(code);
  const sharingCam = !!e?.isWebcamActive;
  const sharingScreen = !!e?.isScreenSharing;
  return { code, cam: sharingCam ? l.cam : [], screen: sharingScreen ? l.screen : [], sharingCam, sharingScreen };
}

export async function publishViewers(code) {
  const data = viewersData(code);
  if (data.sharingCam || data.sharingScreen) {
    published.add(code);
    emit('room-viewers-data', data);
    return;
  }
  if (!published.delete(code)) return;
  try {
    const win = await windowByLabel(`viewers-${code}`);
    if (win) await win.close();
  } catch { /* nothing to close */ }
}

export const dropViewers = (code) => lists.delete(code);

const engineCodes = () => voiceRoomCodes().filter((code) => engineOf(code));

export function startRoomViewers() {
  onServerEvent('webcam-viewers-update', (p) => {
    if (userIdOf(p?.cameraUserId) !== selfId()) return;
    const code = engineCodes().find((c) => engineOf(c)?.isWebcamActive);
    if (!code) return;
    listOf(code).cam = viewerRecords(p.viewers);
    publishViewers(code);
  });
  onServerEvent('stream-viewers-update', (p) => {
    const code = typeof p?.channelCode === 'string' ? p.channelCode : null;
    const e = code ? engineOf(code) : null;
    if (!e) return;
    const streams = Array.isArray(p.streams) ? p.streams : [];
    const self = selfId();
    const mine = streams.find((s) => userIdOf(s?.sharerId) === self);
    listOf(code).screen = viewerRecords(mine?.viewers);
    const listed = new Set(streams.map((s) => userIdOf(s?.sharerId)));
    for (const id of [...e.screenSharers.keys()]) {
      if (id === self || listed.has(id)) continue;
      e.screenSharers.delete(id);
      e.onScreenStream?.(id, null);
    }
    refreshLiveScreens(code);
    publishViewers(code);
  });
  if (popoutKind() === 'viewers') return;
  listen('room-viewers-request', (ev) => {
    const code = ev?.payload?.code;
    if (typeof code === 'string' && engineOf(code)) emit('room-viewers-data', viewersData(code));
  });
}
