// Room management on the test server: the topic, greeter, favourites, friend nudges and private-room
// invitations, camera restrictions, the Room Options data and log, switches, type, region, kicks,
// bans, the Tanod and Kagawad lists, undoing bans, kicks and disabled users, and the room avatar
// upload. An allowed change is stored, broadcast and logged; a refused one changes nothing and tells
// the sender with "error-msg".
// state.script.roomAvatar and state.script.removeRoomAvatar script the avatar answers ({ status, body },
// { status, raw } for a malformed answer, or 'hang').
import crypto from 'node:crypto';
import { allowed as mayActOn } from '../admin-rights.mjs';
import { channelView, findChannel, members } from '../channel-store.mjs';
import { acceptedFriendIds, sendTo, userById } from '../people-store.mjs';
import {
  favouritesOf, logPage, logRoom, optionsData, ROOM_DENIED, roomAdmin, roomRights, SWITCHES,
} from '../room-admin-store.mjs';
import { seedRoomAdmin } from '../room-admin-seed.mjs';
import { parseMultipart, storeUpload } from './uploads.mjs';
import { roomKey } from './rooms.mjs';

export const GREETER_MAX = 500;
export const TOPIC_MAX = 10000;
export const AVATAR_MAX = 2 * 1024 * 1024;
const AVATAR_TYPES = { 'image/jpeg': 'jpg', 'image/png': 'png', 'image/gif': 'gif', 'image/webp': 'webp' };
const TYPES = ['private', 'general', 'adult'];
const RESTRICTIONS = ['voice', 'text', 'camera'];

const isRecord = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

