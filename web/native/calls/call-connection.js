// The call's peer connection: the ICE list, offer and answer, candidates, ICE restarts, the video
// bitrate and codec order, and the statistics behind the quality bars.
import { STUN_FALLBACK } from '../config.js';
import { T, quality } from './call-texts.js';
import { sleep } from '../util/dom.js';

// The build's fallback STUN servers, shared with room voice (loopback in development builds).
export const FALLBACK_ICE = STUN_FALLBACK.map((urls) => ({ urls }));

const validIceList = (list) => Array.isArray(list) && list.length > 0 &&
  list.every((s) => s && typeof s === 'object' && (typeof s.urls === 'string' || Array.isArray(s.urls)));

function codecOrder() {
  const caps = globalThis.RTCRtpSender?.getCapabilities?.('video')?.codecs || [];
  const rank = (c) => (/h264/i.test(c.mimeType) ? 0 : /vp8/i.test(c.mimeType) ? 1 : 2);
  return [...caps].sort((a, b) => rank(a) - rank(b));
}

// The connection's one record: the call engine, and the ICE list it fetched (`cache`: { list, at }) or is fetching.
const current = (c, call) => call === c.eng.call;
const preferCodecs = (tr) => { try { const c = codecOrder(); if (c.length) tr.setCodecPreferences(c); } catch { /* engine's order */ } };
const micOut = (call) => (call.micOn ? call.micTrack : null);

async function iceServers(c) {
  if (c.cache && Date.now() - c.cache.at < T.iceCache) return c.cache.list;
  if (!c.inFlight) {
    c.inFlight = (async () => {
      try {
        const list = await c.eng.opt('fetchIceServers');
        if (validIceList(list)) c.cache = { list, at: Date.now() };
      } catch { /* the fallback below */ }
      c.inFlight = null;
    })();
  }
  // A hanging fetch never holds the call: the fallback is taken after 3 s.
  await Promise.race([c.inFlight, sleep(3000)]);
  return c.cache?.list || FALLBACK_ICE;
}

async function makePc(c, call) {
  const { eng } = c;
  const pc = new RTCPeerConnection({ iceServers: await iceServers(c) });
  if (!current(c, call)) { pc.close(); throw new Error('call gone'); }
  call.pc = pc;
  call.remoteAudio = new MediaStream();
  call.remoteVideo = new MediaStream();
  pc.onicecandidate = (e) => { if (e.candidate && current(c, call)) eng.signal(call, 'ice', { candidate: e.candidate.toJSON() }); };
  pc.ontrack = (e) => {
    const stream = e.track.kind === 'audio' ? call.remoteAudio : call.remoteVideo;
    for (const t of stream.getTracks()) if (t !== e.track) stream.removeTrack(t);
    stream.addTrack(e.track);
    if (e.track.kind === 'video') {
      e.track.onmute = () => { call.remoteMutedAt = Date.now(); eng.render(); setTimeout(() => eng.render(), T.remoteStall + 50); };
      e.track.onunmute = () => { call.remoteMutedAt = 0; eng.render(); };
    }
    eng.ui?.attachRemote(call);
    eng.render();
  };
  pc.onconnectionstatechange = () => current(c, call) && stateChange(c, call, pc.connectionState);
  return pc;
}

function stateChange(c, call, state) {
  const { eng } = c;
  eng.trace(`pc ${state}`);
  if (state === 'connected') {
    clearTimeout(call.timers.drop);
    clearTimeout(call.timers.restart);
    call.timers.drop = null;
    call.reconnecting = false;
    call.restarts = 0;
    if (call.state !== 'active') eng.becameActive(call);
    applyBitrate(call);
    eng.render();
  } else if (state === 'disconnected' || state === 'failed') {
    call.reconnecting = true;
    clearTimeout(call.timers.restart);
    call.timers.restart = setTimeout(() => {
      if (current(c, call) && call.pc?.connectionState !== 'connected') restartIce(c, call);
    }, state === 'failed' ? 0 : T.restartDelay);
    if (!call.timers.drop) {
      call.timers.drop = setTimeout(() => {
        if (current(c, call) && call.pc?.connectionState !== 'connected') eng.fail(call);
      }, T.drop);
    }
    eng.render();
  }
}

async function flushIce(call) {
  const queued = call.pendingIce.splice(0);
  for (const c of queued) await call.pc.addIceCandidate(c).catch(() => {});
}

function adopt(call, pc) {
  const trs = pc.getTransceivers();
  call.audioTr = trs.find((t) => t.receiver.track?.kind === 'audio') || pc.addTransceiver('audio', { direction: 'sendrecv' });
  call.videoTr = trs.find((t) => t.receiver.track?.kind === 'video') || pc.addTransceiver('video', { direction: 'sendrecv' });
  for (const tr of [call.audioTr, call.videoTr]) tr.direction = 'sendrecv';
  preferCodecs(call.videoTr);
}

async function restartOffer(c, call) {
  const pc = call.pc;
  if (pc.signalingState === 'have-local-offer') {
    try { await pc.setLocalDescription({ type: 'rollback' }); } catch { return; }
  }
  const offer = await pc.createOffer({ iceRestart: true });
  await pc.setLocalDescription(offer);
  c.eng.signal(call, 'offer', { sdp: offer.sdp });
}

