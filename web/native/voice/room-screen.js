// The screen side of RoomVoice: capturing a screen or window (with the area picker), sending it to
// every peer, changing source, area, size and frame rate while live, and stopping.
import { local } from '../state/storage.js';
import { withBackground } from '../windows/popout-windows.js';
import { media } from './media.js';
import { addVideoSender, applyVideoParams, liveScreenResolution, screenSize, storedFrameRate,
  storedScreenResolution } from './video-params.js';
import { closeViewers, openViewer, viewerKinds } from './viewer-connections.js';
import { stopTracks } from '../util/tracks.js';

const crop = () => globalThis.window?.ScreenCrop || null;

function screenRequest(v) {
  const video = { cursor: 'always', ...screenSize(v.screenResolution), frameRate: { ideal: v.screenFrameRate } };
  const request = { video, audio: true, surfaceSwitching: 'exclude', selfBrowserSurface: 'include', monitorTypeSurfaces: 'include' };
  const { CaptureController } = media();
  if (typeof CaptureController === 'function') {
    try { request.controller = new CaptureController(); } catch { /* optional */ }
  }
  return request;
}

async function capture(v) {
  let stream = await withBackground(() => media().getDisplayMedia(screenRequest(v)));
  const picker = crop();
  if (picker && typeof picker.choose === 'function') stream = await picker.choose(stream);
  return stream;
}

// End handlers of the shared tracks: the video's end stops the share, the audio's clears its flag.
function watchTracks(v, stream) {
  const handlers = new Map();
  for (const t of stream.getTracks()) {
    const fn = t.kind === 'video'
      ? () => { if (v.screenStream === stream && v.isScreenSharing) stopScreenShare(v); }
      : () => { if (v.screenStream === stream) v.screenHasAudio = false; };
    t.addEventListener?.('ended', fn);
    handlers.set(t, fn);
  }
  v.screenEndHandlers = handlers;
}

function unwatch(v) {
  for (const [t, fn] of v.screenEndHandlers || []) t.removeEventListener?.('ended', fn);
  v.screenEndHandlers = new Map();
}

function removeSender(pc, sender) {
  try { pc.removeTrack(sender); } catch { /* already gone */ }
}

export async function shareScreen(v) {
  if (!v.inVoice || v.isScreenSharing || v.screenPicking) return false;
  const code = v.currentChannel;
  v.screenPicking = true;
  let stream = null;
  try {
    stream = await capture(v);
    if (!v.inVoice || v.currentChannel !== code || v.isScreenSharing) {
      stopTracks(stream);
      return false;
    }
    v.screenStream = stream;
    v.isScreenSharing = true;
    v.screenHasAudio = stream.getAudioTracks().length > 0;
    await Promise.all([...v.peers.values()].map((peer) => {
      peer.screenSenders = stream.getTracks().map((t) => addVideoSender(v, peer.connection, t, stream, 'screen'));
      return v.renegotiate(peer);
    }));
    if (v.screenStream !== stream) return false;
    watchTracks(v, stream);
    v.onScreenStream?.(v.localUserId, stream);
    v.socket.emit('screen-share-started', { code, hasAudio: v.screenHasAudio });
    return true;
  } catch (e) {
    console.warn('[RoomVoice] Screen share failed:', e?.message || e);
    if (v.screenStream === stream && stream) {
      stopTracks(stream);
      Object.assign(v, { screenStream: null, isScreenSharing: false, screenHasAudio: false });
    }
    return false;
  } finally {
    v.screenPicking = false;
  }
}

// The senders that carry the share on one connection.
function shareSenders(pc, known, oldTracks) {
  let all = [];
  try { all = pc.getSenders(); } catch { return []; }
  return all.filter((s) => known.includes(s) || (s.track && oldTracks.includes(s.track)));
}

async function moveSenders(v, peer, oldTracks, video, audio) {
  const pc = peer.connection;
  const senders = shareSenders(pc, peer.screenSenders || [], oldTracks);
  const kindOf = (s) => s.track?.kind || (peer.senderKinds?.get(s)) || null;
  const kept = [];
  let changed = false;
  const put = async (kind, track) => {
    const sender = senders.find((s) => kindOf(s) === kind && !kept.includes(s));
    if (!track) return;
    if (sender) {
      try {
        await sender.replaceTrack(track);
        kept.push(sender);
        return;
      } catch { /* added anew below */ }
    }
    kept.push(addVideoSender(v, pc, track, v.screenStream, 'screen'));
    changed = true;
  };
  await put('video', video);
  await put('audio', audio);
  for (const s of senders) {
    if (kept.includes(s)) continue;
    removeSender(pc, s);
    changed = true;
  }
  peer.screenSenders = kept;
  if (changed) await v.renegotiate(peer);
}

