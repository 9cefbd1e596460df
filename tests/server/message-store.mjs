// The test server's one message store, for rooms and conversations alike: a list per channel code,
// oldest first, and ids that rise across every channel.
export function ensureMessages(state) {
  state.messages ??= new Map();  // code -> messages, oldest first
  state.nextMessageId ??= 1;
}

export function messagesOf(state, code) {
  ensureMessages(state);
  if (!state.messages.has(code)) state.messages.set(code, []);
  return state.messages.get(code);
}

export function messageRecord(state, user, content, createdAt = new Date().toISOString()) {
  ensureMessages(state);
  return {
    id: state.nextMessageId++, user_id: user.id, username: user.username, content, created_at: createdAt,
    avatar: user.avatar || null, subColor: user.subColor || null, role: null, reactions: [],
  };
}

export function storeMessage(state, user, code, content, createdAt, extra = {}) {
  const message = { ...messageRecord(state, user, content, createdAt), ...extra };
  messagesOf(state, code).push(message);
  return message;
}

export const findMessage = (state, code, id) => messagesOf(state, code).find((m) => m.id === id) || null;
