// Rooms on the test server: membership, which rooms each user has open (per socket), the per-user
// room limit (user.roomLimit, none in the seed), the room's online users, read marks,
// announcements, and the user counts every client is sent when someone opens or leaves a room, and
// the room's own online list ("online-users") that its members are sent then.
import { isMember, members } from '../channel-store.mjs';
import { memberRecord, roomAdmin } from '../room-admin-store.mjs';
import { dmMarkRead } from '../dm-messages.mjs';
import { ensureDirectMessages } from '../dm-store.mjs';

export const roomKey = (code) => `room:${code}`;

export function register(ctx) {
  const { state } = ctx;
  state.openRooms = new Map();    // socket id -> Set of codes open on that socket
  state.announcements = [];       // { id, senderName, content, createdAt, bannerUrl }
  state.reads = new Map();        // "username|code" -> newest message id seen
  const me = (s) => s.data.user;
  const room = (code) => state.channels.find((c) => c && c.code === code && !c.is_dm) || null;
  const sockets = () => [...ctx.io.of('/').sockets.values()];
  const openOn = (s) => state.openRooms.get(s.id) || new Set();

  // The rooms a user has open on any of their sockets, in the order first opened.
  const openBy = (username) => [...new Set(sockets().filter((s) => me(s)?.username === username)
    .flatMap((s) => [...openOn(s)]))];
  const usersIn = (code) => {
    const seen = new Map();
    for (const s of sockets()) if (openOn(s).has(code) && me(s)) seen.set(me(s).id, memberRecord(state, code, me(s)));
    return [...seen.values()];
  };
  // Everyone with the room open hears who is in it whenever someone opens or leaves it.
  const tellRoom = (code) => ctx.io.to(roomKey(code)).emit('online-users', { channelCode: code, users: usersIn(code) });
  state.roomCounts = () => Object.fromEntries(state.channels.filter((c) => c && !c.is_dm).map((c) => [c.code, usersIn(c.code).length]));
  const broadcastCounts = () => ctx.io.emit('channel-user-counts', state.roomCounts());

  const close = (s, code) => {
    const set = state.openRooms.get(s.id);
    if (!set?.delete(code)) return false;
    s.leave(roomKey(code));
    return true;
  };

  ctx.onEvent('join-channel', (s, p) => {
    const ch = room(p?.code);
    if (!ch) return;
    if (ch.is_private && !isMember(state, ch, me(s))) {
      s.emit('error-msg', 'This room is private.');
      return;
    }
    members(state, ch.code).add(me(s).id);
    s.emit('channel-joined', { code: ch.code });
  });

  ctx.onEvent('request-online-users', (s, p) => {
    const ch = room(p?.code);
    if (!ch) return;
    const user = me(s);
    const ban = roomAdmin(state, ch.code).bans.find((b) => String(b.user_id) === String(user.id));
    if (ban) {
      s.emit('room:user_banned', { channelCode: ch.code, userId: user.id, reason: ban.reason ?? '' });
      return;
    }
    if (!openOn(s).has(ch.code)) {
      const current = openBy(user.username).filter((c) => c !== ch.code);
      if (Number.isInteger(user.roomLimit) && current.length >= user.roomLimit) {
        s.emit('room-join-limit-reached', { channelCode: ch.code, channelName: ch.name, subTier: user.subTier ?? null,
          roomLimit: user.roomLimit, currentRooms: current.map((c) => ({ code: c, name: room(c)?.name || c })) });
        return;
      }
      if (!state.openRooms.has(s.id)) state.openRooms.set(s.id, new Set());
      state.openRooms.get(s.id).add(ch.code);
      s.join(roomKey(ch.code));
      broadcastCounts();
      s.to(roomKey(ch.code)).emit('online-users', { channelCode: ch.code, users: usersIn(ch.code) });
    }
    s.emit('room-modal-online-users', { channelCode: ch.code, users: usersIn(ch.code) });
  });

  ctx.onEvent('leave-room-modal', (s, p) => {
    if (typeof p?.code === 'string' && close(s, p.code)) {
      broadcastCounts();
      tellRoom(p.code);
    }
    return { success: true };
  });
  ctx.onEvent('get-active-announcements', () => ({ success: true, announcements: state.announcements }));
  ensureDirectMessages(state);
  ctx.onEvent('mark-read', (s, p) => {
    const conv = typeof p?.code === 'string' ? state.conversationByCode(p.code) : null;
    if (conv) return dmMarkRead(ctx, s, conv, p);
    if (typeof p?.code !== 'string' || !Number.isInteger(p?.messageId)) return { success: false };
    state.reads.set(`${me(s).username}|${p.code}`, p.messageId);
    return { success: true };
  });

  ctx.onConnection((socket) => {
    socket.on('disconnect', () => {
      const had = [...openOn(socket)];
      state.openRooms.delete(socket.id);
      if (had.length) broadcastCounts();
      for (const code of had) tellRoom(code);
    });
  });

  // A member kicked or banned leaves the room on every window at once, whatever those windows do.
  ctx.rooms = {
    removeUser(code, userId) {
      const closed = sockets().filter((s) => String(me(s)?.id) === String(userId) && close(s, code));
      if (!closed.length) return;
      broadcastCounts();
      tellRoom(code);
    },
  };

  Object.assign(ctx.commands, {
    openRoomsOf: (username) => openBy(username),
    roomUsers: (code) => usersIn(code),
  });
}
