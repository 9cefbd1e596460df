// The peer connections of room voice: making one per remote member with the local tracks, sorting
// incoming tracks, the connection state with its ICE restarts, renegotiation and removal.
import { hasTurn } from './ice-servers.js';
import { media } from './media.js';
import { attachMicTracks } from './mic-senders.js';
import { playUserStream, reslotVoice, stopAnalyser } from './playback.js';

const DISCONNECT_GRACE_MS = 8000;
const RESLOT_DEBOUNCE_MS = 150;

// Tracks the remote side sends alongside its voice (screen audio): never played as the voice.
const screenAudio = new WeakSet();
export const isScreenAudio = (track) => screenAudio.has(track);

function newPeer(userId, connection) {
  return {
    userId,
    connection,
    micStream: null,
    micReceiver: null,
    micStreamId: null,
    screenStreamIds: new Set(),
    remoteSessionId: null,
    pendingCandidates: [],
    webcamSender: null,
    screenSenders: [],
    disconnectTimer: null,
    iceFailures: 0,
    lastRtp: null,
    routeLogged: false,
    makingOffer: false,
    applyingAnswer: null,
    audioEl: null,
    marks: { lastTime: null, advanced: false, lastReslot: 0 },
    reslotTimer: null,
    offered: null,
  };
}

function detach(peer) {
  const pc = peer.connection;
  clearTimeout(peer.disconnectTimer);
  clearTimeout(peer.reslotTimer);
  pc.ontrack = pc.onicecandidate = pc.onconnectionstatechange = null;
  try { pc.close(); } catch { /* already closed */ }
}

// A description or a candidate as it goes over the socket.
export const sendable = (d) => (d && typeof d.toJSON === 'function' ? d.toJSON() : { type: d?.type, sdp: d?.sdp });

// Creates, sets and sends an offer on the peer's connection; false when it could not.
async function sendOffer(v, peer, options, failText) {
  const pc = peer.connection;
  const code = v.currentChannel;
  peer.makingOffer = true;
  try {
    const offer = await pc.createOffer(options);
    if (v.peers.get(peer.userId) !== peer) return false;
    await pc.setLocalDescription(offer);
    if (v.peers.get(peer.userId) !== peer || !v.inVoice || v.currentChannel !== code) return false;
    v.socket.emit('voice-offer', { code, targetUserId: peer.userId, offer: sendable(pc.localDescription || offer) });
    return true;
  } catch (e) {
    if (failText) console.warn(failText, e);
    return false;
  } finally {
    peer.makingOffer = false;
  }
}

export const renegotiate = (v, peer) => sendOffer(v, peer, undefined, '[RoomVoice] Renegotiation failed:');

function onVideoTrack(v, peer, track, stream) {
  const userId = peer.userId;
  let isScreen = v.screenSharers.has(userId);
  try { if (track.getSettings?.().displaySurface) isScreen = true; } catch { /* no settings */ }
  if (isScreen && stream) peer.screenStreamIds.add(stream.id);
  const report = isScreen ? v.onScreenStream : v.onWebcamStream;
  report?.(userId, stream);
  track.addEventListener?.('ended', () => report?.(userId, null));
}

function onAudioTrack(v, peer, track, stream, receiver) {
  const sid = stream?.id ?? null;
  const alsoVideo = !!stream?.getVideoTracks?.().length;
  if ((sid && peer.screenStreamIds.has(sid)) || alsoVideo ||
      (peer.micStreamId && sid !== peer.micStreamId && v.screenSharers.has(peer.userId))) {
    screenAudio.add(track);
    return;
  }
  const { MediaStream } = media();
  peer.micStreamId = sid;
  peer.micReceiver = receiver || null;
  peer.micStream = new MediaStream([track]);
  playUserStream(v, peer.userId, peer.micStream);
  // An unmuted voice comes back in a fresh stream: elements that stalled on the muted one pick it up.
  track.addEventListener?.('unmute', () => {
    clearTimeout(peer.reslotTimer);
    peer.reslotTimer = setTimeout(() => {
      if (v.peers.get(peer.userId) !== peer) return;
      reslotVoice(v, peer.userId);
      v.ensureAudioPlayback();
    }, RESLOT_DEBOUNCE_MS);
  });
}

// The chosen route, named by candidate types; server addresses and credentials stay out of the log.
export function routeLabel(local, servers) {
  const type = local?.candidateType;
  if (type === 'host') return 'direct';
  if (type === 'srflx' || type === 'prflx') return 'stun';
  if (type !== 'relay') return 'unknown';
  const url = typeof local.url === 'string' ? local.url : '';
  const at = (servers || []).findIndex((s) => (Array.isArray(s?.urls) ? s.urls : [s?.urls]).includes(url));
  if (at === 2) return 'turn (primary)';
  if (at > 2) return 'turn (backup)';
  return 'turn';
}

