// The one per-room store of what the member list reads about voice and cameras: the voice users, the
// mic holder and the co-mic users (written by the voice feature), the raised-hand queue, the camera
// users, the last mic holder and the queue-leave times. Ids are kept as text.
import { idKey } from './room-state.js';

const stores = new Map();  // code -> record
const listeners = [];      // fn(code)

// users: null until the voice feature has written the room's voice users (the list then waits for
// no start-up delay); queue: raised hands in order; handsAt: timestamp of the last queue applied.
const fresh = () => ({
  users: null,
  micOwnerId: null,
  coMicIds: [],
  queue: [],
  camUsers: new Set(),
  lastMicHolder: null,
  queueLeftAt: new Map(),
  handsAt: -Infinity,
});

export function voiceState(code) {
  if (!stores.has(code)) stores.set(code, fresh());
  return stores.get(code);
}

export const hasVoiceUsers = (code) => Array.isArray(stores.get(code)?.users);

export function onVoiceStateChange(fn) {
  listeners.push(fn);
}

function changed(code) {
  for (const fn of [...listeners]) {
    try { fn(code); } catch (e) { console.error(e); }
  }
}

// What the voice feature writes: any of { users, micOwnerId, coMicIds }. A mic that becomes free
// remembers who held it; someone taking it clears that.
export function writeVoiceState(code, { users, micOwnerId, coMicIds } = {}) {
  const v = voiceState(code);
  if (users !== undefined) v.users = Array.isArray(users) ? users : [];
  if (micOwnerId !== undefined) {
    const next = idKey(micOwnerId);
    if (next === null && v.micOwnerId !== null) v.lastMicHolder = v.micOwnerId;
    else if (next !== null) v.lastMicHolder = null;
    v.micOwnerId = next;
  }
  if (coMicIds !== undefined) v.coMicIds = (Array.isArray(coMicIds) ? coMicIds : []).map(idKey).filter((x) => x !== null);
  changed(code);
}

const queueIds = (queue) => queue.map((q) => idKey(q && typeof q === 'object' ? q.userId : q)).filter((x) => x !== null);

// A "raised-hands-update": false when it is stale or not a list (nothing changes).
export function applyHands(code, queue, timestamp, now = Date.now()) {
  if (!Array.isArray(queue)) return false;
  const v = voiceState(code);
  const at = Number(timestamp);
  if (Number.isFinite(at)) {
    if (at <= v.handsAt) return false;
    v.handsAt = at;
  }
  const next = queueIds(queue);
  for (const id of v.queue) if (!next.includes(id)) v.queueLeftAt.set(id, now);
  for (const id of next) v.queueLeftAt.delete(id);
  v.queue = next;
  changed(code);
  return true;
}

export function setCamUsers(code, ids) {
  voiceState(code).camUsers = new Set((Array.isArray(ids) ? ids : []).map(idKey).filter((x) => x !== null));
  changed(code);
}

export function setCamUser(code, userId, on) {
  const id = idKey(userId);
  if (id === null) return;
  const set = voiceState(code).camUsers;
  if (on) set.add(id);
  else set.delete(id);
  changed(code);
}

// Closing a room empties its cameras and queue; disposing of it forgets the rest.
export function clearRoomVoiceLists(code) {
  const v = stores.get(code);
  if (!v) return;
  v.camUsers = new Set();
  v.queue = [];
  changed(code);
}

export function dropVoiceState(code) {
  stores.delete(code);
}

export const handPlace = (code, userId) => {
  const at = (stores.get(code)?.queue || []).indexOf(idKey(userId));
  return at < 0 ? 0 : at + 1;
};
