// Remote control on the test server: a request between two online users of one room, its answer or
// time-out, the session it opens, and the offer, answer, candidates and end relayed only between the
// session's two users, each with the sender added as `from`.
import crypto from 'node:crypto';
import { sendTo, socketsOf, userById } from '../people-store.mjs';

export const REMOTE_TTL_MS = 30000;
const RELAYED = ['remote-offer', 'remote-answer', 'remote-ice-candidate', 'remote-control-end'];

export function register(ctx) {
  const { state } = ctx;
  if (ctx.seeded) state.settings.remote_control_enabled = 'true';
  // requestId -> { fromId, toId, code, timer }; sessionId -> { controllerId, targetId }
  state.remote = { requests: new Map(), sessions: new Map() };
  const who = (user) => ({ id: user.id, username: user.username });
  const inRoom = (code, id) => (ctx.commands.roomUsers?.(code) || []).some((u) => String(u.id) === String(id));

  // state.script.remoteTtlMs: the ttlMs sent with the request (null sends none; the server still times out
  // after 30 s then); state.script.remoteSilent: the request is acknowledged but never reaches the target.
  ctx.onEvent('remote-control-request', (s, p) => {
    const me = s.data.user;
    const target = userById(state, p?.targetUserId);
    if (typeof p?.code !== 'string' || !inRoom(p.code, me.id)) return { ok: false, error: 'You are not in this room' };
    if (!target || socketsOf(ctx, target.id).length === 0) return { ok: false, error: 'User is not online' };
    if (String(target.id) === String(me.id)) return { ok: false, error: 'You cannot control your own screen' };
    if (!inRoom(p.code, target.id)) return { ok: false, error: 'User is not in this room' };
    const scripted = state.script.remoteTtlMs;
    const ttlMs = scripted === undefined ? REMOTE_TTL_MS : scripted;
    const requestId = crypto.randomUUID();
    const timer = setTimeout(() => {
      state.remote.requests.delete(requestId);
      sendTo(ctx, me.id, 'remote-control-response', { accepted: false, timedOut: true, from: who(target) });
    }, Number.isFinite(ttlMs) ? ttlMs : REMOTE_TTL_MS);
    timer.unref?.();
    state.remote.requests.set(requestId, { fromId: me.id, toId: target.id, code: p.code, timer });
    if (!state.script.remoteSilent) {
      sendTo(ctx, target.id, 'remote-control-request', { requestId, code: p.code,
        ...(ttlMs === null ? {} : { ttlMs }), from: who(me) });
    }
    return { ok: true };
  });

  ctx.onEvent('remote-control-response', (s, p) => {
    const me = s.data.user;
    const req = state.remote.requests.get(p?.requestId);
    if (!req || String(req.toId) !== String(me.id)) return { ok: false };
    clearTimeout(req.timer);
    state.remote.requests.delete(p.requestId);
    const accepted = p.accepted === true;
    let sessionId;
    if (accepted) {
      sessionId = crypto.randomUUID();
      state.remote.sessions.set(sessionId, { controllerId: req.fromId, targetId: req.toId });
    }
    sendTo(ctx, req.fromId, 'remote-control-response', { accepted, timedOut: false,
      ...(sessionId ? { sessionId } : {}), from: who(me) });
    return { ok: true };
  });

  for (const event of RELAYED) {
    ctx.onEvent(event, (s, p) => {
      const me = s.data.user;
      const session = state.remote.sessions.get(p?.sessionId);
      if (!session) return;
      const ids = [session.controllerId, session.targetId].map(String);
      if (!ids.includes(String(me.id))) return;
      const other = ids[0] === String(me.id) ? ids[1] : ids[0];
      if (event === 'remote-control-end') state.remote.sessions.delete(p.sessionId);
      sendTo(ctx, other, event, { ...p, from: who(me) });
    });
  }

  Object.assign(ctx.commands, {
    remoteSessions: () => [...state.remote.sessions.entries()].map(([sessionId, v]) => ({ sessionId, ...v })),
    remoteRequests: () => [...state.remote.requests.entries()].map(([requestId, v]) => ({ requestId, fromId: v.fromId, toId: v.toId, code: v.code })),
  });
}
