// The voice panel of the room windows: the registry of engines by room, joining, leaving and
// refreshing voice, rendering the voice area, the level meters, and what the connection asks of voice.
import { seams } from '../core/seams.js';
import { listen } from '../host/framework.js';
import { isConnected } from '../net/socket.js';
import { channelOf, isRoomVisible, roomPart, RoomSocket, visibleRoomCodes } from '../rooms/index.js';
import { clientState } from '../state/client-state.js';
import { safe } from '../util/safe.js';
import { drawCountChip } from './count-chip.js';
import { engines } from './engines.js';
import { meterLoopRunning, paintLevel, RECOVERY_TICKS, stageLevel, startMeterLoop, stopMeterLoop } from './meters.js';
import { RoomVoice } from './room-voice.js';
import { userIdOf } from './signalling.js';
import { renderVoiceList, voiceListMarkup } from './stage.js';
import { paintVoiceButtons, voiceButtonStates } from './voice-buttons.js';
import { mediaPermission } from './media-permission.js';
import { serverSpeaking, voiceRoster } from './voice-roster.js';
import { roomVolume, showVolume } from './volume.js';
import { sleep } from '../util/dom.js';

const REFRESH_GAP_MS = 300;
const LEVEL_POLL_MS = 300;
const LEVEL_POLL_TRIES = 50;

const joining = new Map();          // code -> { cancelled }
const heldBack = new Set();         // rooms whose join failed: only the join button tries again
const refreshing = new Set();

export const selfId = () => userIdOf(clientState.me?.id);
export const currentEngine = (code) => (engines.get(code)?.inVoice ? engines.get(code) : null);
export const isJoining = (code) => joining.has(code);
const off = (v) => v === 0 || v === '0';

function voiceEnabled(code) {
  if (off(channelOf(code)?.voice_enabled)) return false;
  return !off(safe(seams.roomSettings, code)?.voice_enabled);
}

function talkingIds(code, engine) {
  const ids = new Set(serverSpeaking(code));
  for (const id of engine?.talking || []) ids.add(id);
  return ids;
}

// Redraws a room's voice area: section, stage, buttons, volume, hand count and meter.
export function renderVoice(code) {
  const partOf = (p) => roomPart(code, p);
  if (!partOf('voice-users') && !partOf('sb-lock')) return;
  const enabled = voiceEnabled(code);
  const section = partOf('voice-section');
  if (section) section.style.display = enabled ? '' : 'none';
  const engine = currentEngine(code);
  const roster = voiceRoster(code);
  const ownerHere = engine && roster && roster.micOwnerId !== null && engine.getMicOwnerId() === roster.micOwnerId;
  renderVoiceList(partOf('voice-users'), code, voiceListMarkup(roster, {
    selfId: selfId(), camUsers: roster?.camUsers || new Set(), talking: talkingIds(code, engine),
    guestIds: ownerHere ? engine.getCoMicIds() : [],
  }));
  const snatchOff = off(safe(seams.roomSettings, code)?.snatch_enabled);
  paintVoiceButtons(partOf, voiceButtonStates(engine, { snatchOff }));
  const join = partOf('voice-join');
  if (join) join.style.display = engine || joining.has(code) || !enabled ? 'none' : '';
  showVolume(partOf, code);
  if (engine && Math.abs(engine.masterVolume - roomVolume(code) / 100) > 0.001) engine.setMasterVolume(roomVolume(code) / 100);
  drawCountChip(partOf('hand-count'), ['raise_hand', '✋'], roster?.queue.length || 0);
  const meter = partOf('sb-mic-level');
  if (meter) meter.style.display = engine && engine.getMicOwnerId() !== null ? '' : 'none';
  safe(seams.refreshRoomVideo, code);
}

const renderIfVisible = (code) => { if (isRoomVisible(code)) renderVoice(code); };

function pollOwnerLevel(code, engine) {
  let tries = 0;
  clearInterval(engine.levelPoll);
  engine.levelPoll = setInterval(() => {
    const owner = engine.getMicOwnerId();
    tries += 1;
    if (!engine.inVoice || owner === null) {
      clearInterval(engine.levelPoll);
      return;
    }
    if (engine.getUserAudioLevel(owner) > 0 || tries >= LEVEL_POLL_TRIES) {
      clearInterval(engine.levelPoll);
      paintLevel((p) => roomPart(code, p), code, stageLevel(engine));
    }
  }, LEVEL_POLL_MS);
}

