// The room microphone's capture: constraints, opening the saved device (else the default), the gate
// and processed stream through the Sound Card, capture on demand, recapture limits, and device changes.
import { machine } from '../host/machine.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { isDeadTrack, media } from './media.js';
import { markOwnTrack, processedTrack, rawTrack, switchMicSenders } from './mic-senders.js';
import { startTalkDetection, stopTalkDetection } from './mic-talk.js';

const DROP_AFTER_MS = 600;
const KICK_AFTER_DROP_MS = 350;
const RECAPTURE_WINDOW_MS = 30000;
const RECAPTURE_GAP_MS = 3000;
const RECAPTURE_SLOW_GAP_MS = 15000;
const RECAPTURE_SLOW_AFTER = 4;
const RETRY_AFTER_FAIL_MS = 8000;
const WATCH_RECHECK_MS = 250;
const REFRESH_QUIET_MS = 5000;
const FAIL_TEXT = 'Could not open your microphone. Check that Quelvane is allowed to use it in System Settings.';

let onDemandAtStart = null;

// Read once per page: "1" on, "0" off, else on only on macOS.
export function captureOnDemand() {
  if (onDemandAtStart === null) {
    const v = local.get('zomel_mic_on_demand');
    onDemandAtStart = v === '1' ? true : v === '0' ? false : machine.platform === 'macos';
  }
  return onDemandAtStart;
}

function micConstraints({ echo = false, deviceId = '' } = {}) {
  const voice = local.get('zomel_audio_processing') === 'voice';
  const audio = {
    echoCancellation: voice || !!echo,
    noiseSuppression: voice,
    autoGainControl: voice,
    channelCount: voice ? 1 : 2,
    googNoiseSuppression: voice,
    googAutoGainControl: voice,
    googTypingNoiseDetection: voice,
  };
  if (deviceId) audio.deviceId = { exact: deviceId };
  return { audio, video: false };
}

const stopStream = (stream) => {
  for (const t of stream?.getTracks?.() || []) { try { t.stop(); } catch { /* already stopped */ } }
};

// The saved device first; when it fails it is forgotten and the default is tried.
async function openMicrophone(echo) {
  const saved = local.get('zomel_input_device') || '';
  const { getUserMedia } = media();
  if (saved) {
    try {
      return await getUserMedia(micConstraints({ echo, deviceId: saved }));
    } catch (e) {
      console.warn('[RoomVoice] Saved mic device failed, falling back to default:', e?.message || e);
      local.remove('zomel_input_device');
    }
  }
  return getUserMedia(micConstraints({ echo }));
}

const wantsCapture = (v) => v.inVoice && (v.isMicOwner() || v.isCoMic());

// The gate and the processed stream over a capture (or over nothing while capture waits).
function buildChain(v, raw) {
  const ctx = v.audioCtx;
  const gate = ctx.createGain();
  gate.gain.value = 0;
  let source = null;
  if (raw) {
    source = ctx.createMediaStreamSource(raw);
    source.connect(gate);
  }
  const dest = ctx.createMediaStreamDestination();
  const card = globalThis.window?.MicReverb;
  let chain = null;
  if (typeof card?.attach === 'function') {
    try { chain = card.attach(ctx, gate, dest, v); } catch (e) { console.warn('[RoomVoice] Sound Card unavailable:', e?.message || e); gate.connect(dest); }
  } else {
    gate.connect(dest);
  }
  return { gate, source, dest, chain };
}

function watchRawTrack(v, track) {
  if (!track?.addEventListener) return;
  const onDead = (state) => () => {
    console.warn(`[RoomVoice] mic capture ${state}`);
    if (!v.micOpen) return;
    setTimeout(() => { if (rawTrack(v) === track && isDeadTrack(track)) acquireMic(v); }, WATCH_RECHECK_MS);
  };
  track.addEventListener('ended', onDead('ended'));
  track.addEventListener('mute', onDead('muted by the system'));
}

