// CamRelay, the main side: the window that runs a room's voice forwards other users' received
// cameras to stream pop-outs over local connections, signalled with window events.
import { emit, listen } from '../host/framework.js';
import { seams } from '../core/seams.js';
import { safe } from '../util/safe.js';
import { media, sendable, userIdOf, voiceRoster } from '../voice/index.js';

const RELAY_WAIT_MS = 6000;
const RELAY_BITRATE = 2500000;

const sources = new Map();  // code -> Map(userId -> stream)
export const relays = new Map();  // reqId -> { code, uid, connection, sender, pending, timer }
const reqIdOf = (v) => (typeof v === 'string' && /^r[0-9a-z]{1,40}$/.test(v) ? v : null);

const liveVideo = (stream) => stream?.getVideoTracks?.().find((t) => t.readyState === 'live') || null;

function endRelay(reqId, event = null) {
  const r = relays.get(reqId);
  if (!r) return;
  relays.delete(reqId);
  clearTimeout(r.timer);
  try { r.connection.close(); } catch { /* closed */ }
  if (event) emit(event, { reqId });
}

function follow(reqId, r) {
  const track = liveVideo(sources.get(r.code)?.get(r.uid));
  if (track) {
    clearTimeout(r.timer);
    r.timer = null;
    if (r.sender && r.sender.track !== track) r.sender.replaceTrack(track).catch(() => {});
    return;
  }
  if (r.timer) return;
  r.timer = setTimeout(() => {
    r.timer = null;
    if (relays.get(reqId) !== r || liveVideo(sources.get(r.code)?.get(r.uid))) return;
    const stillOn = !!voiceRoster(r.code)?.camUsers.has(r.uid);
    endRelay(reqId, stillOn ? 'cam-relay-lost' : 'cam-relay-closed');
  }, RELAY_WAIT_MS);
}

// The engine reports another user's camera (or null): the relays of that camera follow it.
export function camRelaySource(code, userId, stream) {
  if (!sources.has(code)) sources.set(code, new Map());
  if (stream) sources.get(code).set(userId, stream);
  else sources.get(code).delete(userId);
  for (const [reqId, r] of relays) if (r.code === code && r.uid === userId) follow(reqId, r);
}

export function endRoomRelays(code) {
  sources.delete(code);
  for (const [reqId, r] of [...relays]) if (r.code === code) endRelay(reqId, 'cam-relay-lost');
}

async function onRequest(p) {
  const reqId = reqIdOf(p?.reqId);
  const uid = userIdOf(p?.uid);
  const code = typeof p?.code === 'string' ? p.code : null;
  if (!reqId || uid === null || !code) return;
  const engine = safe(seams.roomVoiceEngine, code);
  if (!engine) return;
  const stream = sources.get(code)?.get(uid);
  const track = liveVideo(stream);
  if (!track) {
    emit('cam-relay-none', { reqId });
    return;
  }
  endRelay(reqId);
  const { RTCPeerConnection } = media();
  const pc = new RTCPeerConnection({ iceServers: engine.rtcConfig?.iceServers || [] });
  const r = { code, uid, connection: pc, sender: null, pending: [], timer: null };
  relays.set(reqId, r);
  r.sender = pc.addTrack(track, stream);
  try {
    const params = r.sender.getParameters();
    if (!params.encodings || !params.encodings.length) params.encodings = [{}];
    params.encodings[0].maxBitrate = RELAY_BITRATE;
    r.sender.setParameters(params).catch(() => {});
  } catch { /* the browser's own limits */ }
  pc.onicecandidate = (e) => {
    if (e.candidate && relays.get(reqId) === r) emit('cam-relay-ice', { reqId, from: 'room', candidate: sendable(e.candidate) });
  };
  pc.onconnectionstatechange = () => {
    if (['failed', 'closed'].includes(pc.connectionState) && relays.get(reqId) === r) endRelay(reqId);
  };
  try {
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    if (relays.get(reqId) !== r) return;
    emit('cam-relay-offer', { reqId, offer: sendable(pc.localDescription || offer) });
  } catch (e) {
    console.warn('[CamRelay] offer failed', e?.message || e);
    endRelay(reqId, 'cam-relay-none');
  }
}

async function onAnswer(p) {
  const r = relays.get(p?.reqId);
  const answer = p?.answer;
  if (!r || answer?.type !== 'answer' || typeof answer.sdp !== 'string') return;
  try {
    await r.connection.setRemoteDescription({ type: 'answer', sdp: answer.sdp });
    const queued = r.pending || [];
    r.pending = null;
    for (const c of queued) await r.connection.addIceCandidate(c).catch(() => {});
  } catch (e) {
    console.warn('[CamRelay] answer failed', e?.message || e);
  }
}

function onIce(p) {
  const r = relays.get(p?.reqId);
  if (!r || p.from !== 'popout' || !p.candidate || typeof p.candidate !== 'object') return;
  if (r.pending) r.pending.push(p.candidate);
  else r.connection.addIceCandidate(p.candidate).catch(() => {});
}

export function startCamRelay() {
  const on = (name, fn) => listen(name, (ev) => { try { fn(ev?.payload); } catch (e) { console.error(e); } });
  on('cam-relay-request', onRequest);
  on('cam-relay-answer', onAnswer);
  on('cam-relay-ice', onIce);
  on('cam-relay-close', (p) => { if (relays.has(p?.reqId)) endRelay(p.reqId); });
}
