// Room messages on the test server: a store per room with increasing ids, the history and the
// catch-up after an id, sending (with quotes) to everyone with the room open, edits by the author,
// deletions by the author and staff, whispers, typing and reactions; and posting as any user for
// tests (POST /__test/say { username, code, content }, commands.say, commands.fillRoom). Conversations
// share the store and the events (dm-messages.mjs).
import { historyLists } from '../room-admin-store.mjs';
import { dmActions, dmHistory, dmSend } from '../dm-messages.mjs';
import { ensureDirectMessages } from '../dm-store.mjs';
import { ensureMessages, messageRecord, messagesOf } from '../message-store.mjs';
import { roomKey } from './rooms.mjs';

const HISTORY = 100;
const MAX_CONTENT = 100000;

export function register(ctx) {
  const { state } = ctx;
  ensureMessages(state);
  ensureDirectMessages(state);
  const conversation = (p) => (typeof p?.code === 'string' ? state.conversationByCode(p.code) : null);
  const dm = dmActions(ctx);
  const room = (code) => state.channels.find((c) => c && c.code === code && !c.is_dm) || null;
  const listOf = (code) => messagesOf(state, code);
  const record = (user, content, createdAt) => messageRecord(state, user, content, createdAt);

  // Stored and sent to every socket that has the room open, the author's included.
  const post = (user, code, content, extra = {}) => {
    const message = { ...record(user, content), ...extra };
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
    s.emit('message-history', { channelCode: code, messages, ...historyLists(state, code) });
  });

  // A refusal reaches the sender as "error-msg" and changes nothing.
  const refuse = (s, error) => {
    s.emit('error-msg', error);
    return { success: false, error };
  };
  const isOpenHere = (s, code) => !!room(code) && !!state.openRooms.get(s.id)?.has(code);
  const goodContent = (c) => typeof c === 'string' && !!c.trim() && c.length <= MAX_CONTENT;
  const findIn = (code, id) => listOf(code).find((m) => m.id === id) || null;
  const isStaff = (u) => !!u.isAdmin || Number(u.effectiveLevel) >= 50;

  ctx.onEvent('send-message', (s, p) => {
    if (conversation(p)) return dmSend(ctx, s, conversation(p), p);
    const code = p?.code;
    const content = p?.content;
    if (!isOpenHere(s, code)) return refuse(s, 'Join the room first.');
    if (!goodContent(content)) return refuse(s, 'Message is empty or too long.');
    const quoted = Number.isInteger(p.replyTo) ? findIn(code, p.replyTo) : null;
    const extra = quoted ? { replyContext: { id: quoted.id, user_id: quoted.user_id, username: quoted.username,
      content: quoted.content } } : {};
    return { success: true, message: post(s.data.user, code, content, extra) };
  });

  ctx.onEvent('edit-message', (s, p) => {
    if (conversation(p)) return dm.edit(s, p);
    const code = p?.code;
    if (!isOpenHere(s, code)) return refuse(s, 'Join the room first.');
    const m = findIn(code, p?.messageId);
    if (!m) return refuse(s, 'Message not found.');
    if (m.user_id !== s.data.user.id) return refuse(s, 'You can only edit your own messages.');
    if (!goodContent(p.content)) return refuse(s, 'Message is empty or too long.');
    m.content = p.content;
    m.edited_at = new Date().toISOString();
    ctx.io.to(roomKey(code)).emit('message-edited', { channelCode: code, messageId: m.id, content: m.content });
    return { success: true };
  });

  ctx.onEvent('delete-message', (s, p) => {
    if (conversation(p)) return dm.remove(s, p);
    const code = p?.code;
    if (!isOpenHere(s, code)) return refuse(s, 'Join the room first.');
    const list = listOf(code);
    const at = list.findIndex((m) => m.id === p?.messageId);
    if (at < 0) return refuse(s, 'Message not found.');
    if (list[at].user_id !== s.data.user.id && !isStaff(s.data.user)) return refuse(s, 'You cannot delete this message.');
    list.splice(at, 1);
    ctx.io.to(roomKey(code)).emit('message-deleted', { channelCode: code, messageId: p.messageId });
    return { success: true };
  });

  // Whispers reach the sockets of both people that have the room open; they are kept apart from
  // the room's history.
  state.whispers = new Map();  // id -> whisper
  const socketsOf = (userId, code) => [...ctx.io.of('/').sockets.values()]
    .filter((x) => x.data.user?.id === userId && state.openRooms.get(x.id)?.has(code));
  const toBoth = (w, event, payload) => {
    for (const x of new Set([...socketsOf(w.user_id, w.channelCode), ...socketsOf(w.whisper_to, w.channelCode)])) x.emit(event, payload);
  };

  ctx.onEvent('whisper-message', (s, p) => {
    const code = p?.code;
    if (!isOpenHere(s, code)) return refuse(s, 'Join the room first.');
    const target = [...state.users.values()].find((u) => u.id === p?.targetUserId);
    if (!target || target.id === s.data.user.id) return refuse(s, 'Nobody to whisper to.');
    if (!goodContent(p.content)) return refuse(s, 'Message is empty or too long.');
    const message = { ...record(s.data.user, p.content), is_whisper: true, whisper_to: target.id,
      whisper_to_username: target.username };
    state.whispers.set(message.id, { ...message, channelCode: code });
    toBoth(state.whispers.get(message.id), 'whisper-message', { channelCode: code, message });
    return { success: true, message };
  });

  ctx.onEvent('delete-whisper', (s, p) => {
    const w = state.whispers.get(p?.messageId);
    if (!w || w.channelCode !== p?.code) return refuse(s, 'Whisper not found.');
    if (w.user_id !== s.data.user.id) return refuse(s, 'You can only delete your own whispers.');
    state.whispers.delete(w.id);
    toBoth(w, 'whisper-deleted', { channelCode: w.channelCode, messageId: w.id });
    return { success: true };
  });

  ctx.onEvent('typing', (s, p) => {
    if (!isOpenHere(s, p?.code)) return;
    s.to(roomKey(p.code)).emit('user-typing', { channelCode: p.code, username: s.data.user.username });
  });

  ctx.onEvent('toggle-reaction', (s, p) => {
    if (conversation(p)) return dm.react(s, p);
    const code = p?.code;
    if (!isOpenHere(s, code)) return refuse(s, 'Join the room first.');
    const m = findIn(code, p?.messageId);
    if (!m || typeof p.emoji !== 'string' || !p.emoji || p.emoji.length > 64) return refuse(s, 'Cannot react to that.');
    const me = s.data.user;
    const mine = m.reactions.findIndex((r) => r.user_id === me.id && r.emoji === p.emoji);
    if (mine >= 0) m.reactions.splice(mine, 1);
    else m.reactions.push({ emoji: p.emoji, user_id: me.id, username: me.username });
    ctx.io.to(roomKey(code)).emit('reactions-updated', { channelCode: code, messageId: m.id, reactions: m.reactions });
    return { success: true };
  });

  ctx.route('POST', '/__test/say', ({ json }) => {
    const user = state.users.get(json?.username);
    if (!user || !room(json?.code) || typeof json?.content !== 'string') {
      return { status: 400, body: { error: 'a known username, a room code and content are required' } };
    }
    return { body: { message: post(user, json.code, json.content) } };
  });

  Object.assign(ctx.commands, {
    say: (username, code, content) => post(state.users.get(username), code, content),
    messagesOf: (code) => listOf(code),
    // n stored messages, one a minute up to now unless told otherwise; nobody is sent them.
    fillRoom(code, n, { username = 'river', stepMs = 60000, start = Date.now() - n * stepMs, content = (i) => `Message ${i + 1}` } = {}) {
      const user = state.users.get(username);
      const list = listOf(code);
      for (let i = 0; i < n; i++) list.push(record(user, content(i), new Date(start + i * stepMs).toISOString()));
      return list.slice(-n);
    },
  });
}