// Join: unless capture waits for need, the microphone is opened now; a failure fails the join.
export async function buildMic(v) {
  let raw = null;
  if (!v.onDemand) {
    raw = await openMicrophone(v.echoWish);
    v.captureEcho = v.echoWish;
    v.lastCaptureAt = Date.now();
  }
  v.rawStream = raw;
  const built = buildChain(v, raw);
  Object.assign(v, { micGate: built.gate, micSource: built.source, processedStream: built.dest.stream, soundCardChain: built.chain });
  v.micOpen = false;
  v.micBuilt = true;
  watchRawTrack(v, rawTrack(v));
}

// A new capture takes over: new chain, the state applied, senders switched, the old one stopped.
function installCapture(v, stream) {
  const oldRaw = v.rawStream;
  const oldProcessed = v.processedStream;
  const oldGate = v.micGate;
  const oldSource = v.micSource;
  for (const t of [...(oldRaw?.getTracks?.() || []), ...(oldProcessed?.getTracks?.() || [])]) markOwnTrack(t);
  const built = buildChain(v, stream);
  Object.assign(v, { rawStream: stream, micGate: built.gate, micSource: built.source, processedStream: built.dest.stream,
    soundCardChain: built.chain });
  v.lastCaptureAt = Date.now();
  v.applyMicState({ fromCapture: true });
  switchMicSenders(v);
  try { oldSource?.disconnect(); oldGate?.disconnect(); } catch { /* already gone */ }
  stopTalkDetection(v);
  startTalkDetection(v);
  watchRawTrack(v, rawTrack(v));
  if (oldRaw !== stream) stopStream(oldRaw);
  if (oldProcessed !== v.processedStream) stopStream(oldProcessed);
}

// Opening after a dead track is limited (3 s apart, 15 s after four in 30 s); after a failure 8 s.
export function mayCapture(v, now = Date.now()) {
  if (v.rawStream) {
    v.recaptures = v.recaptures.filter((t) => now - t < RECAPTURE_WINDOW_MS);
    const gap = v.recaptures.length >= RECAPTURE_SLOW_AFTER ? RECAPTURE_SLOW_GAP_MS : RECAPTURE_GAP_MS;
    return !v.lastCaptureAt || now - v.lastCaptureAt >= gap;
  }
  return !v.lastFailAt || now - v.lastFailAt >= RETRY_AFTER_FAIL_MS;
}

function kickPlayback(v) {
  for (const id of [v.micOwnerId, ...v.getCoMicIds()]) if (id !== null && id !== v.localUserId) v.reslotVoice(id);
  v.ensureAudioPlayback();
}

export async function acquireMic(v) {
  if (v.reacquiring || !v.inVoice || !v.micBuilt) return false;
  const now = Date.now();
  if (!mayCapture(v, now)) return false;
  const replacing = !!v.rawStream;
  const code = v.currentChannel;
  v.reacquiring = true;
  try {
    const stream = await openMicrophone(v.echoWish);
    if (!v.inVoice || v.currentChannel !== code || (v.onDemand && !wantsCapture(v))) {
      stopStream(stream);
      return false;
    }
    console.info(replacing ? '[RoomVoice] mic recaptured' : '[RoomVoice] mic captured');
    if (replacing) v.recaptures.push(Date.now());
    v.lastFailAt = 0;
    v.failNoticeShown = false;
    v.captureEcho = v.echoWish;
    installCapture(v, stream);
    if (!replacing && v.onDemand) kickPlayback(v);
    return true;
  } catch {
    if (!v.rawStream) {
      if (v.onDemand && wantsCapture(v) && !v.failNoticeShown) {
        v.failNoticeShown = true;
        notice(FAIL_TEXT, 'error');
      }
      v.lastFailAt = Date.now();
    }
    return false;
  } finally {
    v.reacquiring = false;
  }
}

function dropCapture(v) {
  stopTalkDetection(v);
  v.micOpen = false;
  try { v.micGate.gain.value = 0; } catch { /* no gate */ }
  for (const t of v.rawStream?.getTracks?.() || []) markOwnTrack(t);
  switchMicSenders(v, processedTrack(v));
  try { v.micSource?.disconnect(); } catch { /* already gone */ }
  stopStream(v.rawStream);
  v.rawStream = null;
  v.micSource = null;
  v.currentMicLevel = 0;
  setTimeout(() => { if (v.inVoice) kickPlayback(v); }, KICK_AFTER_DROP_MS);
}

