// The camera side of RoomVoice: starting, stopping and swapping the webcam, its resolution, and the
// camera kept for 20 s across a move of the room's voice to another window.
import { local } from '../state/storage.js';
import { media } from './media.js';
import { addVideoSender, applyVideoParams, camConstraints, storedCamResolution } from './video-params.js';
import { closeViewers, replaceViewerTracks } from './viewer-connections.js';
import { stopTracks } from '../util/tracks.js';

const KEPT_CAMERA_MS = 20000;
const DEVICE_KEY = 'zomel_cam_device';

const wrap = (stream) => {
  const fx = globalThis.window?.CamFx;
  try { return typeof fx?.wrap === 'function' ? fx.wrap(stream) || stream : stream; } catch { return stream; }
};

function cameraRequest(v, deviceId) {
  const video = camConstraints(v.camResolution);
  if (deviceId) video.deviceId = { exact: deviceId };
  return { video, audio: false };
}

const openCamera = (v, deviceId) => media().getUserMedia(cameraRequest(v, deviceId));

// The camera's end stops it, as long as the stream is still the engine's.
function watchEnd(v, stream) {
  for (const t of stream.getVideoTracks()) {
    t.addEventListener?.('ended', () => { if (v.webcamStream === stream && v.isWebcamActive) stopWebcam(v); });
  }
}

function removeSender(pc, sender) {
  try { pc.removeTrack(sender); } catch { /* already gone */ }
}

export async function startWebcam(v) {
  if (!v.inVoice || v.isWebcamActive) return false;
  const code = v.currentChannel;
  let stream = null;
  try {
    const saved = local.get(DEVICE_KEY);
    try {
      stream = await openCamera(v, saved);
    } catch (e) {
      if (!saved) throw e;
      console.warn('[RoomVoice] Saved camera device failed, falling back to default:', e?.message || e);
      local.remove(DEVICE_KEY);
      stream = await openCamera(v, '');
    }
    stream = wrap(stream);
    if (!v.inVoice || v.currentChannel !== code || v.isWebcamActive) {
      stopTracks(stream);
      return false;
    }
    v.webcamStream = stream;
    v.isWebcamActive = true;
    v.lastCamError = null;
    watchEnd(v, stream);
    const track = stream.getVideoTracks()[0];
    await Promise.all([...v.peers.values()].map((peer) => {
      peer.webcamSender = addVideoSender(v, peer.connection, track, stream, 'cam');
      return v.renegotiate(peer);
    }));
    if (v.webcamStream !== stream) return false;
    v.onWebcamStream?.(v.localUserId, stream);
    v.socket.emit('webcam-started', { code });
    return true;
  } catch (e) {
    console.warn('[RoomVoice] Webcam access failed:', e?.message || e);
    v.lastCamError = e;
    stopTracks(stream);
    if (stream && v.webcamStream === stream) {
      v.webcamStream = null;
      v.isWebcamActive = false;
    }
    return false;
  }
}

export function stopWebcam(v) {
  const stream = v.webcamStream;
  const code = v.currentChannel;
  closeViewers(v, 'cam');
  for (const peer of v.peers.values()) {
    if (!peer.webcamSender) continue;
    removeSender(peer.connection, peer.webcamSender);
    peer.webcamSender = null;
    v.renegotiate(peer);
  }
  stopTracks(stream);
  v.webcamStream = null;
  v.isWebcamActive = false;
  v.onWebcamStream?.(v.localUserId, null);
  if (code) v.socket.emit('webcam-stopped', { code });
}

// The sender that carried the old camera on this connection: the webcam sender, else a video sender
// whose track is the old one or has ended.
function cameraSender(pc, known, oldTrack) {
  let senders = [];
  try { senders = pc.getSenders(); } catch { return null; }
  if (known && senders.includes(known)) return known;
  return senders.find((s) => s.track && s.track.kind === 'video' && (s.track === oldTrack || s.track.readyState === 'ended')) || null;
}

// Opens another camera while live; true when the one asked for was opened.
export async function swapWebcam(v, deviceId) {
  const code = v.currentChannel;
  const before = v.webcamStream;
  const oldTrack = before?.getVideoTracks?.()[0] || null;
  const oldDevice = oldTrack?.getSettings?.().deviceId || '';
  let stream = null;
  let opened = false;
  try {
    stream = await openCamera(v, deviceId);
    opened = true;
  } catch {
    // A device may not open twice: the current one lets go and the request is made again.
    try { oldTrack?.stop(); } catch { /* gone */ }
    try {
      stream = await openCamera(v, deviceId);
      opened = true;
    } catch {
      try { stream = await openCamera(v, oldDevice); } catch { stream = null; }
    }
  }
  if (v.webcamStream !== before || v.currentChannel !== code || !v.isWebcamActive || !v.inVoice) {
    stopTracks(stream);
    return false;
  }
  if (!stream) {
    stopWebcam(v);
    return false;
  }
  stream = wrap(stream);
  const track = stream.getVideoTracks()[0];
  v.webcamStream = stream;
  watchEnd(v, stream);
  stopTracks(before);
  await Promise.all([...v.peers.values()].map(async (peer) => {
    const pc = peer.connection;
    const sender = cameraSender(pc, peer.webcamSender, oldTrack);
    if (sender) {
      try {
        await sender.replaceTrack(track);
        peer.webcamSender = sender;
        await applyVideoParams(v, pc, 'cam', stream);
        return;
      } catch {
        removeSender(pc, sender);
      }
    }
    peer.webcamSender = addVideoSender(v, pc, track, stream, 'cam');
    await v.renegotiate(peer);
  }));
  await replaceViewerTracks(v, 'cam', oldTrack, track);
  v.onWebcamStream?.(v.localUserId, stream);
  return opened;
}

