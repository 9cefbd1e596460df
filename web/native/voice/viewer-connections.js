// Viewer connections: a dedicated connection per stream pop-out (or other device) that asked the
// server to see the user's camera or screen, offered from here and signalled through the server.
import { media } from './media.js';
import { sendable } from './peers.js';
import { applyCodecOrder, applyVideoParams } from './video-params.js';

const socketIdOf = (value) => (typeof value === 'string' && value.length > 0 && value.length <= 128 ? value : null);

export function viewerKinds(entry) {
  try { return new Set(entry.connection.getSenders().map((s) => s.track?.kind).filter(Boolean)); } catch { return new Set(); }
}

function forget(v, socketId, entry) {
  if (v.viewerConnections.get(socketId) !== entry) return;
  v.viewerConnections.delete(socketId);
  try { entry.connection.close(); } catch { /* closed */ }
}

const liveStream = (v, kind) => (kind === 'cam'
  ? (v.isWebcamActive ? v.webcamStream : null)
  : (v.isScreenSharing ? v.screenStream : null));

export async function openViewer(v, socketId, kind) {
  const stream = liveStream(v, kind);
  if (!stream || !socketIdOf(socketId)) return;
  const code = v.currentChannel;
  const old = v.viewerConnections.get(socketId);
  if (old) forget(v, socketId, old);
  const { RTCPeerConnection } = media();
  const pc = new RTCPeerConnection({ iceServers: v.rtcConfig.iceServers });
  const entry = { connection: pc, kind, pending: [] };
  v.viewerConnections.set(socketId, entry);
  for (const t of stream.getTracks()) {
    const sender = pc.addTrack(t, stream);
    if (t.kind === 'video') applyCodecOrder(pc, sender);
  }
  applyVideoParams(v, pc, kind, stream);
  pc.onicecandidate = (e) => {
    if (!e.candidate || v.viewerConnections.get(socketId) !== entry) return;
    v.socket.emit('stream-window-ice', { code, toSocketId: socketId, candidate: sendable(e.candidate) });
  };
  pc.onconnectionstatechange = () => {
    if (['closed', 'failed'].includes(pc.connectionState)) forget(v, socketId, entry);
  };
  try {
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    if (v.viewerConnections.get(socketId) !== entry) return;
    v.socket.emit('stream-window-offer', { code, toSocketId: socketId, offer: sendable(pc.localDescription || offer) });
  } catch (e) {
    console.warn('[RoomVoice] stream-window offer failed:', e?.message || e);
    forget(v, socketId, entry);
  }
}

async function viewerAnswer(v, socketId, answer) {
  const entry = v.viewerConnections.get(socketId);
  if (!entry || answer?.type !== 'answer' || typeof answer.sdp !== 'string') return;
  try {
    await entry.connection.setRemoteDescription({ type: 'answer', sdp: answer.sdp });
    for (const c of entry.pending.splice(0)) await entry.connection.addIceCandidate(c).catch(() => {});
  } catch (e) {
    console.warn('[RoomVoice] stream-window answer failed:', e?.message || e);
  }
}

async function viewerCandidate(v, socketId, candidate) {
  const entry = v.viewerConnections.get(socketId);
  if (!entry || !candidate || typeof candidate !== 'object') return;
  if (!entry.connection.remoteDescription) {
    entry.pending.push(candidate);
    return;
  }
  try { await entry.connection.addIceCandidate(candidate); } catch { /* a broken candidate is dropped */ }
}

// Every viewer connection, or those of one kind, closed and announced.
export function closeViewers(v, kind = null) {
  for (const [socketId, entry] of [...(v.viewerConnections || [])]) {
    if (kind && entry.kind !== kind) continue;
    v.viewerConnections.delete(socketId);
    try { entry.connection.close(); } catch { /* closed */ }
    v.socket.emit('stream-window-closed', { code: v.currentChannel, toSocketId: socketId });
  }
}

export async function replaceViewerTracks(v, kind, oldTrack, track) {
  for (const entry of v.viewerConnections.values()) {
    if (entry.kind !== kind) continue;
    let senders = [];
    try { senders = entry.connection.getSenders(); } catch { continue; }
    for (const s of senders) {
      if (!s.track || s.track.kind !== track.kind) continue;
      if (s.track !== oldTrack && s.track.readyState !== 'ended') continue;
      try { await s.replaceTrack(track); } catch { /* the viewer asks again */ }
    }
  }
}

export const viewerEvents = (v, on) => {
  on('stream-window-request', (p) => {
    const kind = p?.kind === 'screen' ? 'screen' : p?.kind === 'cam' ? 'cam' : null;
    if (kind && v.inVoice) return openViewer(v, p.fromSocketId, kind);
    return undefined;
  });
  on('stream-window-answer', (p) => viewerAnswer(v, p?.fromSocketId, p?.answer));
  on('stream-window-ice', (p) => viewerCandidate(v, p?.fromSocketId, p?.candidate));
};
