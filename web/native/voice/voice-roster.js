// VoiceRoster: who is in each room's voice, the mic owner, the raised-hand queue and the cameras, as
// the server's room events tell it; out-of-date queues are dropped by their timestamps.
import { userIdOf } from './signalling.js';

const SPEAKING_EXPIRY_MS = 4500;

const rosters = new Map();  // code -> { users, micOwnerId, queue, camUsers }
const extras = new Map();   // code -> { queueTs, leftQueueAt, lastMicOwner, speaking: Map(id -> timer) }

export const voiceRoster = (code) => rosters.get(code) || null;

function extra(code) {
  if (!extras.has(code)) extras.set(code, { queueTs: -Infinity, leftQueueAt: new Map(), lastMicOwner: null, speaking: new Map() });
  return extras.get(code);
}

export const lastMicOwner = (code) => extra(code).lastMicOwner;
export const queueLeftAt = (code, userId) => extra(code).leftQueueAt.get(userId) ?? null;

function ensureRoster(code) {
  if (!rosters.has(code)) rosters.set(code, { users: [], micOwnerId: null, queue: [], camUsers: new Set() });
  return rosters.get(code);
}

// Members as the stage reads them: an id, texts only where texts are expected.
function member(u) {
  const id = userIdOf(u?.id);
  if (id === null) return null;
  const str = (v) => (typeof v === 'string' ? v : '');
  return { ...u, id, username: str(u.username), display_name: str(u.display_name ?? u.displayName), avatar: str(u.avatar),
    isMuted: !!u.isMuted };
}

const queueOf = (list) => (Array.isArray(list) ? list : []).map((e) => userIdOf(e?.userId)).filter((id) => id !== null)
  .map((userId) => ({ userId }));

// The owner rules of every update; { lost } when the user was the owner and no longer is.
function setOwner(code, roster, id, selfId) {
  const before = roster.micOwnerId;
  if (before !== null && id === null) extra(code).lastMicOwner = before;
  if (id !== null) extra(code).lastMicOwner = null;
  roster.micOwnerId = id;
  return { before, lost: before !== null && before === selfId && id !== selfId };
}

export function applyVoiceUsers(code, p, selfId) {
  const roster = ensureRoster(code);
  const users = (Array.isArray(p?.users) ? p.users : []).map(member).filter(Boolean);
  roster.users = users;
  const owner = setOwner(code, roster, userIdOf(p?.micOwnerId), selfId);
  const ts = Number(p?.timestamp);
  const x = extra(code);
  if (Array.isArray(p?.raisedHandQueue) && Number.isFinite(ts) && ts >= x.queueTs) {
    roster.queue = queueOf(p.raisedHandQueue);
    x.queueTs = ts;
  }
  const ids = new Set(users.map((u) => u.id));
  const before = roster.camUsers.size;
  roster.camUsers = new Set([...roster.camUsers].filter((id) => ids.has(id)));
  return { ...owner, camChanged: roster.camUsers.size !== before };
}

export function applyMicOwner(code, p, selfId) {
  const roster = rosters.get(code);
  if (!roster) return null;
  return setOwner(code, roster, userIdOf(p?.micOwnerId), selfId);
}

// false when the update is not newer than the last one applied.
export function applyRaisedHands(code, p, now = Date.now()) {
  const ts = Number(p?.timestamp);
  const x = extra(code);
  if (!Number.isFinite(ts) || ts <= x.queueTs) return false;
  x.queueTs = ts;
  const roster = ensureRoster(code);
  const next = queueOf(p?.queue);
  const stay = new Set(next.map((e) => e.userId));
  for (const e of roster.queue) if (!stay.has(e.userId)) x.leftQueueAt.set(e.userId, now);
  roster.queue = next;
  return true;
}

export function setCamUsers(code, list) {
  ensureRoster(code).camUsers = new Set((Array.isArray(list) ? list : []).map((u) => userIdOf(u?.id)).filter((id) => id !== null));
}

export function setCamUser(code, userId, on) {
  const id = userIdOf(userId);
  if (id === null) return false;
  const cams = ensureRoster(code).camUsers;
  const had = cams.has(id);
  if (on) cams.add(id);
  else cams.delete(id);
  return had !== on;
}

// The server's speaking marks of other users; each lapses 4.5 s after its last "true".
export function markSpeaking(code, userId, speaking, onLapse) {
  const id = userIdOf(userId);
  if (id === null) return;
  const marks = extra(code).speaking;
  clearTimeout(marks.get(id));
  marks.delete(id);
  if (!speaking) return;
  marks.set(id, setTimeout(() => {
    marks.delete(id);
    onLapse?.(id);
  }, SPEAKING_EXPIRY_MS));
}

export const serverSpeaking = (code) => new Set(extras.get(code)?.speaking.keys() || []);

// The room window went: its roster and marks go with it.
export function dropRoster(code) {
  const x = extras.get(code);
  for (const t of x?.speaking.values() || []) clearTimeout(t);
  rosters.delete(code);
  extras.delete(code);
}