async function logRoute(v, peer) {
  if (peer.routeLogged) return;
  peer.routeLogged = true;
  try {
    const stats = await peer.connection.getStats();
    const all = new Map();
    stats.forEach((s) => all.set(s.id, s));
    let pair = null;
    for (const s of all.values()) {
      if (s.type === 'transport' && s.selectedCandidatePairId) pair = all.get(s.selectedCandidatePairId) || pair;
    }
    if (!pair) pair = [...all.values()].find((s) => s.type === 'candidate-pair' && s.nominated && s.state === 'succeeded');
    if (!pair) return;
    const local = all.get(pair.localCandidateId);
    const remote = all.get(pair.remoteCandidateId);
    const rtt = Number.isFinite(pair.currentRoundTripTime) ? `${Math.round(pair.currentRoundTripTime * 1000)} ms` : 'n/a';
    console.info(`[RoomVoice] route to ${peer.userId}: ${routeLabel(local, v.rtcConfig.iceServers)} ` +
      `(local ${local?.candidateType || '?'}/${local?.protocol || '?'}, remote ${remote?.candidateType || '?'}, rtt ${rtt})`);
  } catch { /* stats unavailable */ }
}

function onConnectionState(v, peer) {
  if (v.peers.get(peer.userId) !== peer) return;
  const state = peer.connection.connectionState;
  if (state === 'failed') {
    restartIce(v, peer);
  } else if (state === 'disconnected') {
    clearTimeout(peer.disconnectTimer);
    peer.disconnectTimer = setTimeout(() => {
      peer.disconnectTimer = null;
      const now = peer.connection.connectionState;
      if (v.peers.get(peer.userId) === peer && (now === 'disconnected' || now === 'failed')) restartIce(v, peer);
    }, DISCONNECT_GRACE_MS);
  } else if (state === 'connected') {
    clearTimeout(peer.disconnectTimer);
    peer.disconnectTimer = null;
    peer.iceFailures = 0;
    logRoute(v, peer);
  }
}

// One restart per outage: a pending disconnect timer is dropped, so a later "failed" does not count twice.
export async function restartIce(v, peer) {
  clearTimeout(peer.disconnectTimer);
  peer.disconnectTimer = null;
  peer.iceFailures += 1;
  const pc = peer.connection;
  try {
    if (peer.iceFailures >= 2 && hasTurn(v.rtcConfig.iceServers)) {
      pc.setConfiguration({ ...pc.getConfiguration(), iceTransportPolicy: 'relay' });
    }
    if (!(await sendOffer(v, peer, { iceRestart: true }))) throw new Error('restart offer failed');
  } catch {
    if (v.peers.get(peer.userId) === peer) removePeer(v, peer.userId);
  }
}

// A fresh connection to the user; an older one goes first. offering: this side sends the first offer.
export function createPeer(v, userId, offering) {
  const old = v.peers.get(userId);
  if (old) {
    detach(old);
    v.peers.delete(userId);
  }
  const { RTCPeerConnection } = media();
  const pc = new RTCPeerConnection({ iceServers: v.rtcConfig.iceServers });
  const peer = newPeer(userId, pc);
  if (old) {
    peer.audioEl = old.audioEl;
    peer.screenStreamIds = old.screenStreamIds;
  }
  v.peers.set(userId, peer);
  attachMicTracks(v, peer);
  v.attachVideoTracks?.(peer);
  pc.ontrack = (e) => {
    const stream = e.streams?.[0] || null;
    if (e.track?.kind === 'video') onVideoTrack(v, peer, e.track, stream);
    else if (e.track?.kind === 'audio') onAudioTrack(v, peer, e.track, stream, e.receiver);
  };
  pc.onicecandidate = (e) => {
    if (!e.candidate || v.peers.get(userId) !== peer || !v.inVoice) return;
    v.socket.emit('voice-ice-candidate', { code: v.currentChannel, targetUserId: userId, candidate: sendable(e.candidate) });
  };
  pc.onconnectionstatechange = () => onConnectionState(v, peer);
  peer.offered = offering ? sendOffer(v, peer, undefined, '[RoomVoice] Error creating voice offer:') : Promise.resolve(false);
  return peer;
}

export function removePeer(v, userId) {
  const peer = v.peers.get(userId);
  if (peer) {
    detach(peer);
    v.peers.delete(userId);
  }
  stopAnalyser(v, userId);
  if (peer) v.onPeerRemoved?.();
  const el = peer?.audioEl || (typeof document !== 'undefined' ? document.getElementById(`voice-audio-${v.currentChannel}-${userId}`) : null);
  if (el) {
    try { el.srcObject = null; } catch { /* not a media element */ }
    el.remove?.();
  }
}
