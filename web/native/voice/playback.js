// Playing the voices of room voice: one hidden audio element per user, its analyser with levels and
// talking, re-slotting a live track into a fresh stream, and the watchdogs that keep playback going.
import { local } from '../state/storage.js';
import { analyserReading, rtpLevel, talkStep } from './levels.js';
import { isLiveTrack, media } from './media.js';

const SAMPLE_MS = 100;
const TALK_LEVEL = 12;
const STALL_RESLOT_MS = 6000;
const RESUME_EVENTS = ['click', 'keydown', 'touchstart', 'pointerdown'];

export const elementVolume = (v) => Math.min(1, Math.max(0, 1 * v.masterVolume));
const audioElementId = (code, userId) => `voice-audio-${code}-${userId}`;
const speaks = (v, userId) => v.micOwnerId === userId || v.isCoMicUser(userId);

const quiet = (p) => { try { p?.catch?.(() => {}); } catch { /* nothing to wait for */ } };

function audioElement(v, userId) {
  const peer = v.peers.get(userId);
  const id = audioElementId(v.currentChannel, userId);
  let el = peer?.audioEl || document.getElementById(id);
  if (!el) {
    el = media().createAudio();
    el.id = id;
    el.autoplay = true;
    el.playsInline = true;
    el.setAttribute?.('playsinline', '');
    el.style.display = 'none';
    document.body.appendChild(el);
    const sink = local.get('zomel_output_device');
    if (sink && typeof el.setSinkId === 'function') quiet(el.setSinkId(sink));
  }
  if (peer) peer.audioEl = el;
  return el;
}

export function stopAnalyser(v, userId) {
  const entry = v.analysers.get(userId);
  if (!entry) return;
  clearInterval(entry.timer);
  try { entry.source?.disconnect(); } catch { /* already gone */ }
  v.analysers.delete(userId);
  if (entry.talk.talking) v.onTalkingChange?.(userId, false);
}

function startAnalyser(v, userId, stream) {
  const ctx = v.audioCtx;
  if (!ctx) return;
  let source;
  let analyser;
  try {
    source = ctx.createMediaStreamSource(stream);
    analyser = ctx.createAnalyser();
    analyser.fftSize = 512;
    analyser.smoothingTimeConstant = 0.5;
    source.connect(analyser);
  } catch {
    return;
  }
  const entry = { analyser, buffer: new Uint8Array(analyser.frequencyBinCount), source, talk: { talking: false, belowSince: null }, timer: null };
  entry.timer = setInterval(() => {
    if (!speaks(v, userId)) return;
    const { sum, mean } = analyserReading(entry);
    const peer = v.peers.get(userId);
    const level = v.audioHealthy() && sum > 0 ? mean : (rtpLevel(peer?.micReceiver) * 128) / 100;
    const change = talkStep(entry.talk, level, TALK_LEVEL, Date.now());
    if (change !== null) v.onTalkingChange?.(userId, change);
  }, SAMPLE_MS);
  v.analysers.set(userId, entry);
}

export function playUserStream(v, userId, stream) {
  const el = audioElement(v, userId);
  try { el.srcObject = stream; } catch { /* not a media element */ }
  el.volume = elementVolume(v);
  el.muted = false;
  const peer = v.peers.get(userId);
  if (peer) Object.assign(peer.marks, { lastTime: null, advanced: false });
  stopAnalyser(v, userId);
  startAnalyser(v, userId, stream);
  if (el.paused) quiet(el.play?.());
}

const liveVoiceTrack = (peer) => peer?.micStream?.getAudioTracks?.().find(isLiveTrack) || null;

// The same live track in a fresh stream, for an element that stopped playing the old one.
export function reslotVoice(v, userId) {
  const peer = v.peers.get(userId);
  const track = liveVoiceTrack(peer);
  if (!track) return false;
  const { MediaStream } = media();
  peer.micStream = new MediaStream([track]);
  playUserStream(v, userId, peer.micStream);
  return true;
}

export function userAudioLevel(v, userId) {
  if (!speaks(v, userId)) return 0;
  let level = 0;
  const entry = v.analysers.get(userId);
  if (entry && v.audioHealthy()) level = Math.min(100, (analyserReading(entry).mean / 128) * 100);
  return level || rtpLevel(v.peers.get(userId)?.micReceiver);
}

