// The controlling side of remote control: the request and its answer, then the session that shows the
// other screen and sends the pointer and keys over the "remote-input" channel.
import { isConnected, request } from '../net/socket.js';
import { notice } from '../state/notice.js';
import { sameId } from '../util/ids.js';
import { currentWindow, bringForward } from '../windows/window-factory.js';
import { addCandidate, emitRemote, iceConfig, takeQueuedCandidates } from './remote-peer.js';
import { buttonMessage, keyMessage, moveMessage, pictureFraction, wheelMessage } from './remote-input.js';
import { controlModal, statusCard } from './remote-views.js';

const OUTCOME_MS = 4000;

// pending: { targetId, name, code, card } while the request waits; session: the open session. Each is
// replaced as a whole, so a late event for an earlier one finds no match.
export const controller = { pending: null, session: null };

export async function requestRemoteControl(targetId, code, name = 'User') {
  if (!isConnected()) return notice('Not connected', 'error');
  if (controller.session) return notice('A remote control session is already open', 'info');
  if (controller.pending) return notice('A remote control request is already pending', 'info');
  const pending = { targetId, name, code, card: null };
  controller.pending = pending;
  const ack = await request('remote-control-request', { code, targetUserId: targetId });
  if (controller.pending !== pending) return undefined;
  if (!ack?.ok) {
    controller.pending = null;
    return notice(String(ack?.error || 'Could not send remote control request'), 'error');
  }
  pending.card = statusCard(code, `Requesting remote control from ${name}…`, 'Waiting for them to respond.');
  if (!pending.card) notice(`Remote control request sent to ${name}…`, 'info');
  return undefined;
}

function settle(pending, text) {
  controller.pending = null;
  if (!pending.card) return;
  pending.card.set(text);
  setTimeout(() => pending.card.remove(), OUTCOME_MS);
}

// Only the answer to the request still waiting, and only from the user it was sent to.
export function onResponse(p) {
  const pending = controller.pending;
  if (!pending || !p || typeof p !== 'object') return;
  const from = p.from && typeof p.from === 'object' ? p.from : null;
  if (from && from.id !== undefined && from.id !== null && !sameId(from.id, pending.targetId)) return;
  const name = (typeof from?.username === 'string' && from.username) || pending.name || 'User';
  if (p.timedOut) {
    notice(`${name} did not respond`, 'info');
    settle(pending, `${name} did not respond`);
  } else if (!p.accepted) {
    notice(`${name} declined the remote control request`, 'info');
    settle(pending, `${name} declined`);
  } else if (typeof p.sessionId === 'string' && p.sessionId && from && sameId(from.id, pending.targetId)) {
    settle(pending, `${name} accepted — connecting…`);
    startControlling(p.sessionId, pending.targetId, name);
  } else {
    // An acceptance without a session cannot be used; the request is over either way.
    controller.pending = null;
    pending.card?.remove();
  }
}

function send(s, message) {
  if (s.channel?.readyState !== 'open') return;
  try {
    s.channel.send(JSON.stringify(message));
  } catch {
    // A channel closing under us: the session's own end follows.
  }
}

function wireInput(s) {
  const video = s.modal.video;
  const at = (e) => pictureFraction(video.getBoundingClientRect(), video.videoWidth, video.videoHeight, e.clientX, e.clientY);
  video.addEventListener('mousemove', (e) => send(s, moveMessage(at(e))));
  video.addEventListener('mousedown', (e) => {
    video.focus();
    send(s, buttonMessage('down', at(e), e.button));
  });
  video.addEventListener('mouseup', (e) => send(s, buttonMessage('up', at(e), e.button)));
  video.addEventListener('click', () => video.focus());
  video.addEventListener('wheel', (e) => {
    e.preventDefault();
    send(s, wheelMessage(e.deltaY));
  }, { passive: false });
  for (const type of ['keydown', 'keyup']) {
    video.addEventListener(type, (e) => {
      e.preventDefault();
      e.stopPropagation();
      send(s, keyMessage(type, e.key));
    });
  }
  video.addEventListener('contextmenu', (e) => e.preventDefault());
}

async function startControlling(sessionId, targetId, name) {
  const s = { sessionId, targetId, targetName: name, pc: null, channel: null, modal: null, candidates: [] };
  controller.session = s;
  s.modal = controlModal(name, { onStop: () => stopControlling(s, { tell: true }) });
  bringForward(currentWindow());
  wireInput(s);
  let pc;
  try {
    pc = new RTCPeerConnection(iceConfig());
    s.pc = pc;
    s.channel = pc.createDataChannel('remote-input', { ordered: true });
    // The picture comes only from the other side: ask for it in the offer.
    pc.addTransceiver('video', { direction: 'recvonly' });
    pc.ontrack = (e) => {
      if (controller.session !== s) return;
      s.modal.video.srcObject = e.streams?.[0] || new MediaStream([e.track]);
      s.modal.hideStatus();
    };
    pc.onicecandidate = (e) => {
      if (e.candidate && controller.session === s) emitRemote('remote-ice-candidate', { sessionId, candidate: e.candidate.toJSON?.() || e.candidate });
    };
    pc.onconnectionstatechange = () => {
      if (controller.session === s && ['failed', 'closed'].includes(pc.connectionState)) s.modal.status('Connection lost');
    };
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    if (controller.session !== s) return;
    emitRemote('remote-offer', { sessionId, offer: { type: offer.type, sdp: offer.sdp } });
    notice(`Remote control started with ${name}`, 'info');
  } catch {
    if (controller.session === s) s.modal.status('Could not connect');
  }
}

export function stopControlling(s = controller.session, { tell = false } = {}) {
  if (!s || controller.session !== s) return;
  controller.session = null;
  if (tell) emitRemote('remote-control-end', { sessionId: s.sessionId });
  try { s.channel?.close(); } catch { /* already closed */ }
  try { s.pc?.close(); } catch { /* already closed */ }
  s.modal?.remove();
}

export function onAnswer(p) {
  const s = controller.session;
  if (!s || !s.pc || p?.sessionId !== s.sessionId || !p.answer) return;
  s.pc.setRemoteDescription(p.answer).then(() => takeQueuedCandidates(s), () => {
    if (controller.session === s) s.modal.status('Could not connect');
  });
}

export function onCandidate(p) {
  const s = controller.session;
  if (s?.pc && p?.sessionId === s.sessionId && p.candidate) addCandidate(s, p.candidate);
}

// Sign-out and a remote end.
export function endControlling({ tell }) {
  const pending = controller.pending;
  if (pending) {
    controller.pending = null;
    pending.card?.remove();
  }
  stopControlling(controller.session, { tell });
}
