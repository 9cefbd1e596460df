// The subscriptions panel's rules: grouping by type, the expiry states and meters, the summary
// counts, the search, pending payments and the wallets' bars.
import { timeOf } from './member-rules.js';
import { capitalise } from '../util/capitalise.js';

const DAY = 86400000;

export function groupSubs(list) {
  const out = { user: [], room: [], crown: [] };
  for (const s of Array.isArray(list) ? list : []) {
    if (!s || typeof s !== 'object') continue;
    const type = s.sub_type || 'user';
    if (out[type]) out[type].push(s);
  }
  return out;
}

export function expiryState(expiresAt, now = Date.now()) {
  if (expiresAt === null || expiresAt === undefined || expiresAt === '') return { state: 'lifetime', days: null, meter: 100 };
  const t = timeOf(expiresAt);
  if (!Number.isFinite(t)) return { state: 'expired', days: 0, meter: 0 };
  const days = Math.ceil((t - now) / DAY);
  if (days <= 0) return { state: 'expired', days, meter: 0 };
  return { state: days <= 7 ? 'soon' : 'ok', days, meter: Math.min(100, Math.round((days / 30) * 100)) };
}

const shortDate = (v) => {
  const t = timeOf(v);
  return Number.isFinite(t) ? new Date(t).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' }) : '—';
};

export function expiryText(expiresAt, now = Date.now()) {
  const e = expiryState(expiresAt, now);
  if (e.state === 'lifetime') return '∞ No expiry';
  if (e.state === 'expired') return `Expired ${shortDate(expiresAt)}`;
  return `${e.days === 1 ? '1 day left' : `${e.days} days left`} · ${shortDate(expiresAt)}`;
}

const isLive = (s, now = Date.now()) => expiryState(s.expires_at, now).state !== 'expired';
export const isPending = (p) => p?.status === 'submitted' || p?.status === 'pending';

export function summary(groups, payments, now = Date.now()) {
  return { user: groups.user.filter((s) => isLive(s, now)).length, room: groups.room.filter((s) => isLive(s, now)).length,
    crown: groups.crown.filter((s) => isLive(s, now)).length, pending: (Array.isArray(payments) ? payments : []).filter(isPending).length };
}

export function tierChip(tier, lookup) {
  const c = lookup(tier);
  return { name: c?.name || capitalise(tier), colour: c?.color || '#9aa4b2' };
}

export function searchSubs(list, query, lookup) {
  const q = String(query || '').trim().toLowerCase();
  if (!q) return list;
  return list.filter((s) => String(s.username || '').toLowerCase().includes(q) ||
    String(lookup(s.tier)?.name || s.tier || '').toLowerCase().includes(q));
}

export function walletRows(list) {
  const rows = (Array.isArray(list) ? list : []).filter((w) => w && typeof w === 'object');
  const top = Math.max(1, Number(rows[0]?.balance) || 0);
  const peso = new Intl.NumberFormat('en-PH', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  return rows.map((w, i) => ({
    rank: i < 3 ? ['🥇', '🥈', '🥉'][i] : `#${i + 1}`, rankClass: i < 3 ? ['wallet-rank-gold', 'wallet-rank-silver', 'wallet-rank-bronze'][i] : '',
    username: String(w.username ?? ''), amount: `₱${peso.format((Number(w.balance) || 0) / 100)}`,
    bar: Math.max(2, Math.round(((Number(w.balance) || 0) / top) * 100)),
  }));
}

export function paymentTime(v) {
  const t = timeOf(v);
  if (!Number.isFinite(t)) return '—';
  return new Date(t).toLocaleString('en-PH', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit', hour12: true });
}
