// Raised hands and the snatch of room voice: local changes undone when the server refuses them.
import { emitAck } from '../net/ack.js';
import { userIdOf } from './signalling.js';

async function handChange(v, raise) {
  if (v.isHandRaised === raise || !v.currentChannel) return false;
  v.isHandRaised = raise;
  const { answer } = await emitAck(v.socket, raise ? 'raise-hand' : 'lower-hand', { code: v.currentChannel });
  if (answer?.ok === false && v.isHandRaised === raise) {
    v.isHandRaised = !raise;
    v.onHandChange?.();
  }
  return true;
}

export const raiseHand = (v) => handChange(v, true);
export const lowerHand = (v) => handChange(v, false);

export async function jumpActivate(v) {
  const self = v.localUserId;
  v.jumpUsers.add(self);
  if (!v.inVoice) {
    v.jumpUsers.delete(self);
    throw new Error('Not in voice');
  }
  const { answer } = await emitAck(v.socket, 'jump_activate', { channelCode: v.currentChannel });
  if (answer?.ok) return true;
  v.jumpUsers.delete(self);
  throw new Error(typeof answer?.error === 'string' && answer.error ? answer.error : 'Jump activation failed');
}

export async function jumpDeactivate(v) {
  const self = v.localUserId;
  v.jumpUsers.delete(self);
  const { answer } = await emitAck(v.socket, 'jump_deactivate', { channelCode: v.currentChannel });
  if (answer?.ok) return true;
  v.jumpUsers.add(self);
  throw new Error(typeof answer?.error === 'string' && answer.error ? answer.error : 'Jump deactivation failed');
}

export async function jumpReleaseMic(v) {
  v.jumpUsers.delete(v.localUserId);
  v.setMicOwnerId(null);
  v.switchMicOff();
  const { answer } = await emitAck(v.socket, 'jump_release_mic', { channelCode: v.currentChannel });
  if (answer?.ok) return true;
  throw new Error(typeof answer?.error === 'string' && answer.error ? answer.error : 'Jump mic release failed');
}

const queueOf = (list) => (Array.isArray(list) ? list : [])
  .map((e) => userIdOf(e?.userId))
  .filter((id) => id !== null)
  .map((userId) => ({ userId }));

export function registerHandEvents(v, on) {
  on('hand-raised', (p) => {
    if (userIdOf(p?.userId) === v.localUserId) v.isHandRaised = true;
  });
  on('hand-lowered', (p) => {
    const code = p?.channelCode;
    if (userIdOf(p?.userId) === v.localUserId && (code === undefined || code === null || code === v.currentChannel)) {
      v.isHandRaised = false;
    }
  });
  on('raised-hands-update', (p) => {
    v.raisedHandQueue = queueOf(p?.queue);
    v.raisedHands = new Set(v.raisedHandQueue.map((e) => e.userId));
  });
  on('jump-state-updated', (p) => {
    const self = v.localUserId;
    const listed = (Array.isArray(p?.jumpUsers) ? p.jumpUsers : []).map((x) => userIdOf(x?.id ?? x)).filter((id) => id !== null && id !== self);
    const hadSelf = v.jumpUsers.has(self);
    v.jumpUsers = new Set(listed);
    if (hadSelf) v.jumpUsers.add(self);
  });
}
