// The room list's rules over channel records: which rooms are listed under which category, who may
// open, manage and create rooms, the owner colour and its text colours, and the count text.
import { atLevel, hasPermissionStartingWith } from '../state/user-rights.js';
import { hexRgba } from '../util/colour.js';
import { sameId } from '../util/ids.js';

export const CATEGORIES = ['general', 'private', 'adult', 'active'];

export const isPrivateRoom = (room) => !!room.is_private || room.code_visibility === 'private' ||
  room.code_visibility === 'invite_only';

export const isAdultRoom = (room) => room.room_category === 'adult';

// Direct-message channels and sub-channels are never listed.
export const isListCandidate = (room) => !!room && typeof room === 'object' && !room.is_dm && !room.parent_channel_id;

// The plain category filter, used when the room-region script is not there. A private room belongs to
// "private" alone (also when it is an 18+ room), so each room a user may see is under one category.
export function inCategory(room, category, me, active) {
  if (isPrivateRoom(room)) {
    return category === 'private' && (!!room.is_member || !!me?.isAdmin || sameId(room.created_by, me?.id));
  }
  if (category === 'private') return false;
  if (isAdultRoom(room)) return category === 'adult';
  if (category === 'adult') return false;
  if (category === 'active') return active.has(room.code);
  return category === 'general';
}

// A private room opens only for its members, also for its creator and administrators.
export const mayOpenRoom = (room) => !!room && !(isPrivateRoom(room) && !room.is_member);

export const mayManageRoom = (room, me) => !!me && (atLevel(me, 50) || sameId(room.created_by, me.id));

export const mayCreateRooms = (me) => !!me && hasPermissionStartingWith(me, 'create_channel');

export function matchesSearch(room, text) {
  if (!text) return true;
  const has = (v) => typeof v === 'string' && v.toLowerCase().includes(text);
  return has(room.name) || has(room.topic);
}

export function userCount(room, counts) {
  const n = counts && Object.prototype.hasOwnProperty.call(counts, room.code) ? counts[room.code] : undefined;
  const v = Number(n ?? room.online_user_count);
  return Number.isFinite(v) && v > 0 ? Math.floor(v) : 0;
}

// The row's custom properties for the owner's colour, or null when the colour is not valid.
export function ownerColourStyle(value) {
  const c = hexRgba(value);
  if (!c) return null;
  const [r, g, b] = c;
  const dark = (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.58;
  return {
    '--room-color': value,
    '--room-color-rgb': `${r},${g},${b}`,
    '--header-fg': dark ? 'rgba(0,0,0,0.85)' : '#ffffff',
    '--header-fg-muted': dark ? 'rgba(0,0,0,0.58)' : 'rgba(255,255,255,0.74)',
  };
}

export const countText = (n) => `· ${n} ${n === 1 ? 'room' : 'rooms'}`;
