// The controlled side of remote control: the question with its countdown, the screen capture and
// banner, the connection the controller offers, and its messages injected as local input.
import { invoke } from '../host/framework.js';
import { notice } from '../state/notice.js';
import { sameId } from '../util/ids.js';
import { addCandidate, emitRemote, iceConfig, takeQueuedCandidates } from './remote-peer.js';
import { InjectionQueue, remoteInputEvent } from './remote-input.js';
import { controlledBanner, ENABLE_CONTROL, requestPrompt } from './remote-views.js';

const DEFAULT_TTL_MS = 30000;

// prompts: requestId -> the question on screen; session: the one controlled session, from the moment
// one is accepted (so that a second acceptance can be refused while the capture is still being asked).
export const controlled = { prompts: new Map(), session: null };

const inject = (event) => invoke('inject_input_event', { event });

export function onRequest(p) {
  if (!p || typeof p !== 'object' || !p.requestId || !p.from || typeof p.from !== 'object') return;
  if (controlled.session) {
    emitRemote('remote-control-response', { requestId: p.requestId, accepted: false });
    return;
  }
  if (controlled.prompts.has(p.requestId)) return;
  const ttlMs = typeof p.ttlMs === 'number' && Number.isFinite(p.ttlMs) ? p.ttlMs : DEFAULT_TTL_MS;
  const entry = { requestId: p.requestId, from: p.from, code: typeof p.code === 'string' ? p.code : null,
    name: (typeof p.from.username === 'string' && p.from.username) || 'User', seconds: Math.round(ttlMs / 1000), timer: null };
  entry.prompt = requestPrompt(entry.code, entry.name, entry.seconds, { onAnswer: (yes) => answer(entry, yes) });
  entry.timer = setInterval(() => {
    entry.seconds -= 1;
    entry.prompt.setSeconds(entry.seconds);
    if (entry.seconds <= 0) answer(entry, false);
  }, 1000);
  controlled.prompts.set(entry.requestId, entry);
}

function answer(entry, accepted) {
  if (controlled.prompts.get(entry.requestId) !== entry) return;
  controlled.prompts.delete(entry.requestId);
  clearInterval(entry.timer);
  entry.prompt.remove();
  // Someone controls this screen already: one controller at a time.
  const yes = accepted === true && !controlled.session;
  emitRemote('remote-control-response', { requestId: entry.requestId, accepted: yes });
  if (!yes) return;
  const session = startControlled(entry);
  // The other questions go: their askers would otherwise wait for a screen that is taken.
  for (const other of [...controlled.prompts.values()]) answer(other, false);
  return session;
}

// The input of the connection that goes ends with it: what it pressed is let go.
function closePeer(s) {
  s.queue.releaseAll();
  const pc = s.pc;
  s.pc = null;
  s.channel = null;
  s.candidates = [];
  try { pc?.close(); } catch { /* already closed */ }
}

export function endControlled(s = controlled.session, { tell = false } = {}) {
  if (!s || controlled.session !== s) return;
  controlled.session = null;
  if (tell && s.sessionId) emitRemote('remote-control-end', { sessionId: s.sessionId });
  s.queue.close();
  closePeer(s);
  for (const track of s.stream?.getTracks() || []) track.stop();
  s.banner?.remove();
}

async function startControlled(entry) {
  const s = { sessionId: null, controllerId: entry.from.id, controllerName: entry.name, pc: null, channel: null,
    stream: null, banner: null, capturing: true, heldOffer: null, candidates: [], queue: new InjectionQueue(inject) };
  controlled.session = s;
  let stream;
  try {
    stream = await navigator.mediaDevices.getDisplayMedia({ video: { cursor: 'always' }, audio: false });
  } catch {
    if (controlled.session === s) controlled.session = null;
    notice('Screen capture was not granted — remote control canceled', 'error');
    return;
  }
  if (controlled.session !== s) {
    for (const track of stream.getTracks()) track.stop();
    return;
  }
  s.stream = stream;
  const trusted = await invoke('accessibility_trusted').then((v) => v !== false, () => true);
  if (controlled.session !== s) return;
  s.banner = controlledBanner(s.controllerName, trusted, {
    onEnable: () => invoke('open_accessibility_settings').catch(() => {}),
    onStop: () => endControlled(s, { tell: true }),
  });
  if (!trusted) {
    notice(`${s.controllerName} can see your screen, but mouse/keyboard control needs Accessibility access — click "${ENABLE_CONTROL}" in the banner, then have them try again.`, 'info');
  }
  stream.getVideoTracks()[0]?.addEventListener('ended', () => endControlled(s, { tell: true }));
  s.capturing = false;
  // The controller offers as soon as it hears the answer, often before the capture is granted.
  if (s.heldOffer) {
    const held = s.heldOffer;
    s.heldOffer = null;
    takeOffer(s, held);
  }
}

export function onOffer(p) {
  const s = controlled.session;
  if (!s || !p || !sameId(p.from?.id, s.controllerId) || typeof p.sessionId !== 'string' || !p.offer) return;
  if (s.capturing) {
    s.heldOffer = { ...p, candidates: [] };
    return;
  }
  takeOffer(s, p);
}

async function takeOffer(s, p) {
  // A new offer replaces the connection: two would both drive the pointer.
  closePeer(s);
  s.sessionId = p.sessionId;
  s.candidates = p.candidates || [];
  let pc;
  try {
    pc = new RTCPeerConnection(iceConfig());
    s.pc = pc;
    for (const track of s.stream.getTracks()) pc.addTrack(track, s.stream);
    pc.onicecandidate = (e) => {
      if (e.candidate && s.pc === pc) emitRemote('remote-ice-candidate', { sessionId: s.sessionId, candidate: e.candidate.toJSON?.() || e.candidate });
    };
    // A dropped channel or connection brings no more releases: what it pressed is let go now.
    const dropped = () => { if (s.pc === pc && controlled.session === s) s.queue.releaseAll(); };
    pc.onconnectionstatechange = () => { if (['failed', 'closed'].includes(pc.connectionState)) dropped(); };
    pc.ondatachannel = (e) => {
      if (s.pc !== pc) return;
      s.channel = e.channel;
      e.channel.onclose = dropped;
      e.channel.onmessage = (m) => {
        if (s.pc !== pc || controlled.session !== s) return;
        const event = remoteInputEvent(m.data, screen.width, screen.height);
        if (event) s.queue.push(event);
      };
    };
    await pc.setRemoteDescription(p.offer);
    takeQueuedCandidates(s);
    const answerSdp = await pc.createAnswer();
    await pc.setLocalDescription(answerSdp);
    if (s.pc !== pc) return;
    emitRemote('remote-answer', { sessionId: s.sessionId, answer: { type: answerSdp.type, sdp: answerSdp.sdp } });
  } catch (e) {
    console.warn('[RemoteControl] the offer failed:', e);
    if (controlled.session === s && (s.pc === pc || !pc)) endControlled(s, { tell: true });
  }
}

export function onCandidate(p) {
  const s = controlled.session;
  if (!s || !p?.candidate) return;
  if (s.heldOffer && p.sessionId === s.heldOffer.sessionId) s.heldOffer.candidates.push(p.candidate);
  else if (s.pc && p.sessionId === s.sessionId) addCandidate(s, p.candidate);
}

// Sign-out: every question is declined and the session ends.
export function endAllControlled({ tell }) {
  for (const entry of [...controlled.prompts.values()]) answer(entry, false);
  endControlled(controlled.session, { tell });
}
