// Friends, requests, blocking and ignoring, and the user search: every change reaches both sides
// as the real server tells them. Self, unknown ids and duplicates change nothing.
import {
  blockedBy, dropFriendship, eitherBlocked, ensurePeople, friendEntry, friendship, ignoredBy, otherUser,
  requestFields, scriptedFailure, sendTo, userById,
} from '../people-store.mjs';

export const SEARCH_LIMIT = 20;

export function register(ctx) {
  const { state } = ctx;
  ensurePeople(state);
  const me = (s) => s.data.user;
  // Each handler may be scripted to fail through state.script.fail.
  const on = (event, fn) => ctx.onEvent(event, (s, p) => scriptedFailure(s, state, event) || fn(s, p && typeof p === 'object' ? p : {}));
  const idList = (set) => [...set].map((id) => userById(state, id)).filter(Boolean)
    .map((u) => ({ user_id: u.id, ...requestFields(u) }));

  on('get-friends', (s) => {
    const mine = state.friendships.filter((f) => f.a === me(s).id || f.b === me(s).id);
    s.emit('friends-list', { friends: mine.map((f) => friendEntry(ctx, me(s).id, f)).filter(Boolean) });
  });
  on('get-blocked-users', (s) => { s.emit('blocked-users-list', { blocked: idList(blockedBy(state, me(s).id)) }); });
  on('get-ignored-users', (s) => { s.emit('ignored-users-list', { ignored: idList(ignoredBy(state, me(s).id)) }); });

  on('search-users', (s, p) => {
    const q = String(p.query ?? '').trim().toLowerCase();
    const users = q.length < 2 ? [] : [...state.users.values()]
      .filter((u) => u.id !== me(s).id && !u.banned &&
        (u.username.toLowerCase().includes(q) || String(u.displayName || '').toLowerCase().includes(q)))
      .slice(0, SEARCH_LIMIT)
      .map((u) => ({ id: u.id, ...requestFields(u), subColor: u.subColor ?? null }));
    s.emit('user-search-results', { users });
  });

  on('send-friend-request', (s, p) => {
    const from = me(s);
    const to = otherUser(state, from, p.targetUserId);
    if (!to || friendship(state, from.id, to.id) || eitherBlocked(state, from.id, to.id)) return undefined;
    state.friendships.push({ a: from.id, b: to.id, status: 'pending', requester: from.id });
    sendTo(ctx, from.id, 'friend-request-sent', { friendId: to.id, ...requestFields(to) });
    sendTo(ctx, to.id, 'friend-request-received', { requesterId: from.id, ...requestFields(from) });
    return undefined;
  });

  // The asking user, the other user of a payload field and the record between them (when both exist).
  const between = (s, id) => {
    const user = me(s);
    const other = otherUser(state, user, id);
    return { user, other, f: other ? friendship(state, user.id, other.id) : null };
  };
  const removed = (to, from) => sendTo(ctx, to.id, 'friend-removed', { friendId: from.id });

  on('friend-request-action', (s, p) => {
    const { user, other: requester, f } = between(s, p.requesterId);
    if (f?.status !== 'pending' || f.requester !== requester.id) return undefined;
    if (p.action === 'accept') {
      f.status = 'accepted';
      sendTo(ctx, user.id, 'friend-request-accepted', { friendId: requester.id, ...requestFields(requester) });
      sendTo(ctx, requester.id, 'friend-request-accepted', { friendId: user.id, ...requestFields(user) });
    } else if (p.action === 'decline') {
      dropFriendship(state, user.id, requester.id);
      removed(requester, user);
    }
    return undefined;
  });

  on('cancel-friend-request', (s, p) => {
    const { user, other, f } = between(s, p.targetUserId);
    if (f?.status !== 'pending' || f.requester !== user.id) return undefined;
    dropFriendship(state, user.id, other.id);
    removed(other, user);
    return undefined;
  });

  on('remove-friend', (s, p) => {
    const { user, other, f } = between(s, p.friendId);
    if (f?.status !== 'accepted') return undefined;
    dropFriendship(state, user.id, other.id);
    removed(user, other);
    removed(other, user);
    return undefined;
  });

  // A block ends any friendship or request between the two.
  const toggle = (event, answer, setFor, adding) => on(event, (s, p) => {
    const user = me(s);
    const target = otherUser(state, user, p.targetUserId);
    if (!target) return undefined;
    const set = setFor(state, user.id);
    if (set.has(target.id) === adding) return undefined;
    if (adding) set.add(target.id);
    else set.delete(target.id);
    if (adding && setFor === blockedBy && dropFriendship(state, user.id, target.id)) removed(target, user);
    sendTo(ctx, user.id, answer, { targetUserId: target.id });
    return undefined;
  });
  toggle('block-user', 'user-blocked', blockedBy, true);
  toggle('unblock-user', 'user-unblocked', blockedBy, false);
  toggle('ignore-user', 'user-ignored', ignoredBy, true);
  toggle('unignore-user', 'user-unignored', ignoredBy, false);
}