export function register(ctx) {
  const { state } = ctx;
  state.script.roomAvatar = undefined;
  state.script.removeRoomAvatar = undefined;
  state.invitations = new Map();  // id -> { id, channelId, from, to }
  if (ctx.seeded) seedRoomAdmin(state);

  const me = (s) => s.data.user;
  const sockets = () => [...ctx.io.of('/').sockets.values()].filter((x) => x.data.user);
  const toAll = (event, payload) => { for (const x of sockets()) x.emit(event, payload); };
  const toRoom = (code, event, payload) => ctx.io.to(roomKey(code)).emit(event, payload);
  const refuse = (s, text) => {
    s.emit('error-msg', text);
    return { success: false, error: text };
  };
  const room = (code) => {
    const ch = typeof code === 'string' ? findChannel(state, code) : null;
    return ch && !ch.is_dm ? ch : null;
  };
  const byId = (id) => state.channels.find((c) => String(c.id) === String(id) && !c.is_dm) || null;
  // The room of a payload field that the user has the named right in, or null after refusing.
  const allowed = (s, ch, right) => {
    if (!ch) { refuse(s, 'Room not found.'); return null; }
    if (!roomRights(state, ch, me(s))[right]) { refuse(s, 'You do not have permission to do that in this room.'); return null; }
    return ch;
  };
  const on = (event, fn) => ctx.onEvent(event, (s, p) => fn(s, isRecord(p) ? p : {}));
  const sendOptions = (s, ch) => s.emit('room-options-data', optionsData(state, ch));

  on('set-channel-topic', (s, p) => {
    const ch = allowed(s, room(p.code), 'topic');
    if (!ch) return undefined;
    if (typeof p.topic !== 'string' || p.topic.length > TOPIC_MAX) return refuse(s, 'Topic is too long.');
    const previousTopic = ch.topic || '';
    ch.topic = p.topic.trim();
    logRoom(state, ch, me(s), 'set_room_topic', { metadata: { topic: ch.topic || null, previousTopic: previousTopic || null } });
    toAll('channel-topic-changed', { code: ch.code, topic: ch.topic });
    return { success: true };
  });

  on('update-channel-greeter-settings', (s, p) => {
    const ch = allowed(s, byId(p.channelId), 'greeter');
    if (!ch) return undefined;
    const config = isRecord(p.greeter_config) ? p.greeter_config : {};
    const segments = (Array.isArray(config.segments) ? config.segments : []).filter((x) => isRecord(x) && typeof x.text === 'string');
    if (segments.reduce((n, x) => n + x.text.length, 0) > GREETER_MAX) return refuse(s, `Greeter message is too long (max ${GREETER_MAX} characters).`);
    const previousEnabled = !!ch.greeter_enabled;
    ch.greeter_enabled = p.greeter_enabled ? 1 : 0;
    ch.greeter_config = JSON.stringify({ segments, image_url: typeof config.image_url === 'string' ? config.image_url : null });
    logRoom(state, ch, me(s), 'update_room_greeter', { metadata: { enabled: !!ch.greeter_enabled, previousEnabled } });
    toAll('channel-greeter-settings-updated', { channelId: ch.id, greeter_enabled: ch.greeter_enabled, greeter_config: ch.greeter_config });
    return { success: true };
  });

  for (const [event, answer, add] of [['favorite-room', 'room-favorited', true], ['unfavorite-room', 'room-unfavorited', false]]) {
    on(event, (s, p) => {
      const ch = byId(p.channelId);
      if (!ch) return refuse(s, 'Room not found.');
      const set = favouritesOf(state, me(s).id);
      if (add) set.add(ch.code);
      else set.delete(ch.code);
      sendTo(ctx, me(s).id, answer, { channelId: ch.id });
      return { success: true };
    });
  }

  // A nudge to a friend who is online: their "room-invite-received".
  on('room-invite-friend', (s, p) => {
    const ch = room(p.channelCode);
    const friend = userById(state, p.targetUserId);
    if (!ch || !friend) return refuse(s, 'Nobody to invite.');
    if (!acceptedFriendIds(state, me(s).id).includes(friend.id)) return refuse(s, 'You can only invite your friends.');
    sendTo(ctx, friend.id, 'room-invite-received', { channelCode: ch.code, channelName: ch.name, inviterUsername: me(s).username });
    logRoom(state, ch, me(s), 'invite_user', { target: friend, metadata: { method: 'friend' }, category: 'moderation' });
    return { success: true };
  });

  // The user menu's invitation to a private room the inviter created waits for an answer; the members
  // directory's "Add to Channel" (staff over that member, any other room) adds the member at once.
  on('invite-to-channel', (s, p) => {
    const ch = byId(p.channelId);
    const target = userById(state, p.targetUserId);
    if (!ch || !target || target.id === me(s).id) return refuse(s, 'Nobody to invite.');
    if (String(ch.created_by) !== String(me(s).id) && mayActOn(me(s), 'kick_user', target)) {
      const ids = Array.isArray(target.channelIds) ? target.channelIds : [];
      if (!ids.includes(ch.id)) target.channelIds = [...ids, ch.id];
      return { success: true };
    }
    if (!roomRights(state, ch, me(s)).type) return refuse(s, 'You do not have permission to do that in this room.');
    const id = state.invitations.size + 1;
    state.invitations.set(id, { id, channelId: ch.id, from: me(s).id, to: target.id });
    sendTo(ctx, target.id, 'room-invitation', { id, channelId: ch.id, channelName: ch.name, inviterUsername: me(s).username });
    logRoom(state, ch, me(s), 'invite_user', { target, metadata: { method: 'invite' }, category: 'moderation' });
    return { success: true, id };
  });

  on('respond-room-invitation', (s, p) => {
    const inv = state.invitations.get(p.invitationId);
    if (!inv || inv.to !== me(s).id) return refuse(s, 'Invitation not found.');
    state.invitations.delete(inv.id);
    const ch = byId(inv.channelId);
    if (p.accept === true && ch) {
      members(state, ch.code).add(me(s).id);
      s.emit('channels-list', state.channels.map((c) => channelView(state, c, me(s))));
    }
    sendTo(ctx, inv.from, 'room-invitation-response', { invitedUsername: me(s).username, accepted: p.accept === true,
      channelName: ch?.name ?? '' });
    return { success: true };
  });

  on('room-set-user-restriction', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'camera');
    const target = ch ? userById(state, p.userId) : null;
    if (!ch) return undefined;
    if (!target || !RESTRICTIONS.includes(p.type)) return refuse(s, 'Nobody to restrict.');
    const a = roomAdmin(state, ch.code);
    const key = String(target.id);
    const was = a.restrictions.get(key) || { voice: false, text: false, camera: false };
    a.restrictions.set(key, { ...was, [p.type]: !!p.disabled });
    logRoom(state, ch, me(s), `room_${p.type}_${p.disabled ? 'disable' : 'enable'}`, { target, category: 'moderation' });
    toRoom(ch.code, 'room:user-restriction-updated', { channelCode: ch.code, userId: target.id, type: p.type, disabled: !!p.disabled });
    return { success: true };
  });

  on('get-room-options-data', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'options');
    if (ch) sendOptions(s, ch);
  });

  on('get-room-logs', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'logs');
    if (ch) s.emit('room-logs-data', logPage(state, ch, p.offset));
  });

  on('room-save-settings', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'options');
    if (!ch) return undefined;
    const a = roomAdmin(state, ch.code);
    const changes = [];
    for (const key of SWITCHES) {
      if (p[key] !== 0 && p[key] !== 1) continue;
      if ((a.settings[key] ?? 1) !== p[key]) changes.push({ key, enabled: p[key] === 1 });
      a.settings[key] = p[key];
    }
    if (changes.length) logRoom(state, ch, me(s), 'room_settings_update', { metadata: { changes } });
    toAll('room:settings_updated', { channelCode: ch.code, settings: { ...a.settings } });
    sendOptions(s, ch);
    return { success: true };
  });

  const typeOf = (ch) => (ch.is_private ? 'private' : ch.room_category === 'adult' ? 'adult' : 'general');
  const categoryFields = (ch) => ({ room_category: ch.room_category, is_private: ch.is_private, code_visibility: ch.code_visibility,
    country_code: ch.country_code ?? null });

  on('set-room-type', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'type');
    if (!ch) return undefined;
    if (!TYPES.includes(p.type) || ch.parent_channel_id) return refuse(s, 'That room type is not available.');
    const previousType = typeOf(ch);
    ch.is_private = p.type === 'private';
    ch.code_visibility = ch.is_private ? 'private' : 'public';
    ch.room_category = p.type === 'adult' ? 'adult' : 'general';
    logRoom(state, ch, me(s), 'set_room_type', { metadata: { type: p.type, previousType } });
    toAll('room:settings_updated', { channelCode: ch.code, settings: { ...roomAdmin(state, ch.code).settings, ...categoryFields(ch) } });
    return { success: true };
  });

  on('set-room-region', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'type');
    if (!ch) return undefined;
    if (typeof p.countryCode !== 'string' || !/^[A-Za-z]{2}$/.test(p.countryCode)) return refuse(s, 'Pick a country.');
    const previous = ch.country_code ?? null;
    ch.country_code = p.countryCode.toUpperCase();
    logRoom(state, ch, me(s), 'set_room_region', { metadata: { countryCode: ch.country_code, previous } });
    toAll('room:settings_updated', { channelCode: ch.code, settings: { ...roomAdmin(state, ch.code).settings, ...categoryFields(ch) } });
    return { success: true };
  });

  // Undoing a ban, a kick or a disable (and disabling, which the user menu does).
  const undo = (event, list, action) => on(event, (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'options');
    if (!ch) return undefined;
    const a = roomAdmin(state, ch.code);
    const before = a[list].length;
    a[list] = a[list].filter((r) => String(r.user_id) !== String(p.userId));
    if (a[list].length === before) return refuse(s, 'Nothing to undo.');
    logRoom(state, ch, me(s), action, { target: userById(state, p.userId), category: 'moderation' });
    sendOptions(s, ch);
    return { success: true };
  });
  undo('room-unban-user', 'bans', 'room_unban_user');
  undo('unkick-user', 'kicks', 'unkick_user');

  on('room-disable-user', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'options');
    const target = ch ? userById(state, p.userId) : null;
    if (!ch) return undefined;
    if (!target) return refuse(s, 'Nobody to change.');
    const a = roomAdmin(state, ch.code);
    const had = a.disabled.some((r) => String(r.user_id) === String(target.id));
    if (p.remove === true) {
      if (!had) return refuse(s, 'Nothing to undo.');
      a.disabled = a.disabled.filter((r) => String(r.user_id) !== String(target.id));
    } else if (!had) {
      a.disabled.push({ user_id: target.id, username: target.username, disabled_by_name: me(s).username,
        reason: typeof p.reason === 'string' ? p.reason : null, created_at: new Date().toISOString() });
    }
    const enabled = p.remove === true;
    logRoom(state, ch, me(s), enabled ? 'room_enable_user' : 'room_disable_user', { target, category: 'moderation' });
    const payload = { channelCode: ch.code, userId: target.id, disabledList: [...a.disabled] };
    toRoom(ch.code, enabled ? 'room:user_enabled' : 'room:user_disabled', payload);
    sendTo(ctx, target.id, enabled ? 'room:user_enabled' : 'room:user_disabled', payload);
    sendOptions(s, ch);
    return { success: true };
  });

  // The member leaves the room and its voice on every window at once, and is told why; a ban also keeps
  // them out (routes/rooms.mjs) until it is undone.
  for (const [event, list, kind] of [['room-kick-user', 'kicks', 'kick'], ['room-ban-user', 'bans', 'ban']]) {
    on(event, (s, p) => {
      const ch = allowed(s, room(p.channelCode), 'moderate');
      const target = ch ? userById(state, p.userId) : null;
      if (!ch) return undefined;
      if (!target || target.id === me(s).id) return refuse(s, 'Nobody to remove.');
      const reason = typeof p.reason === 'string' && p.reason.trim() ? p.reason.trim() : null;
      const a = roomAdmin(state, ch.code);
      a[list] = [...a[list].filter((r) => String(r.user_id) !== String(target.id)), { user_id: target.id, username: target.username,
        banned_by_name: me(s).username, reason, created_at: new Date().toISOString() }];
      logRoom(state, ch, me(s), `room_${kind}_user`, { target, metadata: { reason }, category: 'moderation', severity: 'warning' });
      sendTo(ctx, target.id, kind === 'ban' ? 'room:user_banned' : 'room:user_kicked', { channelCode: ch.code, userId: target.id,
        reason: reason ?? '' });
      ctx.voice.leave(ch.code, target.id);
      ctx.rooms.removeUser(ch.code, target.id);
      if (roomRights(state, ch, me(s)).options) sendOptions(s, ch);
      return { success: true };
    });
  }

  // Administrators and the creator name either rank; a Kagawad alone makes or removes a Tanod who is
  // not a Kagawad. Naming one rank takes the member off the other.
  on('room-set-enforcer', (s, p) => {
    const ch = allowed(s, room(p.channelCode), 'roles');
    const target = ch ? userById(state, p.userId) : null;
    if (!ch) return undefined;
    if (!target) return refuse(s, 'Nobody to change.');
    const a = roomAdmin(state, ch.code);
    const listed = (ids) => ids.some((id) => String(id) === String(target.id));
    const without = (ids) => ids.filter((id) => String(id) !== String(target.id));
    const senior = p.isSenior === true;
    const full = me(s).isAdmin || String(ch.created_by) === String(me(s).id);
    if (!full && (senior || listed(a.seniorEnforcers))) return refuse(s, ROOM_DENIED);
    const key = senior ? 'seniorEnforcers' : 'enforcers';
    if (p.remove === true) {
      if (!listed(a[key])) return refuse(s, 'Nothing to undo.');
      a[key] = without(a[key]);
    } else {
      a.enforcers = without(a.enforcers);
      a.seniorEnforcers = without(a.seniorEnforcers);
      a[key].push(target.id);
    }
    const action = `${p.remove === true ? 'revoke' : 'assign'}_${senior ? 'senior_' : ''}enforcer`;
    logRoom(state, ch, me(s), action, { target, category: 'moderation' });
    toRoom(ch.code, 'room:enforcer-updated', { channelCode: ch.code, enforcers: [...a.enforcers], seniorEnforcers: [...a.seniorEnforcers] });
    return { success: true };
  });

  // The room avatar: multipart field "avatar", 2 MB at most, for those who manage the room.
  const scripted = (value) => (value === 'hang' ? 'hang' : value);
  ctx.route('POST', '/api/upload-room-avatar', ({ req, body, url }) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Authentication required' } };
    if (state.script.roomAvatar) return scripted(state.script.roomAvatar);
    const ch = room(url.searchParams.get('channelCode'));
    if (!ch) return { status: 404, body: { error: 'Room not found' } };
    if (!roomRights(state, ch, user).options) return { status: 403, body: { error: 'Not allowed' } };
    const file = parseMultipart(body, req.headers['content-type']).find((x) => x.name === 'avatar' && x.filename !== null);
    if (!file) return { status: 400, body: { error: 'No image' } };
    if (file.data.length > AVATAR_MAX) return { status: 413, body: { error: 'Image too large (max 2 MB)' } };
    const ext = AVATAR_TYPES[file.type];
    if (!ext) return { status: 400, body: { error: 'JPEG, PNG, GIF or WebP only' } };
    const avatar = storeUpload(state, `room-${crypto.randomBytes(6).toString('hex')}.${ext}`, Buffer.from(file.data), file.type);
    ch.avatar = avatar;
    logRoom(state, ch, user, 'set_room_avatar');
    toAll('channel-avatar-changed', { code: ch.code, avatar });
    return { body: { url: avatar } };
  });

  ctx.route('POST', '/api/remove-room-avatar', ({ req, json }) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Authentication required' } };
    if (state.script.removeRoomAvatar) return scripted(state.script.removeRoomAvatar);
    const ch = room(json?.channelCode);
    if (!ch) return { status: 404, body: { error: 'Room not found' } };
    if (!roomRights(state, ch, user).options) return { status: 403, body: { error: 'Not allowed' } };
    ch.avatar = null;
    logRoom(state, ch, user, 'remove_room_avatar');
    toAll('channel-avatar-changed', { code: ch.code, avatar: null });
    return { body: {} };
  });

  Object.assign(ctx.commands, {
    roomAdmin: (code) => roomAdmin(state, code),
    roomLog: (code) => roomAdmin(state, code).logs,
  });
}