function checkElement(v, userId, peer, now) {
  const el = peer.audioEl;
  if (!el) return;
  if (el.paused) quiet(el.play?.());
  el.volume = elementVolume(v);
  const shown = el.srcObject?.getAudioTracks?.()[0];
  if ((!shown || shown.readyState === 'ended') && liveVoiceTrack(peer)) {
    reslotVoice(v, userId);
    return;
  }
  const m = peer.marks;
  const t = el.currentTime;
  if (m.lastTime !== null && t === m.lastTime && m.advanced && rtpLevel(peer.micReceiver) > 0 &&
      now - m.lastReslot >= STALL_RESLOT_MS) {
    m.lastReslot = now;
    console.warn('[RoomVoice] playback element stalled for', userId);
    reslotVoice(v, userId);
    return;
  }
  if (m.lastTime !== null && t !== m.lastTime) m.advanced = true;
  m.lastTime = t;
}

// The owner's voice receiver went quiet while another audio receiver of that connection carries sound.
function followLiveReceiver(v) {
  const owner = v.micOwnerId;
  if (owner === null || owner === v.localUserId) return;
  const peer = v.peers.get(owner);
  if (!peer?.micReceiver || rtpLevel(peer.micReceiver) > 0) return;
  let best = null;
  let bestLevel = 0;
  let receivers = [];
  try { receivers = peer.connection.getReceivers(); } catch { /* closed */ }
  for (const r of receivers) {
    const t = r.track;
    if (r === peer.micReceiver || t?.kind !== 'audio' || v.isScreenAudio(t) || t.readyState === 'ended') continue;
    const level = rtpLevel(r);
    if (level > bestLevel) { best = r; bestLevel = level; }
  }
  if (!best) return;
  console.warn('[RoomVoice] switching to live mic receiver for', owner);
  const { MediaStream } = media();
  peer.micReceiver = best;
  peer.micStream = new MediaStream([best.track]);
  playUserStream(v, owner, peer.micStream);
}

export function ensurePlayback(v) {
  resumeContext(v);
  const now = Date.now();
  for (const [userId, peer] of v.peers) checkElement(v, userId, peer, now);
  followLiveReceiver(v);
}

function resumeContext(v) {
  const ctx = v.audioCtx;
  if (ctx && ctx.state !== 'running' && ctx.state !== 'closed') quiet(ctx.resume?.());
}

// Installed once per context: a context that stops running while in voice is woken again.
export function watchContext(v, ctx) {
  ctx.onstatechange = () => {
    if (!v.inVoice || v.audioCtx !== ctx) return;
    if (ctx.state !== 'running' && ctx.state !== 'closed') {
      resumeContext(v);
      v.ensureAudioPlayback();
    }
  };
  ctx.onerror = () => {
    if (typeof ctx.setSinkId === 'function') quiet(ctx.setSinkId(''));
  };
}

// A running context whose clock stood still since the last check is stalled; it is suspended and
// resumed, except on macOS while the user's microphone is open.
export function checkContextHealth(v, { isMac = false } = {}) {
  const ctx = v.audioCtx;
  if (!ctx || ctx.state !== 'running') {
    v.ctxLastTime = null;
    v.ctxStalled = false;
    return;
  }
  const t = ctx.currentTime;
  v.ctxStalled = v.ctxLastTime !== null && t === v.ctxLastTime;
  v.ctxLastTime = t;
  if (!v.ctxStalled) return;
  if (!v.ctxStallWarned) {
    v.ctxStallWarned = true;
    console.warn('[RoomVoice] AudioContext render stalled - using element/raw-mic fallback');
  }
  if (isMac && v.micOpen) return;
  quiet(ctx.suspend?.()?.then?.(() => ctx.resume()));
}

export function startKeepAlive(v) {
  const ctx = v.audioCtx;
  if (!ctx || v.keepAlive) return;
  try {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.frequency.value = 15;
    gain.gain.value = 0.001;
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start();
    v.keepAlive = { osc, gain };
  } catch { /* no tone, nothing lost */ }
}

export function stopKeepAlive(v) {
  const k = v.keepAlive;
  v.keepAlive = null;
  if (!k) return;
  try { k.osc.stop(); } catch { /* never started */ }
  try { k.osc.disconnect(); k.gain.disconnect(); } catch { /* gone with its context */ }
}

// The user's gestures and a page coming back into view wake playback while in voice.
export function installResumeHooks(v) {
  if (v.resumeHooks || typeof document === 'undefined') return;
  const wake = () => { if (v.inVoice) v.ensureAudioPlayback(); };
  const visible = () => { if (document.visibilityState === 'visible') wake(); };
  for (const name of RESUME_EVENTS) document.addEventListener(name, wake, { capture: true, passive: true });
  document.addEventListener('visibilitychange', visible);
  v.resumeHooks = { wake, visible };
}

export function removeResumeHooks(v) {
  const h = v.resumeHooks;
  v.resumeHooks = null;
  if (!h || typeof document === 'undefined') return;
  for (const name of RESUME_EVENTS) document.removeEventListener(name, h.wake, { capture: true });
  document.removeEventListener('visibilitychange', h.visible);
}
