// The room microphone: mic state and gate, ownership with its rollback, the server's ownership
// events, mute, and the mic events of the room's socket view.
import { emitAck } from '../net/ack.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { clearCoMic, closeCoMicCard, coMicChanged, registerCoMicEvents } from './co-mic.js';
import { registerHandEvents } from './hands.js';
import { acquireMic, captureOnDemand, refreshMic, syncCapture } from './mic-capture.js';
import { isDeadTrack } from './media.js';
import { ensureMicSender, ensureMicSenders, rawTrack, switchMicSenders } from './mic-senders.js';
import { startTalkDetection, stopTalkDetection } from './mic-talk.js';
import { userIdOf } from './signalling.js';

const RENEGOTIATE_WAIT_MS = 600;

export function initMic(v) {
  Object.assign(v, {
    rawStream: null, micGate: null, micSource: null, processedStream: null, soundCardChain: null, micBuilt: false,
    micOpen: false, isMuted: false, isMicActive: false, micConfirmed: false, micOwnerId: null,
    raisedHandQueue: [], raisedHands: new Set(), isHandRaised: false, jumpUsers: new Set(),
    coMic: null, coMicCard: null, echoWish: false, captureEcho: false, reopenChain: Promise.resolve(),
    lastCaptureAt: 0, recaptures: [], lastFailAt: 0, failNoticeShown: false, dropTimer: null, reacquiring: false,
    lastOutbound: null, talk: null, currentMicLevel: 0, podLastTrueAt: 0, podOn: false,
    onDemand: captureOnDemand(),
  });
}

export function muteKey(v, code) {
  const id = v.localUserId ?? clientState.me?.id ?? '';
  return `zomel_voice_muted_${id}_${code}`;
}

function setGate(v, open) {
  const gate = v.micGate;
  if (!gate) return;
  const value = open ? 1 : 0;
  try {
    const t = v.audioCtx.currentTime;
    gate.gain.cancelScheduledValues(t);
    gate.gain.setValueAtTime(value, t);
  } catch {
    gate.gain.value = value;
  }
}

const speaking = (v, on) => { if (v.currentChannel) v.socket.emit('voice-speaking', { code: v.currentChannel, speaking: on }); };

// Opening and closing after every change of mute, ownership, activity or co-mic.
export function applyMicState(v) {
  const owner = v.isMicOwner();
  const open = !v.isMuted && ((v.isMicActive && owner && v.micConfirmed) || v.isCoMic());
  v.micOpen = open;
  for (const t of [...(v.rawStream?.getAudioTracks?.() || []), ...(v.processedStream?.getAudioTracks?.() || [])]) t.enabled = true;
  setGate(v, open);
  switchMicSenders(v);
  syncCapture(v);
  if (open && isDeadTrack(rawTrack(v))) acquireMic(v);
  if (!owner && v.isMicActive) {
    v.isMicActive = false;
    speaking(v, false);
  }
}

export function setMicOwnerId(v, id) {
  const before = v.micOwnerId;
  v.micOwnerId = id;
  if (id !== v.localUserId) v.micConfirmed = false;
  if (v.coMic && v.coMic.ownerId !== id) {
    v.coMic = null;
    coMicChanged(v);
  }
  if (v.coMicCard && v.coMicCard.ownerId !== id) closeCoMicCard(v);
  if (before === id) return;
  const win = globalThis.window;
  if (typeof win?.CustomEvent === 'function') {
    win.dispatchEvent(new win.CustomEvent('voice-mic-owner-changed', { detail: { code: v.currentChannel, ownerId: id } }));
  }
  v.onMicOwnerChanged?.(id);
}

// An active own mic goes inactive, not speaking.
export function switchMicOff(v) {
  if (v.isMicActive) {
    v.isMicActive = false;
    speaking(v, false);
  }
  applyMicState(v);
}

function resumeContext(v) {
  try { v.audioCtx?.resume?.()?.catch?.(() => {}); } catch { /* stays as it is */ }
}

