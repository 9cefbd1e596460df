// Room voice on the test server: GET /api/ice-servers, who is in each room's voice (by user, with the
// socket that carries it), joining, leaving and resuming, the relay of offers, answers and candidates,
// speaking flags and the voice roster sent to the room. Scripts: state.script.iceServers,
// state.script.voiceAnswers (event -> acknowledgement), state.script.voiceGraceMs, commands.holdOffers,
// commands.setVoiceBitrate.
import { ROOM_DENIED, roomRights } from '../room-admin-store.mjs';
import { roomKey } from './rooms.mjs';

const DEFAULT_ICE = { iceServers: [{ urls: 'stun:127.0.0.1:3478' }] };

export function voiceState(state) {
  // hooks: what other routes do when someone joins or leaves a room's voice.
  if (!state.voice) state.voice = { rooms: new Map(), bitrates: new Map(), ts: 0, held: [], holdCount: 0, hooks: { join: [], leave: [] } };
  return state.voice;
}

export function voiceRoom(state, code) {
  voiceState(state);
  if (!state.voice.rooms.has(code)) {
    state.voice.rooms.set(code, { members: new Map(), micOwnerId: null, queue: [], jumpUsers: new Set(),
      coMic: { ownerId: null, userIds: [] }, invites: new Map() });
  }
  return state.voice.rooms.get(code);
}

export const codeOf = (p) => (typeof p?.code === 'string' ? p.code : typeof p?.channelCode === 'string' ? p.channelCode : null);

// The room's voice helpers, shared with the microphone routes.
export function voiceTools(ctx) {
  const { state } = ctx;
  const room = (code) => state.channels.find((c) => c && c.code === code && !c.is_dm) || null;
  const socketById = (id) => ctx.io.of('/').sockets.get(id) || null;
  const memberSocket = (code, userId) => {
    const m = voiceRoom(state, code).members.get(userId);
    return m ? socketById(m.socketId) : null;
  };
  const record = (u) => ({ id: u.id, username: u.username, display_name: u.displayName || u.username,
    avatar: u.avatar || null, isMuted: false });
  const nextTimestamp = () => {
    state.voice.ts = Math.max(Date.now(), state.voice.ts + 1);
    return state.voice.ts;
  };
  const toVoice = (code, event, payload, exceptId = null) => {
    for (const [id, m] of voiceRoom(state, code).members) {
      if (id !== exceptId) socketById(m.socketId)?.emit(event, payload);
    }
  };
  const toRoom = (code, event, payload) => ctx.io.to(roomKey(code)).emit(event, payload);
  const usersUpdate = (code) => {
    const vr = voiceRoom(state, code);
    return { channelCode: code, users: [...vr.members.values()].map((m) => record(m.user)), micOwnerId: vr.micOwnerId,
      raisedHandQueue: vr.queue.map((userId) => ({ userId })), timestamp: nextTimestamp() };
  };
  const sendUsersUpdate = (code) => toRoom(code, 'voice-users-update', usersUpdate(code));
  const handsUpdate = (code) => toRoom(code, 'raised-hands-update', { channelCode: code,
    queue: voiceRoom(state, code).queue.map((userId) => ({ userId })), timestamp: nextTimestamp() });
  // A scripted acknowledgement replaces the handler's work.
  const scripted = (event) => state.script.voiceAnswers?.[event];
  return { room, socketById, memberSocket, record, toVoice, toRoom, usersUpdate, sendUsersUpdate, handsUpdate, scripted };
}

