// The test server's people: friendships stored once per pair, blocks and ignores, who is online, the
// records other users see, sending to every socket of a user, and answers tests script to fail.

export function ensurePeople(state) {
  state.friendships ??= [];          // { a, b, status: 'accepted' | 'pending', requester }
  state.blocks ??= new Map();        // user id -> Set of blocked ids
  state.ignores ??= new Map();       // user id -> Set of ignored ids
  state.reportsCount ??= new Map();  // user id -> open reports the user may see
  state.script.fail ??= new Map();   // socket event -> error text
}

export const userById = (state, id) => [...state.users.values()].find((u) => String(u.id) === String(id)) || null;

export function socketsOf(ctx, userId) {
  return [...ctx.io.of('/').sockets.values()].filter((s) => s.data.user && String(s.data.user.id) === String(userId));
}

export function sendTo(ctx, userId, event, payload) {
  for (const s of socketsOf(ctx, userId)) s.emit(event, payload);
}

export const isOnline = (ctx, user) => !!user && user.status !== 'invisible' && socketsOf(ctx, user.id).length > 0;

export function onlineIds(ctx) {
  return [...ctx.state.users.values()].filter((u) => isOnline(ctx, u)).map((u) => u.id);
}

const pairOf = (f, a, b) => (f.a === a && f.b === b) || (f.a === b && f.b === a);
export const friendship = (state, a, b) => state.friendships.find((f) => pairOf(f, a, b)) || null;
export function dropFriendship(state, a, b) {
  const before = state.friendships.length;
  state.friendships = state.friendships.filter((f) => !pairOf(f, a, b));
  return state.friendships.length !== before;
}
export const otherOf = (f, id) => (f.a === id ? f.b : f.a);

export function acceptedFriendIds(state, id) {
  return state.friendships.filter((f) => f.status === 'accepted' && (f.a === id || f.b === id)).map((f) => otherOf(f, id));
}

// The fields a request event carries about a user.
export const requestFields = (u) => ({ username: u.username, display_name: u.displayName || u.username, avatar: u.avatar ?? null,
  role: u.role ?? null });

// One element of "friends-list", from the other user's live record.
export function friendEntry(ctx, meId, f) {
  const other = userById(ctx.state, otherOf(f, meId));
  if (!other) return null;
  return {
    friend_id: other.id, ...requestFields(other), subColor: other.subColor ?? null, status: f.status,
    direction: f.requester === meId ? 'sent' : 'received', isOnline: isOnline(ctx, other),
    userStatus: other.status || 'online', statusText: other.statusText || '',
  };
}

export const presencePayload = (u, online) => ({ userId: u.id, online, ...requestFields(u) });

const setOf = (map, id) => { if (!map.has(id)) map.set(id, new Set()); return map.get(id); };
export const blockedBy = (state, id) => setOf(state.blocks, id);
export const ignoredBy = (state, id) => setOf(state.ignores, id);
export const eitherBlocked = (state, a, b) => blockedBy(state, a).has(b) || blockedBy(state, b).has(a);

// A scripted failure of a socket event: the user gets the error text, an acknowledgement says so.
export function scriptedFailure(socket, state, event) {
  const error = state.script.fail.get(event);
  if (!error) return null;
  socket.emit('error-msg', error);
  return { success: false, error };
}

// A target id from a payload field: another known user, or null (self and unknown ids do nothing).
export function otherUser(state, me, value) {
  const u = userById(state, value);
  return u && u.id !== me.id ? u : null;
}