export async function switchCamDevice(v, deviceId) {
  local.set(DEVICE_KEY, deviceId || '');
  if (!v.isWebcamActive) return true;
  const ok = await swapWebcam(v, deviceId);
  if (!ok) console.warn('[RoomVoice] Could not switch to that camera; kept the current one');
  return ok;
}

export async function setCamResolution(v, value) {
  const r = storedCamResolution(value);
  v.camResolution = r;
  local.set('zomel_cam_res', String(r));
  if (!v.isWebcamActive || !v.webcamStream) return;
  const track = v.webcamStream.getVideoTracks()[0];
  try { await track?.applyConstraints?.(camConstraints(r)); } catch { /* the camera keeps its size */ }
  for (const peer of v.peers.values()) applyVideoParams(v, peer.connection, 'cam', v.webcamStream);
}

// The page-wide record of a camera kept between a leave and the next join of its room.
const keptCamera = () => globalThis.__zomelKeptCam || null;

function endKept(record) {
  clearTimeout(record.timer);
  stopTracks(record.stream);
  for (const [socketId, entry] of record.peers) {
    try { entry.connection.close(); } catch { /* closed */ }
    record.socket?.emit('stream-window-closed', { code: record.code, toSocketId: socketId });
  }
}

// Leaving with keepCamera: the camera and its viewers move into the kept record; false without a camera.
export function stashCamera(v) {
  if (!v.isWebcamActive || !v.webcamStream || !v.currentChannel) return false;
  const earlier = keptCamera();
  if (earlier) {
    endKept(earlier);
    globalThis.__zomelKeptCam = null;
  }
  const peers = [];
  for (const [socketId, entry] of v.viewerConnections) {
    if (entry.kind !== 'cam') continue;
    peers.push([socketId, entry]);
    v.viewerConnections.delete(socketId);
  }
  const record = { code: v.currentChannel, stream: v.webcamStream, peers, socket: v.socket, timer: null };
  record.timer = setTimeout(() => {
    if (keptCamera() !== record) return;
    globalThis.__zomelKeptCam = null;
    endKept(record);
    record.socket?.emit('webcam-stopped', { code: record.code });
  }, KEPT_CAMERA_MS);
  globalThis.__zomelKeptCam = record;
  v.webcamStream = null;
  v.isWebcamActive = false;
  return true;
}

// Joining the room of a kept camera takes it over: a live one becomes the camera again.
export function adoptKeptCamera(v, code) {
  const record = keptCamera();
  if (!record || record.code !== code) return false;
  clearTimeout(record.timer);
  globalThis.__zomelKeptCam = null;
  const track = record.stream?.getVideoTracks?.()[0];
  if (!track || track.readyState !== 'live') {
    endKept(record);
    return false;
  }
  v.webcamStream = record.stream;
  v.isWebcamActive = true;
  watchEnd(v, record.stream);
  for (const [socketId, entry] of record.peers) v.viewerConnections.set(socketId, entry);
  return true;
}

// A new connection carries the camera when it is on.
export function attachCamera(v, peer) {
  if (!v.isWebcamActive || !v.webcamStream) return;
  const track = v.webcamStream.getVideoTracks()[0];
  if (track) peer.webcamSender = addVideoSender(v, peer.connection, track, v.webcamStream, 'cam');
}

// The server asks for the camera on a connection that lacks it.
export function renegotiateWebcam(v, peer) {
  if (!v.isWebcamActive || !v.webcamStream || !peer) return;
  const track = v.webcamStream.getVideoTracks()[0];
  let has = false;
  try { has = peer.connection.getSenders().some((s) => s.track === track); } catch { return; }
  if (has || !track) return;
  peer.webcamSender = addVideoSender(v, peer.connection, track, v.webcamStream, 'cam');
  v.renegotiate(peer);
}

export const initCamera = (v) => Object.assign(v, {
  webcamStream: null, isWebcamActive: false, lastCamError: null, webcamUsers: new Set(),
  camResolution: storedCamResolution(local.get('zomel_cam_res')),
});
