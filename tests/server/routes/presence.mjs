// Who is online and with which status: each connection gets its own record and the online set; a
// user's first socket in and last socket out, going invisible and coming back, tell the friends;
// "set-status" reaches the user's sockets and the friends.
import {
  acceptedFriendIds, ensurePeople, isOnline, onlineIds, presencePayload, scriptedFailure, sendTo, socketsOf,
} from '../people-store.mjs';

export const STATUSES = ['online', 'away', 'dnd', 'invisible'];
export const STATUS_TEXT_MAX = 128;

export function register(ctx) {
  const { state } = ctx;
  ensurePeople(state);
  const tellFriends = (user, event, payload) => {
    for (const id of acceptedFriendIds(state, user.id)) sendTo(ctx, id, event, payload);
  };

  ctx.onConnection((socket) => {
    const user = socket.data.user || state.userByToken(socket.handshake.auth?.token);
    if (!user) return;
    socket.data.user = user;
    socket.emit('session-info', { ...state.publicUser(user), status: user.status || 'online',
      statusText: user.statusText || '', bio: user.bio || '' });
    socket.emit('global-online-users', { userIds: onlineIds(ctx) });
    socket.emit('reports-count', user.isAdmin
      ? { allowed: true, count: state.reportsCount.get(user.id) || 0 } : { allowed: false, count: 0 });
    if (socketsOf(ctx, user.id).length === 1 && isOnline(ctx, user)) tellFriends(user, 'friend:presence', presencePayload(user, true));
    socket.on('disconnect', () => {
      if (socketsOf(ctx, user.id).length === 0 && user.status !== 'invisible') {
        tellFriends(user, 'friend:presence', presencePayload(user, false));
      }
    });
  });

  ctx.onEvent('set-status', (s, p) => {
    const user = s.data.user;
    const failed = scriptedFailure(s, state, 'set-status');
    if (failed) return failed;
    if (!p || !STATUSES.includes(p.status)) return { success: false, error: 'Invalid status' };
    const was = user.status;
    user.status = p.status;
    user.statusText = String(p.statusText ?? '').slice(0, STATUS_TEXT_MAX);
    sendTo(ctx, user.id, 'status-updated', { status: user.status, statusText: user.statusText });
    if (user.status === 'invisible') {
      if (was !== 'invisible') tellFriends(user, 'friend:presence', presencePayload(user, false));
      return { success: true };
    }
    if (was === 'invisible') tellFriends(user, 'friend:presence', presencePayload(user, true));
    tellFriends(user, 'friend-status-changed', { userId: user.id, status: user.status, statusText: user.statusText });
    return { success: true };
  });

  ctx.onEvent('get-reports-count', (s) => {
    const user = s.data.user;
    s.emit('reports-count', user.isAdmin ? { allowed: true, count: state.reportsCount.get(user.id) || 0 } : { allowed: false, count: 0 });
  });
}
