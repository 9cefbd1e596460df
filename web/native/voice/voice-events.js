// Room voice in this window: the roster kept from the global socket events, the speaking marks,
// the seams the connection and the room windows call, and the hooks the settings windows use.
import { onHook, provide, seams } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { hasRoomWindow, isRoomVisible } from '../rooms/index.js';
import { notice } from '../state/notice.js';
import { safe } from '../util/safe.js';
import { mediaPermission } from './media-permission.js';
import { forgetMeter } from './meters.js';
import { userIdOf } from './signalling.js';
import { forgetStage } from './stage.js';
import { bindVoiceKeys, wireVoiceControls } from './voice-controls.js';
import { publishVoiceHooks } from './voice-hooks.js';
import {
  currentEngine, dropVoiceSilently, isJoining, isRefreshing, joinVoice, leaveVoice, refreshVoice, renderAllInVoice,
  renderVoice, resumeVoiceEngines, selfId, silentVoiceRejoin,
} from './voice-panel.js';
import {
  applyMicOwner, applyRaisedHands, applyVoiceUsers, dropRoster, markSpeaking, setCamUser, setCamUsers, voiceRoster,
} from './voice-roster.js';
import { forgetSpeaker } from './volume.js';

// Room events concern rooms whose window is in this page.
const roomOf = (p) => (p && typeof p === 'object' && typeof p.channelCode === 'string' && hasRoomWindow(p.channelCode)
  ? p.channelCode : null);

function redraw(code) {
  if (!isRoomVisible(code)) return;
  renderVoice(code);
  safe(seams.renderMemberList, code);
}

// The user lost the mic: no hand up any more, and no snatch armed.
function ownerLost(code, result) {
  if (!result?.lost) return;
  const e = currentEngine(code);
  if (!e) return;
  e.isHandRaised = false;
  e.jumpUsers.delete(e.localUserId);
}

function cameraMarks(code) {
  safe(seams.refreshRoomVideo, code);
  redraw(code);
}

function startRosterEvents() {
  onServerEvent('voice-users-update', (p) => {
    const code = roomOf(p);
    if (!code) return;
    const result = applyVoiceUsers(code, p, selfId());
    ownerLost(code, result);
    if (result.camChanged) safe(seams.refreshRoomVideo, code);
    redraw(code);
  });
  onServerEvent('mic-owner-update', (p) => {
    const code = roomOf(p);
    if (!code) return;
    const result = applyMicOwner(code, p, selfId());
    if (!result) return;
    ownerLost(code, result);
    redraw(code);
  });
  for (const name of ['mic-locked', 'mic-unlocked']) onServerEvent(name, () => renderAllInVoice());
  onServerEvent('raised-hands-update', (p) => {
    const code = roomOf(p);
    if (!code || !isRoomVisible(code) || !applyRaisedHands(code, p)) return;
    redraw(code);
  });
  onServerEvent('active-webcam-users', (p) => {
    const code = roomOf(p);
    if (!code) return;
    setCamUsers(code, p.users);
    cameraMarks(code);
  });
  for (const [name, on] of [['webcam-started', true], ['webcam-stopped', false]]) {
    onServerEvent(name, (p) => {
      const code = roomOf(p);
      if (code && setCamUser(code, p.userId, on)) cameraMarks(code);
    });
  }
  onServerEvent('pod-speaking-update', (p) => {
    const code = roomOf(p);
    const id = userIdOf(p?.userId);
    if (!code || id === null || id === selfId()) return;
    markSpeaking(code, id, !!p.speaking, () => { if (isRoomVisible(code)) renderVoice(code); });
    if (isRoomVisible(code)) renderVoice(code);
  });
  onServerEvent('voice-refresh-requested', (p) => {
    const code = roomOf(p);
    if (!code || !currentEngine(code) || isRefreshing(code) || isJoining(code)) return;
    const by = typeof p.byName === 'string' && p.byName.trim() ? p.byName : 'A room moderator';
    notice(`${by} refreshed your voice`, 'info');
    refreshVoice(code, { keepCamera: true });
  });
  for (const name of ['online-users', 'room-modal-online-users']) {
    onServerEvent(name, (p) => {
      const code = roomOf(p);
      if (code && isRoomVisible(code)) renderVoice(code);
    });
  }
}

// What the user menu reads of a room's voice, as user ids: the roster as the room's events tell it,
// and the co-mic guests, which only this window's engine hears of.
function roomVoiceFacts(code) {
  const roster = voiceRoster(code);
  const e = currentEngine(code);
  if (!roster && !e) return null;
  return {
    micOwner: roster ? roster.micOwnerId : e.getMicOwnerId(),
    coMic: e ? e.getCoMicIds() : [],
    inVoice: (roster?.users || []).map((u) => u.id),
    raisedHands: (roster?.queue || []).map((q) => q.userId),
    cameras: [...(roster?.camUsers || [])],
  };
}

// The engine answers through a callback; out of voice there is nobody to ask.
const coMicCall = (method) => (code, userId) => new Promise((resolve) => {
  const e = currentEngine(code);
  if (e) e[method](userId, resolve);
  else resolve({ ok: false });
});

export function startVoice() {
  startRosterEvents();
  publishVoiceHooks();
  mediaPermission();
  provide({
    joinRoomVoice: (code, options) => joinVoice(code, options),
    leaveRoomVoice: (code) => leaveVoice(code),
    refreshRoomVoice: (code, options) => refreshVoice(code, options),
    roomVoiceEngine: (code) => currentEngine(code),
    renderRoomVoice: (code) => renderVoice(code),
    resumeVoiceEngines,
    dropVoiceSilently,
    silentVoiceRejoin,
    refreshVoiceSection: (code) => renderVoice(code),
    roomVoiceFacts,
    inviteToMic: coMicCall('inviteToMic'),
    removeFromMic: coMicCall('removeFromMic'),
  });
  onHook('roomWired', (code) => {
    bindVoiceKeys();
    wireVoiceControls(code);
  });
  // A closed room keeps no cameras or hands; its roster fills again when it opens.
  onHook('roomClosed', (code) => {
    const roster = voiceRoster(code);
    if (!roster) return;
    roster.camUsers.clear();
    roster.queue = [];
  });
  onHook('roomDisposed', (code) => {
    dropRoster(code);
    forgetStage(code);
    forgetMeter(code);
    forgetSpeaker(code);
  });
}
