// What the peers are sent of the microphone: the outbound track (processed, or raw where the audio
// context cannot be trusted), the mic senders of each connection and the voice bitrate on them.
import { machine } from '../host/machine.js';
import { isDeadTrack } from './media.js';

// Tracks of captures the engine dropped or replaced: their senders still count as mic senders.
const ownTracks = new WeakSet();
export const markOwnTrack = (t) => { if (t) ownTracks.add(t); };

export const rawTrack = (v) => v.rawStream?.getAudioTracks?.()[0] || null;
export const processedTrack = (v) => v.processedStream?.getAudioTracks?.()[0] || null;

function soundCardActive() {
  const card = globalThis.window?.MicReverb;
  if (!card) return false;
  try { return typeof card.active === 'function' ? !!card.active() : !!card.active; } catch { return false; }
}

function outboundTrack(v) {
  const raw = rawTrack(v);
  const useRaw = v.micOpen && !isDeadTrack(raw) &&
    ((machine.platform === 'macos' && !soundCardActive()) || !v.audioHealthy());
  return useRaw ? raw : processedTrack(v);
}

const isMicTrack = (v, t) => !!t && (t === rawTrack(v) || t === processedTrack(v) || ownTracks.has(t));

function micSenders(v, pc) {
  try {
    return pc.getSenders().filter((s) => isMicTrack(v, s.track));
  } catch {
    return [];
  }
}

async function applyBitrate(v, sender) {
  if (!(v.audioBitrate > 0) || !sender?.getParameters) return;
  try {
    const params = sender.getParameters();
    if (!params.encodings || !params.encodings.length) params.encodings = [{}];
    params.encodings[0].maxBitrate = 1000 * v.audioBitrate;
    await sender.setParameters(params);
  } catch { /* the browser keeps its own */ }
}

function addMicSender(v, pc) {
  const track = outboundTrack(v);
  if (!track || !v.processedStream) return null;
  try {
    const sender = pc.addTrack(track, v.processedStream);
    applyBitrate(v, sender);
    return sender;
  } catch {
    return null;
  }
}

// A new connection starts with the processed microphone (silent while the gate is closed).
export function attachMicTracks(v, peer) {
  addMicSender(v, peer.connection);
}

async function replaceTrack(sender, track) {
  if (sender.track === track) return;
  try { await sender.replaceTrack(track); } catch { /* the sender is gone with its connection */ }
}

// Without a mic sender the track is added and the connection renegotiated; with one, it is switched.
export function ensureMicSender(v, userId) {
  const peer = v.peers.get(userId);
  if (!peer) return;
  const senders = micSenders(v, peer.connection);
  if (!senders.length) {
    if (addMicSender(v, peer.connection)) v.renegotiate(peer);
    return;
  }
  const track = outboundTrack(v);
  for (const s of senders) replaceTrack(s, track);
}

export function ensureMicSenders(v) {
  for (const userId of v.peers.keys()) ensureMicSender(v, userId);
}

// Every mic sender gets the outbound track (after a capture change or a change of the choice).
export function switchMicSenders(v, track = outboundTrack(v)) {
  v.lastOutbound = track;
  for (const peer of v.peers.values()) {
    for (const s of micSenders(v, peer.connection)) replaceTrack(s, track);
  }
}

export function applyBitrateToAll(v) {
  for (const peer of v.peers.values()) for (const s of micSenders(v, peer.connection)) applyBitrate(v, s);
}

// The 2-second check: a changed choice moves every sender.
export function rechooseOutbound(v) {
  const track = outboundTrack(v);
  if (track !== v.lastOutbound) switchMicSenders(v, track);
}
