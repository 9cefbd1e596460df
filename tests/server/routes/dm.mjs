// Conversations on the test server: starting and deleting them, the buzz with its acknowledgement
// (state.script.buzz replaces it; commands.silence('dm-buzz') withholds it), windows announced open,
// the unread conversations sent on connect, and posting into one as any user for tests
// (commands.dmSay(username, code, content, { encrypted })).
import { postToConversation } from '../dm-messages.mjs';
import {
  blockedBy, channelRecord, ensureDirectMessages, isMember, openConversation, partnerId, sendTo, userById,
} from '../dm-store.mjs';
import { seedDirectMessages } from '../seed/dm.mjs';

export function register(ctx) {
  const { state } = ctx;
  ensureDirectMessages(state);
  if (ctx.seeded && state.users.has('demo') && state.users.has('river')) {
    seedDirectMessages(state, (user, code, content, createdAt) =>
      postToConversation(ctx, user, state.conversationByCode(code), content, { createdAt, quiet: true }));
  }
  const me = (s) => s.data.user;
  const on = (event, fn) => ctx.onEvent(event, (s, p) => fn(s, p && typeof p === 'object' ? p : {}));
  const mine = (s, p) => {
    const conv = typeof p.code === 'string' ? state.conversationByCode(p.code) : null;
    return isMember(conv, me(s)) ? conv : null;
  };

  on('start-dm', (s, p) => {
    const user = me(s);
    const target = userById(state, p.targetUserId);
    if (!target || target.id === user.id || blockedBy(state, target.id).has(user.id)) {
      s.emit('error-msg', 'Could not start a conversation with this user.');
      return undefined;
    }
    const conv = openConversation(state, user, target);
    sendTo(ctx, user.id, 'dm-opened', channelRecord(state, conv, user));
    return undefined;
  });

  // Leaves the deleter's list; a conversation nobody lists any more goes with its messages.
  on('delete-dm', (s, p) => {
    const conv = mine(s, p);
    if (!conv) return undefined;
    conv.listedBy.delete(me(s).id);
    conv.unread.delete(me(s).id);
    state.dmWindows.delete(`${me(s).username}|${conv.code}`);
    if (conv.listedBy.size === 0) {
      state.conversations.splice(state.conversations.indexOf(conv), 1);
      state.messages.delete(conv.code);
    }
    sendTo(ctx, me(s).id, 'channel-deleted', { code: conv.code });
    return undefined;
  });

  on('dm-buzz', (s, p) => {
    const conv = mine(s, p);
    if (!conv) return { ok: false, error: 'Conversation not found.' };
    if (state.script.buzz) return state.script.buzz;
    sendTo(ctx, partnerId(conv, me(s)), 'dm-buzz', { channelCode: conv.code, fromUserId: me(s).id, fromUsername: me(s).username });
    return { ok: true };
  });

  on('dm-window-open', (s, p) => {
    if (mine(s, p)) state.dmWindows.add(`${me(s).username}|${p.code}`);
    return undefined;
  });
  on('dm-window-close', (s, p) => {
    state.dmWindows.delete(`${me(s).username}|${p.code}`);
    return undefined;
  });

  // Runs before the handshake module has put the user on the socket.
  ctx.onConnection((socket) => {
    const user = state.userByToken(socket.handshake.auth?.token);
    if (!user) return;
    const threads = state.conversations.filter((c) => c.listedBy.has(user.id) && (c.unread.get(user.id) || 0) > 0)
      .map((c) => channelRecord(state, c, user)).filter(Boolean);
    if (threads.length) socket.emit('offline-dms', { threads });
  });

  Object.assign(ctx.commands, {
    conversation: (code) => state.conversationByCode(code),
    dmSay(username, code, content, options = {}) {
      const conv = state.conversationByCode(code);
      const user = state.users.get(username);
      if (!conv || !isMember(conv, user)) throw new Error(`${username} is not in ${code}`);
      return postToConversation(ctx, user, conv, content, options);
    },
    dmWindowsOf: (username) => [...state.dmWindows].filter((k) => k.startsWith(`${username}|`)).map((k) => k.slice(username.length + 1)),
  });
}