function meterTick(paintWhenIdle) {
  const live = [...engines].filter(([, e]) => e.inVoice);
  if (!live.length) {
    stopMeterLoop();
    return;
  }
  if (!live.some(([, e]) => e.getMicOwnerId() !== null) && !paintWhenIdle) return;
  const pageShown = typeof document === 'undefined' || document.visibilityState !== 'hidden';
  for (const [code, e] of live) {
    const owner = e.getMicOwnerId();
    if (owner !== null && owner !== e.localUserId) {
      const silent = !e.analysers.has(owner) || e.getUserAudioLevel(owner) === 0;
      e.recoveryTicks = silent ? (e.recoveryTicks || 0) + 1 : 0;
      if (e.recoveryTicks >= RECOVERY_TICKS) {
        e.recoveryTicks = 0;
        pollOwnerLevel(code, e);
      }
    }
    if (!pageShown || !isRoomVisible(code)) continue;
    const muted = new Set((voiceRoster(code)?.users || []).filter((u) => u.isMuted).map((u) => u.id));
    paintLevel((p) => roomPart(code, p), code, stageLevel(e, muted));
  }
}

const ensureMeters = () => { if (!meterLoopRunning()) startMeterLoop(meterTick); };

function wireCallbacks(code, e) {
  e.talking = new Set();
  e.recoveryTicks = 0;
  e.onCoMicChange = () => {
    renderIfVisible(code);
    safe(seams.renderMemberList, code);
  };
  e.onMicOwnerChanged = (owner) => {
    renderIfVisible(code);
    ensureMeters();
    e.recoveryTicks = 0;
    if (owner !== null && owner !== e.localUserId && e.getUserAudioLevel(owner) === 0) pollOwnerLevel(code, e);
  };
  e.onTalkingChange = (who, on) => {
    const id = who === 'self' ? e.localUserId : who;
    if (on) e.talking.add(id);
    else e.talking.delete(id);
    renderIfVisible(code);
  };
  e.onHandChange = () => renderIfVisible(code);
  const stream = (kind) => (userId, s) => {
    if (engines.get(code) === e || userId === e.localUserId) safe(seams.roomStream, code, kind, userId, s);
    if (kind === 'screen' && userId === e.localUserId && !s) safe(seams.refreshRoomVideo, code);
  };
  e.onWebcamStream = stream('cam');
  e.onScreenStream = stream('screen');
  e.onScreenSharersChange = () => safe(seams.refreshRoomVideo, code);
}

// The stream pop-outs ask the room to stop or change the user's own camera and screen.
async function listenToPopouts(code, e) {
  const mine = (p) => p && p.code === code && userIdOf(p.targetUserId) === e.localUserId;
  const closed = await listen('stream-popout-closed', (ev) => {
    const p = ev?.payload;
    if (!mine(p)) return;
    if (p.kind === 'cam' && e.isWebcamActive) safe(seams.roomVideoAction, code, 'toggle-camera', { fromPopout: true });
    if (p.kind === 'screen' && e.isScreenSharing) safe(seams.roomVideoAction, code, 'toggle-screen', { fromPopout: true });
  });
  const source = await listen('stream-popout-change-source', (ev) => {
    const p = ev?.payload;
    if (!mine(p)) return;
    safe(seams.roomVideoAction, code, p.area === true ? 'change-screen-area' : 'change-screen-source', { fromPopout: true });
  });
  e.popoutUnlisten = () => { closed(); source(); };
  if (e.unlistenWanted) e.popoutUnlisten();
}

function forget(e) {
  clearInterval(e.levelPoll);
  e.unlistenWanted = true;
  e.popoutUnlisten?.();
  e.dispose();
  e.socket.cleanup();
}

