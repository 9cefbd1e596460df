// The room microphone on the test server: claiming and releasing the mic, raised hands, the snatch
// (jump) set with the room's snatch_enabled, co-mic invitations, answers and removals, and the room
// moderators' own: lowering another member's hand, taking someone off the mic.
import { userById } from '../people-store.mjs';
import { logRoom, ROOM_DENIED, roomRights } from '../room-admin-store.mjs';
import { codeOf, voiceRoom, voiceTools } from './voice.mjs';

const INVITE_MS = 60000;

export function register(ctx) {
  const { state } = ctx;
  const t = voiceTools(ctx);
  const me = (s) => s.data.user;
  const inVoice = (code, s) => !!code && voiceRoom(state, code).members.get(me(s).id)?.socketId === s.id;
  const nameOf = (u) => u.displayName || u.username;

  const coMicUpdate = (code) => {
    const vr = voiceRoom(state, code);
    t.toVoice(code, 'co-mic-update', { channelCode: code, ownerId: vr.coMic.ownerId, userIds: vr.coMic.userIds });
  };
  const jumpUpdate = (code) => t.toVoice(code, 'jump-state-updated', { channelCode: code, jumpUsers: [...voiceRoom(state, code).jumpUsers] });

  function grant(code, userId) {
    const vr = voiceRoom(state, code);
    vr.micOwnerId = userId;
    if (vr.queue.includes(userId)) {
      vr.queue = vr.queue.filter((id) => id !== userId);
      t.handsUpdate(code);
    }
    t.toVoice(code, 'mic-owner-changed', { channelCode: code, newOwner: userId });
    t.toRoom(code, 'mic-owner-update', { channelCode: code, micOwnerId: userId });
    t.sendUsersUpdate(code);
  }

  // The mic goes free; a member who armed a snatch takes it at once.
  function release(code) {
    const vr = voiceRoom(state, code);
    vr.micOwnerId = null;
    if (vr.coMic.ownerId !== null) {
      vr.coMic = { ownerId: null, userIds: [] };
      coMicUpdate(code);
    }
    t.toVoice(code, 'mic-ownership-released', { channelCode: code });
    t.toRoom(code, 'mic-owner-update', { channelCode: code, micOwnerId: null });
    t.sendUsersUpdate(code);
    const [next] = vr.jumpUsers;
    if (next !== undefined) {
      vr.jumpUsers.delete(next);
      jumpUpdate(code);
      grant(code, next);
    }
  }

  const on = (event, fn) => ctx.onEvent(event, (s, p) => {
    const scripted = t.scripted(event);
    return scripted !== undefined ? scripted : fn(s, p);
  });

  on('mic-claim-ownership', (s, p) => {
    const code = codeOf(p);
    if (!inVoice(code, s)) {
      s.emit('error-msg', 'You are not in voice');
      return { ok: false };
    }
    const vr = voiceRoom(state, code);
    if (vr.micOwnerId !== null && vr.micOwnerId !== me(s).id) {
      s.emit('error-msg', 'Mic is already in use');
      return { ok: false };
    }
    grant(code, me(s).id);
    return { ok: true };
  });
  on('mic-release-ownership', (s, p) => {
    const code = codeOf(p);
    if (inVoice(code, s) && voiceRoom(state, code).micOwnerId === me(s).id) release(code);
  });

  const hand = (raise) => (s, p) => {
    const code = codeOf(p);
    if (!inVoice(code, s)) return { ok: false, error: 'Not in voice' };
    const vr = voiceRoom(state, code);
    const id = me(s).id;
    if (raise && vr.micOwnerId === id) return { ok: false, error: 'You already hold the mic' };
    const had = vr.queue.includes(id);
    if (raise && !had) vr.queue.push(id);
    if (!raise) vr.queue = vr.queue.filter((x) => x !== id);
    s.emit(raise ? 'hand-raised' : 'hand-lowered', { channelCode: code, userId: id });
    if (had !== raise) t.handsUpdate(code);
    return { ok: true };
  };
  on('raise-hand', hand(true));
  on('lower-hand', hand(false));

  on('jump_activate', (s, p) => {
    const code = codeOf(p);
    if (t.room(code)?.snatch_enabled === 0) return { ok: false, error: 'SNATCH is turned off in this room' };
    if (!inVoice(code, s)) return { ok: false, error: 'Not in voice' };
    voiceRoom(state, code).jumpUsers.add(me(s).id);
    jumpUpdate(code);
    return { ok: true };
  });
  on('jump_deactivate', (s, p) => {
    const code = codeOf(p);
    if (!inVoice(code, s)) return { ok: false, error: 'Not in voice' };
    voiceRoom(state, code).jumpUsers.delete(me(s).id);
    jumpUpdate(code);
    return { ok: true };
  });
  on('jump_release_mic', (s, p) => {
    const code = codeOf(p);
    if (!inVoice(code, s) || voiceRoom(state, code).micOwnerId !== me(s).id) return { ok: false, error: 'You do not hold the mic' };
    release(code);
    return { ok: true };
  });

  on('co-mic-invite', (s, p) => {
    const code = codeOf(p);
    const vr = code ? voiceRoom(state, code) : null;
    const target = Number(p?.targetUserId);
    if (!vr || vr.micOwnerId !== me(s).id || !inVoice(code, s)) return { ok: false, error: 'Only the mic owner can invite' };
    if (!vr.members.has(target) || target === me(s).id) return { ok: false, error: 'That member is not in voice' };
    vr.invites.set(target, { ownerId: me(s).id, at: Date.now() });
    t.memberSocket(code, target)?.emit('co-mic-invite', { channelCode: code, ownerId: me(s).id, ownerName: nameOf(me(s)), expiresIn: INVITE_MS });
    return { ok: true };
  });
  on('co-mic-respond', (s, p) => {
    const code = codeOf(p);
    const vr = code ? voiceRoom(state, code) : null;
    const invite = vr?.invites.get(me(s).id);
    if (!invite || vr.micOwnerId !== invite.ownerId || Date.now() - invite.at > INVITE_MS) {
      vr?.invites.delete(me(s).id);
      return { ok: false, error: 'The invitation has expired' };
    }
    vr.invites.delete(me(s).id);
    if (!p.accept) {
      t.memberSocket(code, invite.ownerId)?.emit('co-mic-declined', { channelCode: code, username: me(s).username });
      return { ok: true };
    }
    vr.coMic = { ownerId: invite.ownerId, userIds: [...new Set([...(vr.coMic.ownerId === invite.ownerId ? vr.coMic.userIds : []), me(s).id])] };
    coMicUpdate(code);
    return { ok: true };
  });
  on('co-mic-remove', (s, p) => {
    const code = codeOf(p);
    const vr = code ? voiceRoom(state, code) : null;
    const target = Number(p?.targetUserId);
    if (!vr || vr.micOwnerId !== me(s).id) return { ok: false, error: 'Only the mic owner can remove guests' };
    vr.coMic.userIds = vr.coMic.userIds.filter((id) => id !== target);
    coMicUpdate(code);
    t.memberSocket(code, target)?.emit('mic-removed', { channelCode: code, byName: nameOf(me(s)) });
    return { ok: true };
  });
  // A moderator's refusal: the acknowledgement says why, and without one "error-msg" does.
  const mayModerate = (s, code, right) => {
    const ch = code ? t.room(code) : null;
    return ch && roomRights(state, ch, me(s))[right] ? ch : null;
  };

  on('unraise-hand', (s, p) => {
    const code = codeOf(p);
    if (!mayModerate(s, code, 'moderate')) {
      s.emit('error-msg', ROOM_DENIED);
      return { ok: false, error: ROOM_DENIED };
    }
    const vr = voiceRoom(state, code);
    const target = Number(p.userId);
    if (!vr.queue.includes(target)) return { ok: false, error: 'That hand is not raised' };
    vr.queue = vr.queue.filter((id) => id !== target);
    t.memberSocket(code, target)?.emit('hand-lowered', { channelCode: code, userId: target });
    t.handsUpdate(code);
    return { ok: true };
  });

  // The owner's mic goes free (an armed snatch takes it); a guest leaves the co-mic.
  on('mic-force-remove', (s, p) => {
    const code = codeOf(p);
    const ch = mayModerate(s, code, 'voice');
    if (!ch) return { ok: false, error: ROOM_DENIED };
    const vr = voiceRoom(state, code);
    const target = Number(p.targetUserId);
    const guest = vr.coMic.userIds.includes(target);
    if (vr.micOwnerId !== target && !guest) return { ok: false, error: 'That member is not on the mic' };
    if (guest) {
      vr.coMic.userIds = vr.coMic.userIds.filter((id) => id !== target);
      coMicUpdate(code);
    } else {
      release(code);
    }
    t.memberSocket(code, target)?.emit('mic-removed', { channelCode: code, byName: nameOf(me(s)) });
    logRoom(state, ch, me(s), 'mic_force_remove', { target: userById(state, target), category: 'moderation' });
    return { ok: true };
  });

  on('co-mic-leave', (s, p) => {
    const code = codeOf(p);
    const vr = code ? voiceRoom(state, code) : null;
    if (!vr || !vr.coMic.userIds.includes(me(s).id)) return;
    vr.coMic.userIds = vr.coMic.userIds.filter((id) => id !== me(s).id);
    coMicUpdate(code);
  });
}
