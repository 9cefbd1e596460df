// Messages of conversations on the test server, in the one message store: history pages with the
// partner's read mark, sending to every socket of both members (content stored untouched, encrypted
// or not), read marks, and the edits, deletions and reactions of their messages.
import { areFriends, blockedBy, channelRecord, isMember, partnerId, sendTo, userById } from './dm-store.mjs';
import { findMessage, messagesOf, storeMessage } from './message-store.mjs';

const HISTORY = 100;
const MAX_CONTENT = 100000;
const MAX_PAGE = 100;

const validId = (v) => Number.isInteger(v) && v > 0 && v < 1e11;

export function dmHistory(ctx, s, conv, p) {
  const user = s.data.user;
  if (!isMember(conv, user)) return undefined;
  const all = messagesOf(ctx.state, conv.code);
  let messages;
  if (validId(p.before)) {
    const limit = Number.isInteger(p.limit) && p.limit > 0 ? Math.min(p.limit, MAX_PAGE) : 50;
    messages = all.filter((m) => m.id < p.before).slice(-limit);
  } else {
    messages = all.slice(-HISTORY);
  }
  const otherReadUpTo = conv.reads.get(partnerId(conv, user)) ?? 0;
  s.emit('message-history', { channelCode: conv.code, messages, dmReadReceipts: { otherReadUpTo } });
  return undefined;
}

// Stored, counted unread for the partner, and sent to every socket of both; a member who does not
// list the conversation (new to it, or deleted it) first gets it as a silent "dm-opened".
export function postToConversation(ctx, author, conv, content, { encrypted = false, createdAt, quiet = false, extra = {} } = {}) {
  const { state } = ctx;
  const message = storeMessage(state, author, conv.code, content, createdAt, { ...extra, ...(encrypted ? { encrypted: true } : {}) });
  conv.latestMessageId = message.id;
  conv.latestMessageAt = message.created_at;
  conv.reads.set(author.id, message.id);
  for (const id of conv.members) {
    if (id !== author.id) conv.unread.set(id, (conv.unread.get(id) || 0) + 1);
  }
  if (quiet) return message;
  for (const id of conv.members) {
    const member = userById(state, id);
    if (!member) continue;
    if (!conv.listedBy.has(id)) {
      conv.listedBy.add(id);
      sendTo(ctx, id, 'dm-opened', { ...channelRecord(state, conv, member), silent: true });
    }
    sendTo(ctx, id, 'new-message', { channelCode: conv.code, message });
  }
  return message;
}

export function dmSend(ctx, s, conv, p) {
  const { state } = ctx;
  const user = s.data.user;
  if (!isMember(conv, user)) return { success: false, error: 'Not a member of this conversation.' };
  const content = p.content;
  if (typeof content !== 'string' || !content.trim() || content.length > MAX_CONTENT) {
    return { success: false, error: 'Message is empty or too long.' };
  }
  const other = userById(state, partnerId(conv, user));
  if (!other || blockedBy(state, other.id).has(user.id) || blockedBy(state, user.id).has(other.id)) {
    return { success: false, error: 'You cannot message this user.' };
  }
  if (other.dmFriendsOnly && !user.isAdmin && !other.friendsOnlyGrace && !areFriends(state, user.id, other.id)) {
    return { success: false, error: 'This user only accepts messages from friends.' };
  }
  return { success: true, message: postToConversation(ctx, user, conv, content, { encrypted: p.encrypted === true }) };
}

export function dmMarkRead(ctx, s, conv, p) {
  const user = s.data.user;
  if (!isMember(conv, user) || !validId(p.messageId)) return { success: false };
  const before = conv.reads.get(user.id) ?? 0;
  if (p.messageId > before) conv.reads.set(user.id, p.messageId);
  const newer = messagesOf(ctx.state, conv.code).filter((m) => m.id > conv.reads.get(user.id) && m.user_id !== user.id);
  conv.unread.set(user.id, newer.length);
  if (p.messageId > before) sendTo(ctx, partnerId(conv, user), 'dm-message-read', { channelCode: conv.code, messageId: p.messageId });
  return { success: true };
}

// Edits, deletions and reactions of a conversation's messages, sent to every socket of both members.
export function dmActions(ctx) {
  const { state } = ctx;
  const canSee = (s, code) => isMember(state.conversationByCode(code), s.data.user);
  const deliver = (code, event, payload) => {
    for (const id of state.conversationByCode(code)?.members || []) sendTo(ctx, id, event, payload);
  };
  const target = (s, p) => {
    if (typeof p?.code !== 'string' || !canSee(s, p.code)) return null;
    const id = typeof p.messageId === 'string' && /^\d+$/.test(p.messageId) ? Number(p.messageId) : p.messageId;
    return validId(id) ? findMessage(state, p.code, id) : null;
  };
  return {
    edit(s, p) {
      const m = target(s, p);
      if (!m || m.user_id !== s.data.user.id) return { success: false, error: 'Message not found.' };
      if (typeof p.content !== 'string' || !p.content.trim() || p.content.length > MAX_CONTENT) {
        return { success: false, error: 'Message is empty or too long.' };
      }
      m.content = p.content;
      m.edited_at = new Date().toISOString();
      deliver(p.code, 'message-edited', { channelCode: p.code, messageId: m.id, content: m.content, edited_at: m.edited_at });
      return { success: true };
    },
    remove(s, p) {
      const m = target(s, p);
      if (!m || (m.user_id !== s.data.user.id && !s.data.user.isAdmin)) return { success: false, error: 'Message not found.' };
      const list = messagesOf(state, p.code);
      list.splice(list.indexOf(m), 1);
      deliver(p.code, 'message-deleted', { channelCode: p.code, messageId: m.id });
      return { success: true };
    },
    react(s, p) {
      const m = target(s, p);
      const emoji = typeof p?.emoji === 'string' ? p.emoji : '';
      if (!m || !emoji || emoji.length > 64) return { success: false };
      const user = s.data.user;
      const at = m.reactions.findIndex((r) => r.emoji === emoji && r.user_id === user.id);
      if (at >= 0) m.reactions.splice(at, 1);
      else m.reactions.push({ emoji, user_id: user.id, username: user.username, subColor: user.subColor ?? null, roleColor: null });
      deliver(p.code, 'reactions-updated', { channelCode: p.code, messageId: m.id, reactions: m.reactions });
      return { success: true };
    },
  };
}