// On demand: a capture while wanted, dropped 600 ms after it stops being wanted.
export function syncCapture(v) {
  if (!v.onDemand || !v.micBuilt) return;
  if (wantsCapture(v)) {
    clearTimeout(v.dropTimer);
    v.dropTimer = null;
    if (!v.rawStream) acquireMic(v);
    return;
  }
  if (!v.rawStream) {
    v.lastFailAt = 0;
    return;
  }
  if (v.dropTimer) return;
  v.dropTimer = setTimeout(() => {
    v.dropTimer = null;
    if (v.rawStream && !wantsCapture(v)) dropCapture(v);
  }, DROP_AFTER_MS);
}

// The 2-second check: capture kept in step, and an open microphone whose track died reopened.
export function checkCapture(v) {
  syncCapture(v);
  if (v.micOpen && isDeadTrack(rawTrack(v))) acquireMic(v);
}

// Reopenings run one after another.
export function onReopenChain(v, step) {
  v.reopenChain = v.reopenChain.then(step).catch((e) => console.warn('[RoomVoice] mic reopen failed:', e?.message || e));
  return v.reopenChain;
}

export function refreshMic(v) {
  return onReopenChain(v, async () => {
    if (!v.isMicOwner() || v.reacquiring || !v.inVoice) return;
    if (v.onDemand && Date.now() - v.lastCaptureAt < REFRESH_QUIET_MS) return;
    const code = v.currentChannel;
    try {
      const stream = await openMicrophone(v.echoWish);
      if (!v.inVoice || v.currentChannel !== code || !v.isMicOwner()) { stopStream(stream); return; }
      v.captureEcho = v.echoWish;
      installCapture(v, stream);
    } catch (e) {
      console.warn('[RoomVoice] Mic refresh failed (keeping current capture):', e?.message || e);
    }
  });
}

export async function switchInputDevice(v, deviceId) {
  if (!v.inVoice) return false;
  const id = typeof deviceId === 'string' ? deviceId : '';
  if (v.onDemand && !wantsCapture(v)) {
    local.set('zomel_input_device', id);
    return true;
  }
  const code = v.currentChannel;
  try {
    const stream = await media().getUserMedia(micConstraints({ echo: v.echoWish, deviceId: id }));
    if (!v.inVoice || v.currentChannel !== code) { stopStream(stream); return false; }
    v.captureEcho = v.echoWish;
    installCapture(v, stream);
    local.set('zomel_input_device', id);
    return true;
  } catch (e) {
    console.warn('[RoomVoice] Failed to switch input device:', e?.message || e);
    return false;
  }
}

export async function switchOutputDevice(v, deviceId) {
  const id = typeof deviceId === 'string' ? deviceId : '';
  local.set('zomel_output_device', id);
  const ctx = v.audioCtx;
  if (ctx) {
    try { await ctx.resume?.(); } catch { /* stays as it is */ }
    try {
      if (typeof ctx.setSinkId !== 'function') throw new Error('AudioContext.setSinkId is not available');
      await ctx.setSinkId(id);
    } catch (e) {
      console.warn('[RoomVoice] AudioContext.setSinkId failed:', e?.message || e);
    }
  }
  if (typeof document === 'undefined') return;
  for (const el of document.querySelectorAll('audio, video')) {
    if (typeof el.setSinkId === 'function') el.setSinkId(id).catch(() => {});
  }
}

export function stopCapture(v) {
  clearTimeout(v.dropTimer);
  v.dropTimer = null;
  stopTalkDetection(v);
  try { v.micSource?.disconnect(); v.micGate?.disconnect(); } catch { /* gone */ }
  if (v.soundCardChain && typeof globalThis.window?.MicReverb?.detach === 'function') {
    try { globalThis.window.MicReverb.detach(v.soundCardChain); } catch { /* gone with its context */ }
  }
  stopStream(v.rawStream);
  stopStream(v.processedStream);
  Object.assign(v, { rawStream: null, processedStream: null, micGate: null, micSource: null, soundCardChain: null,
    micBuilt: false, micOpen: false, currentMicLevel: 0 });
}
