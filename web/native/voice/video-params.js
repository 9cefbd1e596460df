// The rules of outgoing video: capture constraints, bitrate tables, the share factor, frame rates,
// content hints, encoding parameters, the codec order and the debounced re-balance.
import { local } from '../state/storage.js';
import { media } from './media.js';

const SCREEN_BITRATES = { 0: 3000000, 720: 1500000, 1080: 3000000 };
const CAM_BITRATES = { 480: 350000, 720: 1500000 };
const SCREEN_FLOOR = 500000;
const CAM_FLOOR = 250000;
const REBALANCE_MS = 1200;
const SCREEN_WIDTHS = { 720: 1280, 1080: 1920, 1440: 2560 };

const lowEndOn = () => local.get('zomel_low_end_active') === 'true';

// The stored screen height as the engine starts with it: "source" and anything unreadable or too big read 1080.
export function storedScreenResolution(value) {
  if (value === null || value === undefined) return 720;
  const n = Number(value);
  if (!Number.isFinite(n) || n === 0 || n > 1080) return 1080;
  return n;
}

// The same key as the settings window applies it while the page runs.
export const liveScreenResolution = (value) => (value === 'source' ? 0 : (Number(value) || 720));

export function storedFrameRate(value) {
  const n = Number(value);
  return value !== null && value !== undefined && value !== '' && Number.isFinite(n) && n > 0 ? n : 30;
}

export const storedCamResolution = (value) => (String(value) === '720' ? 720 : 480);

export function camConstraints(resolution, lowEnd = lowEndOn()) {
  if (lowEnd || resolution !== 720) return { width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 15, max: 20 } };
  return { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 24, max: 30 } };
}

export function screenSize(resolution) {
  if (!resolution) return {};
  return { width: { ideal: SCREEN_WIDTHS[resolution] || 1920 }, height: { ideal: resolution } };
}

function shareFactor(connections) {
  if (connections <= 1) return 1;
  if (connections <= 3) return 0.8;
  if (connections <= 6) return 0.6;
  return 0.45;
}

export const frameRateFor = (kind, { screenFrameRate = 30, camResolution = 480, lowEnd = false } = {}) =>
  (kind === 'screen' ? screenFrameRate || 30 : camResolution === 720 && !lowEnd ? 24 : 15);

function tableBitrate(kind, resolution) {
  const table = kind === 'screen' ? SCREEN_BITRATES : CAM_BITRATES;
  return table[resolution] ?? (kind === 'screen' ? table[0] : table[480]);
}

export function maxBitrateFor(kind, { bitrate, resolution, connections }) {
  const base = bitrate || tableBitrate(kind, resolution);
  const floor = kind === 'screen' ? SCREEN_FLOOR : CAM_FLOOR;
  return Math.round(Math.max(floor, base * shareFactor(connections)));
}

export const contentHintFor = (kind, fps) => (kind === 'screen' && fps < 50 ? 'detail' : 'motion');

// H.264 first, then VP8, then the rest, from what the browser says it can send.
export function codecOrder(codecs) {
  const list = Array.isArray(codecs) ? codecs : [];
  const is = (c, name) => String(c?.mimeType || '').toLowerCase() === `video/${name}`;
  return [...list.filter((c) => is(c, 'h264')), ...list.filter((c) => is(c, 'vp8')),
    ...list.filter((c) => !is(c, 'h264') && !is(c, 'vp8'))];
}

export function applyCodecOrder(pc, sender) {
  try {
    const codecs = media().videoCodecs?.();
    if (!codecs?.length) return;
    const transceiver = pc.getTransceivers?.().find((t) => t.sender === sender);
    if (typeof transceiver?.setCodecPreferences !== 'function') return;
    transceiver.setCodecPreferences(codecOrder(codecs));
  } catch { /* codec preferences are a wish */ }
}

// Connections that carry the user's video: the peers and the viewer connections.
export const videoConnectionCount = (v) => v.peers.size + (v.viewerConnections?.size || 0);

// Encoding limits on every sender of the connection that carries one of the stream's video tracks.
export async function applyVideoParams(v, pc, kind, stream, bitrate, { rebalance = true } = {}) {
  const tracks = stream?.getVideoTracks?.() || [];
  if (!pc || !tracks.length) return;
  const fps = frameRateFor(kind, { screenFrameRate: v.screenFrameRate, camResolution: v.camResolution, lowEnd: lowEndOn() });
  const maxBitrate = maxBitrateFor(kind, { bitrate, resolution: kind === 'screen' ? v.screenResolution : v.camResolution,
    connections: videoConnectionCount(v) });
  const hint = contentHintFor(kind, fps);
  for (const t of tracks) {
    try { if (t.contentHint !== hint) t.contentHint = hint; } catch { /* read-only hint */ }
  }
  let senders = [];
  try { senders = pc.getSenders().filter((s) => s.track && tracks.includes(s.track)); } catch { return; }
  for (const sender of senders) {
    let params;
    try {
      params = sender.getParameters();
      if (!params.encodings || !params.encodings.length) params.encodings = [{}];
      params.encodings[0].maxBitrate = maxBitrate;
      params.encodings[0].maxFramerate = fps;
      await sender.setParameters(params);
    } catch {
      try {
        params = sender.getParameters();
        if (!params.encodings || !params.encodings.length) params.encodings = [{}];
        delete params.encodings[0].maxFramerate;
        params.encodings[0].maxBitrate = maxBitrate;
        await sender.setParameters(params);
      } catch { /* the browser keeps its own */ }
    }
  }
  if (rebalance) scheduleRebalance(v);
}

// Camera and screen parameters once more on every connection, 1.2 s after the last change.
export function scheduleRebalance(v) {
  clearTimeout(v.rebalanceTimer);
  v.rebalanceTimer = setTimeout(() => {
    v.rebalanceTimer = null;
    applyAllVideoParams(v, { rebalance: false });
  }, REBALANCE_MS);
}

function applyAllVideoParams(v, options) {
  const conns = [...v.peers.values()].map((p) => p.connection);
  for (const [, c] of v.viewerConnections || []) conns.push(c.connection);
  for (const pc of conns) {
    if (v.isWebcamActive && v.webcamStream) applyVideoParams(v, pc, 'cam', v.webcamStream, undefined, options);
    if (v.isScreenSharing && v.screenStream) applyVideoParams(v, pc, 'screen', v.screenStream, undefined, options);
  }
}

// A video sender with its limits and codec order.
export function addVideoSender(v, pc, track, stream, kind) {
  const sender = pc.addTrack(track, stream);
  if (track.kind === 'video') applyCodecOrder(pc, sender);
  applyVideoParams(v, pc, kind, stream);
  return sender;
}
