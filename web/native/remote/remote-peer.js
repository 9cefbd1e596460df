// What both sides of remote control share: the socket emits, the peer connections' STUN servers (a
// build setting) and candidates held until the remote description is there.
import { STUN_FALLBACK } from '../config.js';
import { clientState } from '../state/client-state.js';

export const iceConfig = () => ({ iceServers: STUN_FALLBACK.map((urls) => ({ urls })) });

export function emitRemote(event, payload) {
  const socket = clientState.socket;
  if (!socket?.connected) return;
  try {
    socket.emit(event, payload);
  } catch (e) {
    console.warn('[RemoteControl]', event, e);
  }
}

// s: a session record with pc and candidates.
export function addCandidate(s, candidate) {
  if (!s.pc.remoteDescription) {
    s.candidates.push(candidate);
    return;
  }
  s.pc.addIceCandidate(candidate).catch(() => {});
}

export function takeQueuedCandidates(s) {
  const list = s.candidates.splice(0);
  for (const c of list) s.pc.addIceCandidate(c).catch(() => {});
}