// Another screen or window (or the given stream) into the same shared stream; false when nothing changed.
export async function changeScreenSource(v, given = null) {
  if (!v.isScreenSharing || !v.screenStream) return false;
  const shared = v.screenStream;
  const next = given || await capture(v);
  const video = next?.getVideoTracks?.()[0] || null;
  if (!v.isScreenSharing || v.screenStream !== shared || !video) {
    stopTracks(next);
    return false;
  }
  const audio = next.getAudioTracks()[0] || null;
  const oldTracks = shared.getTracks();
  unwatch(v);
  for (const t of oldTracks) shared.removeTrack?.(t);
  for (const t of next.getTracks()) shared.addTrack?.(t);
  await Promise.all([...v.peers.values()].map((peer) => moveSenders(v, peer, oldTracks, video, audio)));
  for (const peer of v.peers.values()) applyVideoParams(v, peer.connection, 'screen', shared);
  const kinds = new Set(next.getTracks().map((t) => t.kind));
  for (const [socketId, entry] of [...v.viewerConnections]) {
    if (entry.kind !== 'screen') continue;
    const theirs = viewerKinds(entry);
    const same = theirs.size === kinds.size && [...kinds].every((k) => theirs.has(k));
    if (same) {
      for (const s of entry.connection.getSenders()) {
        const track = s.track?.kind === 'audio' || entry.senderKinds?.get(s) === 'audio' ? audio : video;
        try { await s.replaceTrack(track); } catch { /* offered again below on the next change */ }
      }
    } else {
      openViewer(v, socketId, 'screen');
    }
  }
  stopTracks({ getTracks: () => oldTracks });
  watchTracks(v, shared);
  v.screenHasAudio = !!audio;
  return true;
}

export async function changeScreenArea(v) {
  const picker = crop();
  if (!v.isScreenSharing || !v.screenStream || typeof picker?.reselect !== 'function') return false;
  const result = await picker.reselect(v.screenStream);
  if (result === true) return true;
  if (result && typeof result.getVideoTracks === 'function') return changeScreenSource(v, result);
  return false;
}

export function stopScreenShare(v) {
  const code = v.currentChannel;
  closeViewers(v, 'screen');
  for (const peer of v.peers.values()) {
    const senders = peer.screenSenders || [];
    if (!senders.length) continue;
    for (const s of senders) removeSender(peer.connection, s);
    peer.screenSenders = [];
    v.renegotiate(peer);
  }
  unwatch(v);
  stopTracks(v.screenStream);
  Object.assign(v, { screenStream: null, isScreenSharing: false, screenHasAudio: false });
  v.onScreenStream?.(v.localUserId, null);
  if (code) v.socket.emit('screen-share-stopped', { code });
}

async function reapplyScreen(v) {
  if (!v.isScreenSharing || !v.screenStream) return;
  const track = v.screenStream.getVideoTracks()[0];
  try {
    await track?.applyConstraints?.({ ...screenSize(v.screenResolution), frameRate: { ideal: v.screenFrameRate } });
  } catch { /* the capture keeps its size */ }
  for (const peer of v.peers.values()) applyVideoParams(v, peer.connection, 'screen', v.screenStream);
}

export function setScreenResolution(v, value) {
  const r = liveScreenResolution(value === 0 ? 'source' : value);
  v.screenResolution = r;
  local.set('zomel_screen_res', r === 0 ? 'source' : String(r));
  return reapplyScreen(v);
}

export function setScreenFrameRate(v, value) {
  const f = storedFrameRate(value);
  v.screenFrameRate = f;
  local.set('zomel_screen_fps', String(f));
  return reapplyScreen(v);
}

export function attachScreen(v, peer) {
  if (!v.isScreenSharing || !v.screenStream) return;
  peer.screenSenders = v.screenStream.getTracks().map((t) => addVideoSender(v, peer.connection, t, v.screenStream, 'screen'));
}

export function renegotiateScreen(v, peer) {
  if (!v.isScreenSharing || !v.screenStream || !peer) return;
  const video = v.screenStream.getVideoTracks()[0];
  let has = false;
  try { has = peer.connection.getSenders().some((s) => s.track === video); } catch { return; }
  if (has) return;
  attachScreen(v, peer);
  v.renegotiate(peer);
}

// Capture ends with the voice: nothing is announced, the server clears it with the leave.
export function dropScreen(v) {
  unwatch(v);
  stopTracks(v.screenStream);
  Object.assign(v, { screenStream: null, isScreenSharing: false, screenHasAudio: false });
}

export const initScreen = (v) => Object.assign(v, {
  screenStream: null, isScreenSharing: false, screenHasAudio: false, screenEndHandlers: new Map(),
  screenResolution: storedScreenResolution(local.get('zomel_screen_res')),
  screenFrameRate: storedFrameRate(local.get('zomel_screen_fps')),
});
