// Room messages on the test server: a store per room with increasing ids, the history and the
// catch-up after an id, sending to everyone with the room open, and posting as any user for tests
// (POST /__test/say { username, code, content }, commands.say, commands.fillRoom). Conversations
// share the store (dm-messages.mjs); edits, deletions and reactions work in both.
import { dmHistory, dmSend, messageActions } from '../dm-messages.mjs';
import { ensureDirectMessages, isMember, sendTo } from '../dm-store.mjs';
import { ensureMessages, messageRecord, messagesOf } from '../message-store.mjs';
import { roomKey } from './rooms.mjs';

const HISTORY = 100;
const MAX_CONTENT = 100000;

export function register(ctx) {
  const { state } = ctx;
  ensureMessages(state);
  ensureDirectMessages(state);
  const conversation = (p) => (typeof p?.code === 'string' ? state.conversationByCode(p.code) : null);
  const room = (code) => state.channels.find((c) => c && c.code === code && !c.is_dm) || null;
  const listOf = (code) => messagesOf(state, code);
  const record = (user, content, createdAt) => messageRecord(state, user, content, createdAt);

  // Stored and sent to every socket that has the room open, the author's included.
  const post = (user, code, content) => {
    const message = record(user, content);
    listOf(code).push(message);
    ctx.io.to(roomKey(code)).emit('new-message', { channelCode: code, message });
    return message;
  };

  ctx.onEvent('get-messages', (s, p) => {
    if (conversation(p)) return dmHistory(ctx, s, conversation(p), p);
    const code = p?.code;
    if (typeof code !== 'string') return;
    const all = room(code) ? listOf(code) : [];
    const messages = Number.isInteger(p.after) ? all.filter((m) => m.id > p.after).slice(0, HISTORY) : all.slice(-HISTORY);
    s.emit('message-history', { channelCode: code, messages, enforcers: [], seniorEnforcers: [], settings: {}, restrictions: {} });
  });

  ctx.onEvent('send-message', (s, p) => {
    if (conversation(p)) return dmSend(ctx, s, conversation(p), p);
    const code = p?.code;
    const content = p?.content;
    if (!room(code) || !(state.openRooms.get(s.id)?.has(code))) return { success: false, error: 'Join the room first.' };
    if (typeof content !== 'string' || !content.trim() || content.length > MAX_CONTENT) {
      return { success: false, error: 'Message is empty or too long.' };
    }
    return { success: true, message: post(s.data.user, code, content) };
  });

  const actions = messageActions(ctx, {
    canSee: (s, code) => {
      const conv = state.conversationByCode(code);
      return conv ? isMember(conv, s.data.user) : !!room(code) && !!state.openRooms.get(s.id)?.has(code);
    },
    deliver: (code, event, payload) => {
      const conv = state.conversationByCode(code);
      if (conv) for (const id of conv.members) sendTo(ctx, id, event, payload);
      else ctx.io.to(roomKey(code)).emit(event, payload);
    },
  });
  ctx.onEvent('edit-message', actions.edit);
  ctx.onEvent('delete-message', actions.remove);
  ctx.onEvent('toggle-reaction', actions.react);

  ctx.route('POST', '/__test/say', ({ json }) => {
    const user = state.users.get(json?.username);
    if (!user || !room(json?.code) || typeof json?.content !== 'string') {
      return { status: 400, body: { error: 'a known username, a room code and content are required' } };
    }
    return { body: { message: post(user, json.code, json.content) } };
  });

  Object.assign(ctx.commands, {
    say: (username, code, content) => post(state.users.get(username), code, content),
    // n stored messages, one a minute up to now unless told otherwise; nobody is sent them.
    fillRoom(code, n, { username = 'river', stepMs = 60000, start = Date.now() - n * stepMs, content = (i) => `Message ${i + 1}` } = {}) {
      const user = state.users.get(username);
      const list = listOf(code);
      for (let i = 0; i < n; i++) list.push(record(user, content(i), new Date(start + i * stepMs).toISOString()));
      return list.slice(-n);
    },
  });
}