export function register(ctx) {
  const { state } = ctx;
  const t = voiceTools(ctx);
  const me = (s) => s.data.user;
  voiceState(state);

  ctx.route('GET', '/api/ice-servers', ({ req }) => {
    if (!ctx.bearer(req)) return { status: 401, body: { error: 'Authentication required' } };
    const s = state.script.iceServers;
    if (s === 'hang') return 'hang';
    if (s && typeof s === 'object') return s;
    return { body: DEFAULT_ICE };
  });

  function leave(code, userId, { keepHand = false, keepCamera = false } = {}) {
    const vr = voiceRoom(state, code);
    const m = vr.members.get(userId);
    if (!m) return;
    clearTimeout(m.graceTimer);
    vr.members.delete(userId);
    vr.jumpUsers.delete(userId);
    vr.invites.delete(userId);
    if (vr.micOwnerId === userId) {
      vr.micOwnerId = null;
      vr.coMic = { ownerId: null, userIds: [] };
      t.toVoice(code, 'mic-ownership-released', { channelCode: code });
      t.toRoom(code, 'mic-owner-update', { channelCode: code, micOwnerId: null });
    } else if (vr.coMic.userIds.includes(userId)) {
      vr.coMic.userIds = vr.coMic.userIds.filter((id) => id !== userId);
      t.toVoice(code, 'co-mic-update', { channelCode: code, ownerId: vr.coMic.ownerId, userIds: vr.coMic.userIds });
    }
    if (!keepHand && vr.queue.includes(userId)) {
      vr.queue = vr.queue.filter((id) => id !== userId);
      t.handsUpdate(code);
    }
    t.toVoice(code, 'voice-user-left', { channelCode: code, user: { id: userId, username: m.user.username } });
    t.sendUsersUpdate(code);
    for (const fn of state.voice.hooks.leave) fn(code, m.user, { keepCamera });
  }

  ctx.voice = { leave };

  ctx.onEvent('voice-join', (s, p) => {
    const code = codeOf(p);
    if (!code || !t.room(code)) return;
    const user = me(s);
    const vr = voiceRoom(state, code);
    const before = vr.members.get(user.id);
    clearTimeout(before?.graceTimer);
    // The others hear of the newcomer before any of its offers can reach them.
    if (!before) t.toVoice(code, 'voice-user-joined', { channelCode: code, user: t.record(user) });
    vr.members.set(user.id, { socketId: s.id, user });
    const others = [...vr.members.values()].filter((m) => m.user.id !== user.id).map((m) => t.record(m.user));
    s.emit('voice-existing-users', { channelCode: code, voiceBitrate: state.voice.bitrates.get(code) || 0,
      micOwnerId: vr.micOwnerId, users: others });
    t.sendUsersUpdate(code);
    for (const fn of state.voice.hooks.join) fn(s, code, user);
  });

  ctx.onEvent('voice-leave', (s, p) => {
    const code = codeOf(p);
    if (code && voiceRoom(state, code).members.get(me(s).id)?.socketId === s.id) leave(code, me(s).id, { keepHand: !!p.keepHand, keepCamera: p.keepCamera === true });
  });

  ctx.onEvent('voice-resume', (s, p) => {
    const code = codeOf(p);
    const scripted = t.scripted('voice-resume');
    if (scripted !== undefined) return scripted;
    const m = code ? voiceRoom(state, code).members.get(me(s).id) : null;
    if (!m) return { ok: false };
    clearTimeout(m.graceTimer);
    m.socketId = s.id;
    const vr = voiceRoom(state, code);
    return { ok: true, users: [...vr.members.values()].filter((x) => x.user.id !== m.user.id).map((x) => t.record(x.user)),
      voiceBitrate: state.voice.bitrates.get(code) || 0, micOwnerId: vr.micOwnerId };
  });

  // Offers, answers and candidates go to the target's voice socket while both are in that room's voice.
  const relay = (event, key) => (s, p) => {
    const code = codeOf(p);
    if (!code) return;
    const vr = voiceRoom(state, code);
    const from = me(s);
    const target = Number(p.targetUserId);
    if (vr.members.get(from.id)?.socketId !== s.id || !vr.members.has(target)) return;
    const deliver = () => t.memberSocket(code, target)?.emit(event, { channelCode: code, from: { id: from.id, username: from.username }, [key]: p[key] });
    if (event === 'voice-offer' && state.voice.holdCount > 0) {
      state.voice.held.push(deliver);
      if (state.voice.held.length >= state.voice.holdCount) {
        const held = state.voice.held.splice(0);
        state.voice.holdCount = 0;
        for (const d of held) d();
      }
      return;
    }
    deliver();
  };
  ctx.onEvent('voice-offer', relay('voice-offer', 'offer'));
  ctx.onEvent('voice-answer', relay('voice-answer', 'answer'));
  ctx.onEvent('voice-ice-candidate', relay('voice-ice-candidate', 'candidate'));

  // The room's voice moderators make a member's window leave and rejoin the voice.
  ctx.onEvent('room-refresh-user-voice', (s, p) => {
    const scripted = t.scripted('room-refresh-user-voice');
    if (scripted !== undefined) return scripted;
    const code = codeOf(p);
    const ch = code ? t.room(code) : null;
    if (!ch || !roomRights(state, ch, me(s)).voice) return { ok: false, error: ROOM_DENIED };
    const target = t.memberSocket(code, Number(p.userId));
    if (!target) return { ok: false, error: 'That member is not in voice' };
    target.emit('voice-refresh-requested', { channelCode: code, byName: me(s).displayName || me(s).username });
    return { ok: true };
  });

  ctx.onEvent('request-voice-users', (s, p) => {
    const code = codeOf(p);
    if (code && t.room(code)) s.emit('voice-users-update', t.usersUpdate(code));
  });
  ctx.onEvent('voice-speaking', (s, p) => {
    const code = codeOf(p);
    if (code && voiceRoom(state, code).members.has(me(s).id)) {
      t.toVoice(code, 'voice-speaking-update', { channelCode: code, userId: me(s).id, speaking: !!p.speaking }, me(s).id);
    }
  });
  ctx.onEvent('pod-speaking', (s, p) => {
    const code = codeOf(p);
    if (code && voiceRoom(state, code).members.has(me(s).id)) {
      t.toRoom(code, 'pod-speaking-update', { channelCode: code, userId: me(s).id, speaking: !!p.speaking });
    }
  });

  // A lost connection leaves voice, at once or after the scripted grace, unless it resumed meanwhile.
  ctx.onConnection((socket) => {
    socket.on('disconnect', () => {
      for (const [code, vr] of state.voice.rooms) {
        for (const [id, m] of vr.members) {
          if (m.socketId !== socket.id) continue;
          const grace = Number(state.script.voiceGraceMs) || 0;
          if (!grace) leave(code, id);
          else {
            m.graceTimer = setTimeout(() => { if (vr.members.get(id) === m && m.socketId === socket.id) leave(code, id); }, grace);
            m.graceTimer.unref?.();
          }
        }
      }
    });
  });

  Object.assign(ctx.commands, {
    voiceMembers: (code) => [...voiceRoom(state, code).members.keys()],
    micOwner: (code) => voiceRoom(state, code).micOwnerId,
    // The next n offers are held and then delivered together, each to its target.
    holdOffers(n = 2) { state.voice.holdCount = n; state.voice.held = []; },
    setVoiceBitrate(code, kbps) {
      state.voice.bitrates.set(code, kbps);
      t.toVoice(code, 'voice-bitrate-updated', { code, channelCode: code, bitrate: kbps });
    },
    // Cuts one user's transports, as their network would.
    dropUser(username) {
      for (const s of ctx.io.of('/').sockets.values()) if (s.data.user?.username === username) s.conn.close();
    },
  });
}
