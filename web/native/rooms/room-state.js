// The one per-room store of room roles (Tanod, Kagawad), feature switches, per-user restrictions and
// disabled users, and the listeners that re-apply what depends on them. Ids are kept as text, so that
// 7 and "7" from different events are the same user.
import { isRecord } from '../util/records.js';

const stores = new Map();  // code -> record
const listeners = [];      // fn(code, what)

export const idKey = (v) => (v === undefined || v === null || v === '' ? null : String(v));

const fresh = () => ({
  enforcers: new Set(),
  seniorEnforcers: new Set(),
  settings: {},
  restrictions: new Map(),  // user id -> { voice, text, camera }
  disabled: new Set(),
});

export function roomStore(code) {
  if (!stores.has(code)) stores.set(code, fresh());
  return stores.get(code);
}

export const hasRoomStore = (code) => stores.has(code);

export function onRoomStoreChange(fn) {
  listeners.push(fn);
}

function changed(code, what) {
  for (const fn of [...listeners]) {
    try { fn(code, what); } catch (e) { console.error(e); }
  }
}

const idSet = (list) => new Set((Array.isArray(list) ? list : []).map(idKey).filter((v) => v !== null));

export function setRoles(code, enforcers, seniorEnforcers) {
  const s = roomStore(code);
  s.enforcers = idSet(enforcers);
  s.seniorEnforcers = idSet(seniorEnforcers);
  changed(code, 'roles');
}

// A switch that is missing counts as on; 0 (or "0", false) is off.
export const switchOn = (settings, key) => {
  const v = isRecord(settings) ? settings[key] : undefined;
  return !(v === 0 || v === '0' || v === false);
};

export function setSettings(code, settings) {
  roomStore(code).settings = isRecord(settings) ? { ...settings } : {};
  changed(code, 'settings');
}

const NONE = Object.freeze({ voice: false, text: false, camera: false });
const RESTRICTION_TYPES = ['voice', 'text', 'camera'];

// The list of "message-history": [{ user_id, voice_disabled, text_disabled, camera_disabled }].
function setRestrictionList(code, list) {
  const map = new Map();
  for (const r of Array.isArray(list) ? list : []) {
    const id = isRecord(r) ? idKey(r.user_id) : null;
    if (id === null) continue;
    map.set(id, { voice: !!r.voice_disabled, text: !!r.text_disabled, camera: !!r.camera_disabled });
  }
  roomStore(code).restrictions = map;
  changed(code, 'restrictions');
}

export function setRestriction(code, userId, type, disabled) {
  const id = idKey(userId);
  if (id === null || !RESTRICTION_TYPES.includes(type)) return false;
  const s = roomStore(code);
  s.restrictions.set(id, { ...(s.restrictions.get(id) || NONE), [type]: !!disabled });
  changed(code, 'restrictions');
  return true;
}

export const restrictionOf = (code, userId) => stores.get(code)?.restrictions.get(idKey(userId)) || NONE;

// disabledList: ids, or records with user_id (the Room Options data).
export function setDisabledList(code, list) {
  const ids = (Array.isArray(list) ? list : []).map((v) => idKey(isRecord(v) ? v.user_id : v)).filter((v) => v !== null);
  roomStore(code).disabled = new Set(ids);
  changed(code, 'disabled');
}

export const isDisabledIn = (code, userId) => !!stores.get(code)?.disabled.has(idKey(userId));
export const roomSettings = (code) => stores.get(code)?.settings || {};

// What "message-history" carries, taken before its messages are drawn.
export function takeHistoryLists(code, p) {
  if (!isRecord(p)) return;
  const s = roomStore(code);
  s.enforcers = idSet(p.enforcers);
  s.seniorEnforcers = idSet(p.seniorEnforcers);
  if (p.settings !== undefined) s.settings = isRecord(p.settings) ? { ...p.settings } : {};
  if (p.restrictions !== undefined) {
    setRestrictionList(code, p.restrictions);
    return;
  }
  changed(code, 'history');
}

export function dropRoomStore(code) {
  stores.delete(code);
}