function restartIce(c, call) {
  const { eng } = c;
  if (!current(c, call) || call.signalLost || !call.pc) return;
  if (call.role === 'callee') { eng.signal(call, 'restart'); return; }
  if (call.restarts >= T.maxRestarts) return;
  call.restarts += 1;
  eng.trace(`ice restart ${call.restarts}`);
  eng.chain(call, () => restartOffer(c, call));
}

async function applyBitrate(call) {
  const sender = call.videoTr?.sender;
  if (!sender?.getParameters) return;
  try {
    const params = sender.getParameters();
    if (params.encodings && params.encodings.length) {
      params.encodings[0].maxBitrate = localStorage.getItem('zomel_cam_res') === '720' ? 1200000 : 600000;
      params.encodings[0].maxFramerate = 24;
      await sender.setParameters(params);
    }
  } catch { /* the engine's own bitrate */ }
  const t = sender.track;
  if (t && !t.contentHint) t.contentHint = 'motion';
}

async function makeOffer(c, call) {
  const pc = await makePc(c, call);
  call.audioTr = pc.addTransceiver(micOut(call) || 'audio', { direction: 'sendrecv', streams: call.micStream ? [call.micStream] : [] });
  call.videoTr = pc.addTransceiver(call.outVideo || 'video', { direction: 'sendrecv', streams: call.localStream ? [call.localStream] : [] });
  preferCodecs(call.videoTr);
  const offer = await pc.createOffer();
  await pc.setLocalDescription(offer);
  c.eng.signal(call, 'offer', { sdp: offer.sdp });
}

async function takeOffer(c, call, sdp) {
  const { eng } = c;
  if (call.pc) {
    await call.pc.setRemoteDescription({ type: 'offer', sdp });
    const again = await call.pc.createAnswer();
    await call.pc.setLocalDescription(again);
    eng.signal(call, 'answer', { sdp: again.sdp });
    return;
  }
  const pc = await makePc(c, call);
  await pc.setRemoteDescription({ type: 'offer', sdp });
  await flushIce(call);
  adopt(call, pc);
  await call.audioTr.sender.replaceTrack(micOut(call));
  await call.videoTr.sender.replaceTrack(call.outVideo || null);
  try {
    if (call.micStream) call.audioTr.sender.setStreams?.(call.micStream);
    if (call.localStream) call.videoTr.sender.setStreams?.(call.localStream);
  } catch { /* streams are a hint only */ }
  const answer = await pc.createAnswer();
  await pc.setLocalDescription(answer);
  eng.signal(call, 'answer', { sdp: answer.sdp });
  applyBitrate(call);
}

async function takeAnswer(call, sdp) {
  if (call.pc?.signalingState !== 'have-local-offer') return;
  await call.pc.setRemoteDescription({ type: 'answer', sdp });
  await flushIce(call);
  applyBitrate(call);
}

async function addIce(call, candidate) {
  if (!call.pc || !call.pc.remoteDescription) { call.pendingIce.push(candidate); return; }
  await call.pc.addIceCandidate(candidate).catch(() => {});
}

function sendMic(call) {
  const s = call.audioTr?.sender;
  if (s) s.replaceTrack(micOut(call)).catch(() => {});
}

async function sendVideo(call) {
  const s = call.videoTr?.sender;
  if (!s) return;
  await s.replaceTrack(call.outVideo || null).catch(() => {});
  try { if (call.localStream) s.setStreams?.(call.localStream); } catch { /* a hint only */ }
  applyBitrate(call);
}

// The round trip, the loss since the last poll and the received codec, behind the quality bars.
async function poll(c, call) {
  if (!call.pc) return;
  let rtt;
  let lost = 0;
  let recv = 0;
  const report = await call.pc.getStats();
  const codecs = new Map();
  let codecId = null;
  report.forEach((r) => {
    if (r.type === 'codec') codecs.set(r.id, r.mimeType);
    if (r.type === 'inbound-rtp' && r.kind === 'video') codecId = r.codecId;
    if (r.type === 'candidate-pair' && r.nominated && r.state === 'succeeded' && typeof r.currentRoundTripTime === 'number') rtt = r.currentRoundTripTime;
    if (r.type === 'inbound-rtp') { lost += r.packetsLost || 0; recv += r.packetsReceived || 0; }
  });
  const codec = codecs.get(codecId);
  if (codec && codec !== call.codec) { call.codec = codec; c.eng.trace(`receiving ${codec}`); }
  const prev = call.stats;
  const dl = Math.max(0, lost - (prev.lost || 0));
  const dr = Math.max(0, recv - (prev.recv || 0));
  const loss = dl + dr > 0 ? (dl / (dl + dr)) * 100 : 0;
  call.stats = { lost, recv, rtt, loss };
  call.quality = quality(rtt, loss);
  c.eng.ui?.renderQuality(call);
}

export function createConnection(eng) {
  const c = { eng, cache: null, inFlight: null };
  return {
    iceServers: () => iceServers(c),
    prefetch: () => { iceServers(c).catch(() => {}); },
    restartIce: (call) => restartIce(c, call),
    applyBitrate,
    offer: (call) => makeOffer(c, call),
    takeOffer: (call, sdp) => takeOffer(c, call, sdp),
    takeAnswer,
    addIce,
    sendMic,
    sendVideo,
    poll: (call) => poll(c, call),
  };
}
