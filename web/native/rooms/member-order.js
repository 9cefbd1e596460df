// The order of a room's member list and the signature that tells when a row must be rebuilt; both
// pure over a member record and what the room knows about it.
import { idKey } from './room-state.js';
import { text } from '../messages/message-basics.js';

const num = (v, fallback) => (Number.isFinite(Number(v)) && v !== null && v !== '' ? Number(v) : fallback);

// ctx: { place(id) (1-based place in the raised-hand queue, 0 when none), crownKey(tier) (smaller
// first), lastMicHolder (id), leftAt(id) (when the user left the queue, or undefined) }.
export function sortMembers(members, ctx) {
  const key = (m) => {
    const id = idKey(m.id);
    const place = ctx.place(id);
    return {
      m,
      place: place > 0 ? place : Infinity,
      crown: ctx.crownKey(m.crownSubTier),
      lastMic: ctx.lastMicHolder !== null && ctx.lastMicHolder !== undefined && id === idKey(ctx.lastMicHolder) ? 0 : 1,
      left: num(ctx.leftAt(id), -Infinity),
      join: num(m.joinOrder, Infinity),
    };
  };
  return members.map(key).sort((a, b) => (a.place - b.place) || (a.crown - b.crown) || (a.lastMic - b.lastMic)
    || (b.left === a.left ? 0 : b.left > a.left ? 1 : -1) || (a.join === b.join ? 0 : a.join < b.join ? -1 : 1))
    .map((k) => k.m);
}

const list = (v) => (Array.isArray(v) ? v.join(',') : '');

// Fields joined with "|": whatever a row shows. The role's name and colour are in it because the name
// colour falls back to the role colour.
export function memberSignature(m, { shown, patronRank = 0, roles, restriction }) {
  const role = m.role && typeof m.role === 'object' ? m.role : {};
  return [
    text(m.id), text(m.display_name || m.username), text(shown), text(m.avatar), text(m.avatarShape),
    m.online === false ? '0' : '1', text(m.status), text(m.crownSubTier), text(m.subColor), list(m.badgeTiers),
    list(m.badgeDisplay), String((Number(m.patronSpent) || 0) + (Number(m.patronReceived) || 0)),
    text(m.patronRankDeduction), String(patronRank || 0), roles.tanod ? '1' : '0', roles.kagawad ? '1' : '0',
    roles.kapitan ? '1' : '0', JSON.stringify(restriction), text(role.name), text(role.color),
  ].join('|');
}
