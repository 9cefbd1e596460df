// Direct video calls on the test server: the invitation (membership, friends only, calls switched off),
// the ring to every partner socket, signals relayed between the two members' sockets with the sender's
// other sockets told (fromSelf), and the gone notice when a socket that took part disconnects (the
// "dm_calls_off" switch is the account route's). state.script.dmCallInvite replaces the invitation's answer; commands.silence
// withholds it. commands.dmCallSockets(code) lists the sockets that took part in a call.
import { areFriends, ensureDirectMessages, isMember, partnerId, sendTo, socketsOf, userById } from '../dm-store.mjs';

export function register(ctx) {
  const { state } = ctx;
  ensureDirectMessages(state);
  state.script.dmCallInvite ??= null;
  const inCall = new Map();  // code -> Set of socket ids that invited or signalled
  const me = (s) => s.data.user;
  const took = (code, s) => { if (!inCall.has(code)) inCall.set(code, new Set()); inCall.get(code).add(s.id); };
  const conversationOf = (s, p) => {
    const conv = p && typeof p.code === 'string' ? state.conversationByCode(p.code) : null;
    return isMember(conv, me(s)) ? conv : null;
  };
  const from = (s, conv) => {
    const user = me(s);
    return { channelCode: conv.code, fromSocketId: s.id, fromUserId: user.id, fromUsername: user.displayName || user.username,
      fromAvatar: user.avatar ?? null };
  };

  ctx.onEvent('dm-call-invite', (s, p) => {
    const conv = conversationOf(s, p);
    if (!conv) return { ok: false, error: 'Conversation not found' };
    if (state.script.dmCallInvite) return state.script.dmCallInvite;
    const user = me(s);
    const partner = userById(state, partnerId(conv, user));
    if (!partner || partner.id === user.id) return { ok: false, error: 'Conversation not found' };
    if (!user.isAdmin && !areFriends(state, user.id, partner.id)) return { ok: false, error: 'Video calls are only between friends' };
    if (partner.dmCallsOff) {
      sendTo(ctx, partner.id, 'dm-call-auto-declined', { channelCode: conv.code, fromUsername: user.displayName || user.username });
      return { ok: false, error: `${partner.displayName || partner.username} is not taking video calls` };
    }
    took(conv.code, s);
    const ring = { ...from(s, conv), kind: 'ring', callId: typeof p.callId === 'string' ? p.callId : null, fromSelf: false, toSocketId: null };
    for (const t of socketsOf(ctx, partner.id)) t.emit('dm-call-signal', ring);
    return { ok: true };
  });

  ctx.onEvent('dm-call-signal', (s, p) => {
    const conv = conversationOf(s, p);
    if (!conv || typeof p.kind !== 'string') return undefined;
    const user = me(s);
    const partner = partnerId(conv, user);
    took(conv.code, s);
    const { code, ...fields } = p;
    const base = { ...fields, ...from(s, conv), toSocketId: typeof p.toSocketId === 'string' ? p.toSocketId : null };
    const mine = socketsOf(ctx, user.id).filter((t) => t.id !== s.id);
    const theirs = partner === user.id ? [] : socketsOf(ctx, partner);
    if (base.toSocketId) {
      // Only the two members' sockets can be addressed.
      const target = [...mine, ...theirs].find((t) => t.id === base.toSocketId);
      if (target) target.emit('dm-call-signal', { ...base, fromSelf: mine.includes(target) });
      for (const t of mine) if (t !== target) t.emit('dm-call-signal', { ...base, fromSelf: true, toSocketId: null });
      return undefined;
    }
    for (const t of theirs) t.emit('dm-call-signal', { ...base, fromSelf: false });
    for (const t of mine) t.emit('dm-call-signal', { ...base, fromSelf: true, toSocketId: null });
    return undefined;
  });

  ctx.onConnection((s) => {
    s.on('disconnect', () => {
      for (const [code, ids] of inCall) {
        if (!ids.delete(s.id)) continue;
        const conv = state.conversationByCode(code);
        const user = me(s);
        if (!conv || !user) continue;
        const partner = partnerId(conv, user);
        const note = { channelCode: code, fromSocketId: s.id };
        for (const t of socketsOf(ctx, partner)) t.emit('dm-call-gone', note);
        for (const t of socketsOf(ctx, user.id)) t.emit('dm-call-gone', note);
      }
    });
  });

  Object.assign(ctx.commands, {
    dmCallSockets: (code) => [...(inCall.get(code) || [])],
  });
}
