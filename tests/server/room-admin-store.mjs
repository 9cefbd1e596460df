// The test server's room management state: each room's switches, room roles, per-user restrictions,
// disabled, banned and kicked users and moderation log; the rights that guard changes to them; the
// member records the room's online list carries; favourites per user (room codes). Shared by the routes.
import { userById } from './people-store.mjs';

export const SWITCHES = ['voice_enabled', 'mic_enabled', 'cameras_enabled', 'streams_enabled', 'games_enabled',
  'queue_enabled', 'text_enabled', 'music_enabled', 'media_enabled', 'youtube_enabled', 'ytmusic_enabled', 'ntt_enabled',
  'trivia_enabled', 'podcast_enabled', 'snatch_enabled'];
export const LOG_PAGE = 50;
export const ROOM_DENIED = 'You do not have permission to do that in this room.';

export const allSwitchesOn = () => Object.fromEntries(SWITCHES.map((k) => [k, 1]));

export function roomAdmin(state, code) {
  state.roomAdmin ??= new Map();
  if (!state.roomAdmin.has(code)) {
    state.roomAdmin.set(code, { settings: allSwitchesOn(), enforcers: [], seniorEnforcers: [], restrictions: new Map(),
      disabled: [], bans: [], kicks: [], logs: [] });
  }
  return state.roomAdmin.get(code);
}

const same = (a, b) => a !== undefined && a !== null && b !== undefined && b !== null && String(a) === String(b);
const hasPermission = (u, name) => !!u.isAdmin || (Array.isArray(u.permissions) &&
  u.permissions.some((p) => p === '*' || p === name || p?.name === '*' || p?.name === name));
const level = (u) => Number(u.effectiveLevel) || 0;

// The room roles of a user and what they allow, as the client draws them (the server has the last word).
export function roomRights(state, channel, user) {
  const admin = roomAdmin(state, channel.code);
  const creator = same(channel.created_by, user.id);
  const senior = admin.seniorEnforcers.some((id) => same(id, user.id));
  const enforcer = admin.enforcers.some((id) => same(id, user.id));
  const isAdmin = !!user.isAdmin;
  return {
    options: isAdmin || creator || senior || level(user) >= 50,
    topic: isAdmin || creator || enforcer || hasPermission(user, 'set_channel_topic'),
    greeter: isAdmin || creator || senior || hasPermission(user, 'create_channel'),
    type: isAdmin || creator,
    logs: isAdmin || creator,
    camera: isAdmin || level(user) >= 50 || creator || enforcer,
    // The user menu's room moderation: kicks, bans and other members' raised hands.
    moderate: isAdmin || level(user) >= 50 || creator || senior || enforcer,
    // Other members' mic and voice, and the Tanod list (a Kagawad's own limits are the event's).
    voice: isAdmin || creator || senior,
    roles: isAdmin || creator || senior,
  };
}

// The lists "message-history" carries.
export function historyLists(state, code) {
  const a = roomAdmin(state, code);
  return {
    enforcers: [...a.enforcers], seniorEnforcers: [...a.seniorEnforcers], settings: { ...a.settings },
    restrictions: [...a.restrictions.entries()].map(([id, r]) => ({ user_id: Number(id), voice_disabled: r.voice,
      text_disabled: r.text, camera_disabled: r.camera })),
  };
}

// A log entry of the room, newest first when read.
export function logRoom(state, channel, actor, action, { target = null, metadata = {}, category = 'channels', severity = 'info' } = {}) {
  const a = roomAdmin(state, channel.code);
  a.logs.push({ id: a.logs.length + 1, action, category, severity, actor_name: actor?.username ?? null,
    target_user_name: target?.username ?? null, target_channel_id: channel.id, target_channel_name: channel.name, metadata,
    created_at: new Date().toISOString() });
}

export function logPage(state, channel, offset = 0) {
  const all = [...roomAdmin(state, channel.code).logs].reverse();
  const start = Number.isInteger(offset) && offset > 0 ? offset : 0;
  const logs = all.slice(start, start + LOG_PAGE);
  return { channelCode: channel.code, roomId: channel.id, logs, offset: start, hasMore: start + logs.length < all.length };
}

export function optionsData(state, channel) {
  const a = roomAdmin(state, channel.code);
  return { channelCode: channel.code, settings: { ...a.settings }, disabled: [...a.disabled], bans: [...a.bans], kicks: [...a.kicks] };
}

// The order in which users first opened each room, for the member list's last sort key.
function joinOrder(state, code, userId) {
  state.joinOrders ??= new Map();
  if (!state.joinOrders.has(code)) state.joinOrders.set(code, new Map());
  const orders = state.joinOrders.get(code);
  if (!orders.has(userId)) orders.set(userId, orders.size + 1);
  return orders.get(userId);
}

// One member of a room's online list, as the member list draws it.
export function memberRecord(state, code, user) {
  const online = user.status !== 'away' && user.status !== 'invisible';
  return {
    id: user.id, username: user.username, display_name: user.displayName || user.username, avatar: user.avatar ?? null,
    avatarShape: user.avatarShape || 'circle', online, status: user.status || 'online', crownSubTier: user.crownSubTier ?? null,
    subColor: user.subColor ?? null, role: user.role ?? null, isAdmin: !!user.isAdmin, badgeTiers: user.badgeTiers || [],
    badgeDisplay: user.badgeDisplay || [], patronSpent: user.patronSpent || 0, patronReceived: user.patronReceived || 0,
    patronRankDeduction: user.patronRankDeduction || 0, highlightTier: user.highlightTier ?? null,
    joinOrder: joinOrder(state, code, user.id),
  };
}

export function favouritesOf(state, userId) {
  state.favourites ??= new Map();
  if (!state.favourites.has(userId)) state.favourites.set(userId, new Set());
  return state.favourites.get(userId);
}

export const userRecord = (state, id) => userById(state, id);
