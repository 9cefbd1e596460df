// The test server's rooms as each user sees them: membership, the rights to create and manage rooms,
// and new room records. Shared by the routes that list, change and join rooms.
import crypto from 'node:crypto';
import { favouritesOf } from './room-admin-store.mjs';

export const ROOM_NAME_MAX = 50;

// Members per room code, beyond rooms whose record says every user is a member (the seeded Lobby).
export function members(state, code) {
  if (!state.channelMembers) state.channelMembers = new Map();
  if (!state.channelMembers.has(code)) state.channelMembers.set(code, new Set());
  return state.channelMembers.get(code);
}

export const isMember = (state, channel, user) => channel.is_member === true || members(state, channel.code).has(user.id);

// The record one user gets: the stored one with that user's membership.
export const channelView = (state, channel, user) => ({ ...channel, is_member: isMember(state, channel, user),
  isFavorite: favouritesOf(state, user.id).has(channel.code) });

export const findChannel = (state, code) => state.channels.find((c) => c.code === code) || null;

const permissionName = (p) => (typeof p === 'string' ? p : (p && typeof p.name === 'string' ? p.name : ''));

export const mayCreateRooms = (user) => !!user.isAdmin ||
  (Array.isArray(user.permissions) && user.permissions.some((p) => permissionName(p).startsWith('create_channel')));

export const mayManageRoom = (user, channel) => !!user.isAdmin || Number(user.effectiveLevel) >= 50 ||
  String(channel.created_by) === String(user.id);

// A checked room name, or the text of what is wrong with it.
export function roomName(value) {
  const name = typeof value === 'string' ? value.trim() : '';
  if (!name) return { error: 'Room name is required.' };
  if (name.length > ROOM_NAME_MAX) return { error: `Room name is too long (max ${ROOM_NAME_MAX} characters).` };
  return { name };
}

const countryCode = (v) => (typeof v === 'string' && /^[A-Za-z]{2}$/.test(v) && v.toUpperCase() !== 'XX' ? v.toUpperCase() : null);

function newCode(state, name) {
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 24) || 'room';
  let code;
  do code = `${slug}-${crypto.randomBytes(2).toString('hex')}`; while (findChannel(state, code));
  return code;
}

export function addChannel(state, { name, isPrivate = false, roomCategory = 'general', countryCode: cc = null, createdBy = null }) {
  const id = state.channels.reduce((max, c) => Math.max(max, Number(c.id) || 0), 0) + 1;
  const channel = {
    id, code: newCode(state, name), name, is_dm: false, topic: '', is_member: false, voice_enabled: 1,
    room_category: roomCategory === 'adult' ? 'adult' : 'general', is_private: !!isPrivate,
    code_visibility: isPrivate ? 'private' : 'public', country_code: countryCode(cc), created_by: createdBy,
    online_user_count: 0, unreadCount: 0,
  };
  state.channels.push(channel);
  if (createdBy !== null) members(state, channel.code).add(createdBy);
  return channel;
}
