// The camera and screen controls of room windows: the camera and screen toggles with their messages,
// changing the shared screen or area, the buttons' states, the camera count, and opening camera
// windows (with the low-end limit); the streams of the voice mesh reach the relay and own windows.
import { provide, seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { roomPart } from '../rooms/index.js';
import { machine } from '../host/machine.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { userColour } from '../util/colour.js';
import { safe } from '../util/safe.js';
import { openStream } from '../windows/openers.js';
import { allWindows } from '../windows/window-factory.js';
import { displayName, drawCountChip, media, setCamUser, userIdOf, voiceRoster } from '../voice/index.js';
import { camRelaySource, endRoomRelays, startCamRelay } from './cam-relay.js';
import { closeScreenPicker, refreshLiveScreens, viewScreenPressed } from './live-screens.js';
import { dropViewers, engineOf, publishViewers, selfId, startRoomViewers } from './room-viewers.js';

export const LOW_END_CAM_LIMIT = 2;
const starting = new Set();  // rooms whose camera is starting

export function cameraErrorText(error, platform = machine.platform) {
  const name = error?.name;
  if (name === 'NotAllowedError') {
    return platform === 'macos'
      ? 'Camera access is blocked. Allow Quelvane in System Settings ▸ Privacy & Security ▸ Camera.'
      : 'Camera access is blocked. Allow camera access for apps in Windows Settings ▸ Privacy & security ▸ Camera.';
  }
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return 'No camera was found on this computer.';
  if (name === 'NotReadableError') return 'Your camera is busy. Close other apps using it, then try again.';
  return 'Couldn’t start your camera.';
}

export async function toggleCamera(code) {
  const e = engineOf(code);
  if (!e) {
    notice('Wait for voice to connect first.', 'info');
    return;
  }
  if (starting.has(code)) return;
  if (e.isWebcamActive) {
    e.stopWebcam();
    setCamUser(code, e.localUserId, false);
    refreshRoomVideo(code);
    safe(seams.renderRoomVoice, code);
    return;
  }
  if (!media().hasCamera?.()) {
    notice('This device can’t use a camera here.', 'error');
    return;
  }
  starting.add(code);
  refreshButtons(code);
  let ok = false;
  try {
    ok = await e.startWebcam();
  } finally {
    starting.delete(code);
  }
  if (ok) setCamUser(code, e.localUserId, true);
  else if (engineOf(code) === e) notice(cameraErrorText(e.lastCamError), 'error');
  refreshRoomVideo(code);
  safe(seams.renderRoomVoice, code);
}

async function toggleScreen(code) {
  const e = engineOf(code);
  if (!e) return;
  if (e.isScreenSharing) e.stopScreenShare();
  else await e.shareScreen();
  refreshButtons(code);
}

const cancelled = (err) => err?.name === 'NotAllowedError' || err?.name === 'AbortError';

async function focusRoom() {
  try { await currentWindow()?.setFocus?.(); } catch { /* focus is a wish */ }
}

export async function changeScreen(code, { area = false, fromPopout = false } = {}) {
  const e = engineOf(code);
  if (!e?.isScreenSharing) return;
  if (fromPopout) await focusRoom();
  try {
    if (area) await e.changeScreenArea();
    else await e.changeScreenSource();
  } catch (err) {
    if (cancelled(err)) return;
    if (area) {
      console.warn('[RoomVoice] Change screen area failed:', err);
      notice('Could not change the shared area', 'error');
    } else if (fromPopout && (err?.name === 'InvalidAccessError' || err?.name === 'InvalidStateError')) {
      notice('Use Tools ▸ Change Source in the room window to pick a new screen', 'info');
    } else {
      console.warn('[RoomVoice] Change screen source failed:', err);
      notice('Could not change the shared screen', 'error');
    }
  } finally {
    refreshButtons(code);
  }
}

function labelOf(button, cls) {
  let label = button.querySelector(`.${cls}`);
  if (!label) {
    label = document.createElement('span');
    label.className = cls;
    button.append(' ', label);
  }
  return label;
}

const setText = (el, text) => { if (el && el.textContent !== text) el.textContent = text; };

export function refreshButtons(code) {
  const e = engineOf(code);
  const camOn = !!e?.isWebcamActive;
  const isStarting = starting.has(code);
  const sharing = !!e?.isScreenSharing;
  const cam = roomPart(code, 'tb-cam');
  if (cam) {
    cam.classList.toggle('sharing', camOn);
    cam.classList.toggle('is-starting', isStarting);
    setText(labelOf(cam, 'room-toolbar-label'), isStarting ? 'Starting…' : camOn ? 'Stop Camera' : 'Camera');
    cam.title = isStarting ? 'Starting your camera…' : camOn ? 'Turn your camera off' : 'Turn your camera on';
  }
  roomPart(code, 'tb-screen')?.classList.toggle('sharing', sharing);
  const bar = document.getElementById(`room-float-menubar-${code}`);
  if (bar) {
    const item = (action) => bar.querySelector(`[data-action="${action}"]`);
    setText(item('toggle-camera'), camOn ? '📷 Stop Camera' : '📷 Camera');
    setText(item('toggle-screen'), sharing ? '🖥️ Stop Sharing' : '🖥️ Share Screen');
    for (const action of ['change-screen-source', 'change-screen-area']) {
      const el = item(action);
      if (el) el.style.display = sharing ? '' : 'none';
    }
  }
  publishViewers(code);
}

export function refreshCameraCount(code) {
  const chip = roomPart(code, 'camera-count');
  if (!chip) return;
  const self = selfId();
  const others = [...(voiceRoster(code)?.camUsers || [])].filter((id) => id !== self).length;
  drawCountChip(chip, ['camera_dark', '📷'], others + (engineOf(code)?.isWebcamActive ? 1 : 0));
}

export function refreshRoomVideo(code) {
  refreshButtons(code);
  refreshLiveScreens(code);
  refreshCameraCount(code);
}

const lowEnd = () => local.get('zomel_low_end_active') === 'true';

// Opens the camera window of a member (kind "cam"); in low-end mode at most two of other users' at once.
export async function openMemberCamera(code, userId, name = '') {
  const id = userIdOf(userId);
  if (!code || id === null) return null;
  const self = selfId();
  const member = (voiceRoster(code)?.users || []).find((u) => u.id === id);
  const shown = name || (member ? displayName(member) : '') || 'Someone';
  if (lowEnd() && id !== self) {
    let open = null;
    try { open = await allWindows(); } catch { open = null; }
    if (Array.isArray(open)) {
      const label = `cam-${code}-${id}`;
      const count = open.map((w) => String(w?.label || '')).filter((l) => l.startsWith('cam-') && l !== label &&
        !(self !== null && l.endsWith(`-${self}`))).length;
      if (count >= LOW_END_CAM_LIMIT) {
        notice(`Low-end PC mode: close a camera window to open another (max ${LOW_END_CAM_LIMIT}).`, 'info');
        return null;
      }
    }
  }
  return openStream({ kind: 'cam', code, userId: id, title: `${shown}'s Camera`, name: shown,
    color: member ? userColour(member) : '' });
}

// Streams of the voice mesh: other users' cameras feed the relay; the user's own open their windows.
function roomStream(code, kind, userId, stream) {
  const self = selfId();
  if (kind === 'cam' && userId !== self) camRelaySource(code, userId, stream);
  if (userId === self && stream) {
    openStream({ kind, code, userId: self, title: kind === 'cam' ? 'My Camera' : 'My Screen' });
  }
  if (kind === 'screen') refreshLiveScreens(code);
}

function videoAction(code, action, { fromPopout = false } = {}) {
  if (action === 'toggle-camera') return toggleCamera(code);
  if (action === 'toggle-screen') return toggleScreen(code);
  if (action === 'view-screen') return viewScreenPressed(code);
  if (action === 'change-screen-source') return changeScreen(code, { fromPopout });
  if (action === 'change-screen-area') return changeScreen(code, { area: true, fromPopout });
  return undefined;
}

function streamLive(kind, code, userId) {
  const e = engineOf(code);
  const id = userIdOf(userId);
  if (!e || id === null) return null;
  if (kind === 'screen') return e.screenSharers.has(id) || (id === e.localUserId && e.isScreenSharing);
  return e.webcamUsers.has(id) || (voiceRoster(code)?.camUsers.has(id) ?? false) || (id === e.localUserId && e.isWebcamActive);
}

export function startRoomVideo() {
  startCamRelay();
  startRoomViewers();
  provide({
    roomStream,
    roomVideoAction: videoAction,
    refreshRoomVideo,
    refreshScreenMenu: (code) => refreshButtons(code),
    roomVideoLeft: (code) => {
      endRoomRelays(code);
      closeScreenPicker(code);
      dropViewers(code);
      refreshRoomVideo(code);
    },
    openMemberCamera,
    streamLive: (kind, code, userId) => streamLive(kind === 'camera' ? 'cam' : kind, code, userId),
  });
}