export async function claimMicOwnership(v, { refresh = false } = {}) {
  const code = v.currentChannel;
  if (!v.inVoice || !code) return false;
  const previous = v.micOwnerId;
  setMicOwnerId(v, v.localUserId);
  v.isMicActive = true;
  v.micConfirmed = false;
  resumeContext(v);
  ensureMicSenders(v);
  applyMicState(v);
  const { answer } = await emitAck(v.socket, 'mic-claim-ownership', { code });
  if (!v.inVoice || v.currentChannel !== code) return false;
  if (answer?.ok === false) {
    if (v.isMicOwner()) setMicOwnerId(v, previous);
    if (!v.isMicOwner()) switchMicOff(v);
    return false;
  }
  if (!v.isMicOwner()) return false;
  v.micConfirmed = true;
  applyMicState(v);
  if (refresh) refreshMic(v);
  return true;
}

export function releaseMicOwnership(v) {
  const code = v.currentChannel;
  setMicOwnerId(v, null);
  v.isMicActive = false;
  applyMicState(v);
  if (code) v.socket.emit('mic-release-ownership', { code });
}

// The server confirmed the user as owner (rejoining with the mic).
export function confirmOwnership(v) {
  v.isMicActive = true;
  v.micConfirmed = true;
  startTalkDetection(v);
  applyMicState(v);
  ensureMicSenders(v);
}

// "mic-owner-change" and a changed owner after a resume.
export function ownerChanged(v, id) {
  v.scheduleAudioChecks();
  const wasOwner = v.isMicOwner();
  setMicOwnerId(v, id);
  if (wasOwner && !v.isMicOwner() && v.isMicActive) {
    v.isMicActive = false;
    speaking(v, false);
    applyMicState(v);
  } else if (!wasOwner && v.isMicOwner()) {
    resumeContext(v);
    if (v.isMicActive) applyMicState(v);
    ensureMicSenders(v);
  }
}

function ownerGranted(v, p) {
  const id = userIdOf(p?.newOwner?.id ?? p?.newOwner);
  v.scheduleAudioChecks();
  setMicOwnerId(v, id);
  const self = v.localUserId;
  if (id === self && id !== null) {
    resumeContext(v);
    if (!v.isMicActive) {
      v.isMicActive = true;
      startTalkDetection(v);
    }
    v.micConfirmed = true;
    if (!v.isMuted) speaking(v, true);
    applyMicState(v);
  } else {
    v.jumpUsers.delete(self);
    if (v.isMicActive) {
      v.isMicActive = false;
      speaking(v, false);
      stopTalkDetection(v);
      applyMicState(v);
    }
    if (id !== null) {
      v.reslotVoice(id);
      v.ensureAudioPlayback();
    }
  }
}

export function toggleMute(v) {
  v.isMuted = !v.isMuted;
  applyMicState(v);
  if (v.currentChannel) local.set(muteKey(v, v.currentChannel), v.isMuted ? '1' : '0');
  return v.isMuted;
}

export function registerMicEvents(v, on) {
  on('mic-owner-change', (p) => ownerChanged(v, userIdOf(p?.micOwnerId)));
  on('mic-owner-changed', (p) => ownerGranted(v, p));
  on('mic-ownership-released', () => {
    v.micOwnerId = null;
    v.micConfirmed = false;
    if (v.isMicActive) switchMicOff(v);
    else applyMicState(v);
  });
  on('renegotiate-audio', (p) => {
    const target = userIdOf(p?.targetUserId);
    if (target === null || !v.isMicOwner() || !v.isMicActive || !v.rawStream) return;
    if (v.peers.has(target)) ensureMicSender(v, target);
    else setTimeout(() => { if (v.inVoice) ensureMicSender(v, target); }, RENEGOTIATE_WAIT_MS);
  });
  on('error-msg', (text) => {
    if (typeof text !== 'string' || !(text.includes('Mic is already in use') || text.includes('not in voice'))) return;
    setMicOwnerId(v, v.micOwnerId);
    if (!v.isMicOwner() && v.isMicActive) switchMicOff(v);
  });
  registerHandEvents(v, on);
  registerCoMicEvents(v, on);
}

export function resetMic(v) {
  clearCoMic(v);
  Object.assign(v, { micOwnerId: null, isMicActive: false, micConfirmed: false, micOpen: false, raisedHandQueue: [],
    raisedHands: new Set(), isHandRaised: false, jumpUsers: new Set(), recaptures: [], lastFailAt: 0, failNoticeShown: false,
    echoWish: false, captureEcho: false, lastOutbound: null, podOn: false });
}