// Joins a room's voice; resolves with the engine, or null when it could not (or was not wanted).
export async function joinVoice(code, { silent = false } = {}) {
  if (currentEngine(code) || joining.has(code) || !isConnected()) return null;
  const ticket = { cancelled: false };
  joining.set(code, ticket);
  heldBack.delete(code);
  mediaPermission();
  const old = engines.get(code);
  if (old) {
    engines.delete(code);
    forget(old);
  }
  const e = new RoomVoice(new RoomSocket(clientState.socket, code));
  e.localUserId = selfId();
  e.silentJoin = silent;
  wireCallbacks(code, e);
  listenToPopouts(code, e);
  renderIfVisible(code);
  let ok = false;
  try {
    ok = await e.join(code);
  } catch (err) {
    console.warn('[RoomVoice] join failed:', err?.message || err);
  }
  joining.delete(code);
  if (!ok || ticket.cancelled) {
    if (ok) e.leave();
    forget(e);
    if (!ok) heldBack.add(code);
    renderVoice(code);
    return null;
  }
  engines.set(code, e);
  ensureMeters();
  renderVoice(code);
  e.socket.emit('request-voice-users', { code });
  e.socket.emit('request-online-users', { code });
  return e;
}

export function leaveVoice(code, { keepHand = false, keepCamera = false } = {}) {
  const ticket = joining.get(code);
  if (ticket) ticket.cancelled = true;
  const e = engines.get(code);
  if (e) {
    engines.delete(code);
    const camWasOn = !!e.isWebcamActive;
    e.leave({ keepHand, keepCamera });
    if (camWasOn && !keepCamera) voiceRoster(code)?.camUsers.delete(e.localUserId);
    forget(e);
    safe(seams.roomVideoLeft, code);
    safe(seams.clearRoomMusicBar, code);
  }
  renderVoice(code);
  if (![...engines.values()].some((x) => x.inVoice)) stopMeterLoop();
}

// Leaves and, 300 ms later, joins again (raising a hand that was up); null when the room has no voice.
export async function refreshVoice(code, { keepCamera = false } = {}) {
  const e = engines.get(code);
  const hadHand = !!e?.isHandRaised;
  refreshing.add(code);
  try {
    leaveVoice(code, { keepHand: hadHand, keepCamera });
    if (!voiceEnabled(code)) return null;
    await sleep(REFRESH_GAP_MS);
    const next = await joinVoice(code);
    if (next && hadHand && !next.isHandRaised) next.raiseHand();
    return next;
  } finally {
    refreshing.delete(code);
  }
}

export const isRefreshing = (code) => refreshing.has(code);

// 30 s without the server: every room in voice leaves without telling it, ready to join again.
export function dropVoiceSilently() {
  for (const [code, e] of engines) {
    if (!e.inVoice) continue;
    e.leave({ silent: true });
    renderVoice(code);
  }
}

function rebind(code, e) {
  if (e.socket.socket !== clientState.socket && clientState.socket) e.bindSocket(new RoomSocket(clientState.socket, code));
}

// On every connect: engines that stayed in voice resume, engines waiting to reconnect join again.
export async function resumeVoiceEngines({ reconnection = false } = {}) {
  await Promise.all([...engines].map(async ([code, e]) => {
    rebind(code, e);
    if (e.inVoice && reconnection) {
      const ok = await e.resumeVoice();
      if (ok) {
        renderVoice(code);
        e.socket.emit('request-voice-users', { code });
      } else if (e.inVoice && engines.get(code) === e) {
        await refreshVoice(code);
      }
    } else if (e.pendingReconnect) {
      const ok = await e.join(e.lastChannel || code);
      if (engines.get(code) !== e) return;
      if (ok) {
        ensureMeters();
        renderVoice(code);
        e.socket.emit('request-voice-users', { code });
        e.socket.emit('request-online-users', { code });
      } else {
        leaveVoice(code);
      }
    }
  }));
}

// Visible rooms without voice join it, unless their join failed before or voice is off there.
export function silentVoiceRejoin() {
  for (const code of visibleRoomCodes()) {
    if (engines.has(code) || joining.has(code) || heldBack.has(code) || !voiceEnabled(code)) continue;
    joinVoice(code, { silent: true });
  }
}

export function renderAllInVoice() {
  for (const [code, e] of engines) if (e.inVoice) renderVoice(code);
}

export const forgetHeldBack = (code) => heldBack.delete(code);
