// The test server's conversations and personal lists: who talks with whom, each side's unread count
// and read mark, the channel record each member sees, and the per-user blocks, ignores, reports,
// favourite rooms and keys. Shared by the routes of direct messages, keys and My Connections.
import crypto from 'node:crypto';
import { blockedBy, ensurePeople, friendship, ignoredBy, sendTo, socketsOf, userById } from './people-store.mjs';

export { blockedBy, ignoredBy, sendTo, socketsOf, userById };

export function ensureDirectMessages(state) {
  ensurePeople(state);
  state.conversations ??= [];     // { id, code, members: [idA, idB], listedBy, unread, reads, latestMessageId, latestMessageAt }
  state.reports ??= [];           // { id, reporter_id, type, category, reason, target_user_name, target_channel_name, status, action_taken, created_at }
  state.favourites ??= new Map(); // user id -> Set of room codes
  state.keys ??= new Map();       // user id -> { publicKey, backup }
  state.dmWindows ??= new Set();  // "username|code" while that user's window is announced open
  state.script.buzz ??= null;     // an acknowledgement that replaces the standard one
  state.conversationByCode ??= (code) => state.conversations.find((c) => c.code === code) || null;
  state.openConversation ??= (a, b, opts) => openConversation(state, a, b, opts);
  state.dmChannelsFor ??= (user) => state.conversations.filter((c) => c.listedBy.has(user.id))
    .map((c) => channelRecord(state, c, user)).filter(Boolean);
}

export const isMember = (conv, user) => !!conv && !!user && conv.members.includes(user.id);
export const partnerId = (conv, user) => conv.members.find((id) => id !== user.id) ?? user.id;

export const areFriends = (state, a, b) => friendship(state, a, b)?.status === 'accepted';

// What a member sees of the other: the partner record of the channel.
export function dmTarget(state, user) {
  return {
    id: user.id, username: user.username, display_name: user.displayName ?? user.display_name ?? null,
    avatar: user.avatar ?? null, subColor: user.subColor ?? null, role: user.role ?? null, status: user.status ?? 'offline',
    statusText: user.statusText ?? '', dmFriendsOnly: !!user.dmFriendsOnly, friendsOnlyGrace: !!user.friendsOnlyGrace,
    subTier: user.subTier ?? null,
  };
}

export function channelRecord(state, conv, viewer) {
  const partner = userById(state, partnerId(conv, viewer));
  if (!partner) return null;
  return {
    id: conv.id, code: conv.code, name: partner.displayName || partner.username, is_dm: true,
    dm_target: dmTarget(state, partner), unreadCount: conv.unread.get(viewer.id) || 0,
    latestMessageId: conv.latestMessageId, latestMessageAt: conv.latestMessageAt,
  };
}

export function conversationBetween(state, a, b) {
  return state.conversations.find((c) => c.members.includes(a.id) && c.members.includes(b.id)) || null;
}

// The conversation of the two, made when there is none; listed for the first of them.
export function openConversation(state, a, b, { code } = {}) {
  let conv = conversationBetween(state, a, b);
  if (!conv) {
    const id = 1000 + state.conversations.length + 1;
    conv = { id, code: code || `dm-${crypto.randomBytes(4).toString('hex')}`, members: [a.id, b.id], listedBy: new Set(),
      unread: new Map(), reads: new Map(), latestMessageId: null, latestMessageAt: null };
    state.conversations.push(conv);
  }
  conv.listedBy.add(a.id);
  return conv;
}
