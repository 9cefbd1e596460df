// The offers, answers and candidates room voice receives. Offers come only from other members in the
// room's voice, answers and candidates only for existing peers. When offers cross, the member with
// the lower user id gives way (rolls back and answers); the other keeps its own offer.
import { createPeer, renegotiate } from './peers.js';

export const userIdOf = (value) => {
  if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 0) return value;
  if (typeof value === 'string' && /^\d{1,15}$/.test(value)) return Number(value);
  return null;
};

// The session id: the first number after the user name on the o= line.
function sdpSessionId(sdp) {
  if (typeof sdp !== 'string') return null;
  const m = /^o=\S+\s+(\d+)/m.exec(sdp);
  return m ? m[1] : null;
}

const isPolite = (localId, remoteId) => Number(localId) < Number(remoteId);

const validDescription = (d, type) => !!d && typeof d === 'object' && d.type === type && typeof d.sdp === 'string';

// A sender with a track whose transceiver no exchange has placed yet.
function hasUnnegotiatedTrack(pc) {
  let list = [];
  try { list = pc.getTransceivers?.() || []; } catch { return false; }
  return list.some((t) => t.sender?.track && t.mid === null && !t.stopped);
}

const dropped = (what, from) => console.warn(`[RoomVoice] dropped ${what} from`, from);

async function addCandidate(pc, candidate) {
  try { await pc.addIceCandidate(candidate); } catch (e) { console.warn('[RoomVoice] ICE candidate refused:', e?.message || e); }
}

async function flushCandidates(peer) {
  const queued = peer.pendingCandidates.splice(0);
  for (const c of queued) await addCandidate(peer.connection, c);
}

// What happens to an offer: 'ignore' (ours is out and we do not give way), 'replace' (a new session
// on the other side), 'answer' (on the existing connection, rolling back our own offer if needed).
function offerAction({ peer, sessionId, polite }) {
  if (!peer) return 'replace';
  const pc = peer.connection;
  const ownOut = peer.makingOffer || pc.signalingState === 'have-local-offer';
  if (ownOut && !polite) return 'ignore';
  if (peer.remoteSessionId !== sessionId) return 'replace';
  return 'answer';
}

export async function handleOffer(v, payload) {
  const from = userIdOf(payload?.from?.id);
  const code = v.currentChannel;
  if (!v.inVoice || from === null || from === v.localUserId || !v.voiceUsers.has(from)) {
    dropped('an offer', payload?.from?.id);
    return;
  }
  const offer = payload.offer;
  if (!validDescription(offer, 'offer')) {
    dropped('a malformed offer', from);
    return;
  }
  // The answer to our own offer may still be going in: that is no crossing, and its session id is
  // what tells a renegotiation from a new connection.
  const applying = v.peers.get(from)?.applyingAnswer;
  if (applying) {
    await applying;
    if (!v.inVoice || v.currentChannel !== code) return;
  }
  const sessionId = sdpSessionId(offer.sdp);
  let peer = v.peers.get(from);
  const action = offerAction({ peer, sessionId, polite: isPolite(v.localUserId, from) });
  if (action === 'ignore') {
    console.info('[RoomVoice] offers crossed; keeping ours to', from);
    return;
  }
  if (action === 'replace') peer = createPeer(v, from, false);
  peer.remoteSessionId = sessionId;
  const pc = peer.connection;
  try {
    if (pc.signalingState !== 'stable') {
      try { await pc.setLocalDescription({ type: 'rollback' }); } catch { /* nothing to roll back */ }
    }
    await pc.setRemoteDescription({ type: 'offer', sdp: offer.sdp });
    await flushCandidates(peer);
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    if (v.peers.get(from) !== peer || !v.inVoice || v.currentChannel !== code) return;
    const local = pc.localDescription || answer;
    v.socket.emit('voice-answer', { code, targetUserId: from, answer: { type: local.type, sdp: local.sdp } });
    // A track added while this offer was on its way (a camera turned on as the member joined, or an
    // own offer rolled back for this one) has no place in the answer: it needs an offer of our own.
    if (hasUnnegotiatedTrack(pc)) renegotiate(v, peer);
  } catch (e) {
    console.warn('[RoomVoice] could not answer the offer from', from, e?.message || e);
  }
}

export async function handleAnswer(v, payload) {
  const from = userIdOf(payload?.from?.id);
  const peer = from === null ? null : v.peers.get(from);
  if (!peer) {
    dropped('an answer', payload?.from?.id);
    return;
  }
  const answer = payload.answer;
  const pc = peer.connection;
  if (!validDescription(answer, 'answer') || pc.signalingState !== 'have-local-offer') {
    dropped('an answer out of turn', from);
    return;
  }
  const applied = (async () => {
    try {
      await pc.setRemoteDescription({ type: 'answer', sdp: answer.sdp });
      // The answerer's session is remembered too: its later offers renegotiate, they do not replace.
      peer.remoteSessionId = sdpSessionId(answer.sdp);
      await flushCandidates(peer);
    } catch (e) {
      console.warn('[RoomVoice] could not apply the answer from', from, e?.message || e);
    }
  })();
  peer.applyingAnswer = applied;
  await applied;
  if (peer.applyingAnswer === applied) peer.applyingAnswer = null;
}

export async function handleCandidate(v, payload) {
  const from = userIdOf(payload?.from?.id);
  const peer = from === null ? null : v.peers.get(from);
  const candidate = payload?.candidate;
  if (!peer || !candidate || typeof candidate !== 'object') {
    dropped('a candidate', payload?.from?.id);
    return;
  }
  if (!peer.connection.remoteDescription) {
    peer.pendingCandidates.push(candidate);
    return;
  }
  await addCandidate(peer.connection, candidate);
}
