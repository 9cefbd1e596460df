// The patron tier model: tiers and levels from gift points, a user's patron band, the coin amount
// text, and the rank map of the last rankings.
import { api, readJson } from '../net/api.js';

const POINTS_PER_LEVEL = 50000;
const LEVELS_PER_TIER = 100;

export const PATRON_TIERS = Object.freeze([
  ['Premium', '#10b981', '#059669', 'rgba(16,185,129,0.6)', 1],
  ['VIP', '#f59e0b', '#d97706', 'rgba(245,158,11,0.6)', 2],
  ['Elite', '#8b5cf6', '#7c3aed', 'rgba(139,92,246,0.6)', 3],
  ['Legend', '#06b6d4', '#0891b2', 'rgba(6,182,212,0.6)', 4],
  ['Sovereign', '#ec4899', '#db2777', 'rgba(236,72,153,0.6)', 5],
  ['Champion', '#f97316', '#ea580c', 'rgba(249,115,22,0.6)', 5],
  ['Celestial', '#3b82f6', '#2563eb', 'rgba(59,130,246,0.6)', 5],
  ['Mythic', '#f4a261', '#e76f51', 'rgba(244,162,97,0.6)', 5],
  ['Apex', '#ef4444', '#b91c1c', 'rgba(239,68,68,0.7)', 5],
].map(([name, start, end, glow, stars]) => Object.freeze({ name, start, end, glow, stars })));

// { index, tier, level (1 to 100), progress (whole percent) } of points less the deduction.
export function patronTier(points, deduction = 0) {
  const n = Math.max(0, (Number(points) || 0) - (Number(deduction) || 0));
  const steps = Math.floor(n / POINTS_PER_LEVEL);
  const index = Math.min(Math.floor(steps / LEVELS_PER_TIER), PATRON_TIERS.length - 1);
  return {
    index,
    tier: PATRON_TIERS[index],
    level: (steps % LEVELS_PER_TIER) + 1,
    progress: Math.floor(((n % POINTS_PER_LEVEL) / POINTS_PER_LEVEL) * 100),
  };
}

const BANDS = [1, 1, 2, 2, 3, 3, 3, 4, 4];

// The patron of a user record, or null when the user has given and received nothing.
export function patronOf(user) {
  const spent = Number(user?.patronSpent) || 0;
  const received = Number(user?.patronReceived) || 0;
  const total = spent + received;
  if (total <= 0) return null;
  const t = patronTier(total, user?.patronRankDeduction);
  return { ...t, band: BANDS[t.index], spent, received, total };
}

// Hundredths of a coin as the short text of the leaderboard.
export function coinAmountText(amount) {
  const q = Math.floor((Number(amount) || 0) / 100);
  if (q >= 1000000) return `${(q / 1000000).toFixed(2)}M QV`;
  if (q >= 1000) return `${(q / 1000).toFixed(1)}k QV`;
  return `${q} QV`;
}

export const rankings = { patrons: [], rankOf: new Map() };

export function applyRankings(answer) {
  const patrons = Array.isArray(answer?.patrons) ? answer.patrons.filter((p) => p && typeof p === 'object') : null;
  if (!patrons) return false;
  rankings.patrons = patrons;
  rankings.rankOf = new Map(patrons.map((p, i) => [String(p.user_id), i + 1]));
  return true;
}

export const patronRank = (userId) => rankings.rankOf.get(String(userId)) || 0;

const STAR_COLOURS = ['#fde68a', '#fca5a5', '#86efac', '#7dd3fc', '#f9a8d4', '#fdba74', '#c4b5fd', '#99f6e4'];

// The small badge beside a name in member lists: nothing without an id, an invisible placeholder
// for a user who has given and received nothing, else the tier's colours, a star and the level.
export function patronMiniBadge(user) {
  if (user?.id === undefined || user?.id === null || user?.id === '') return null;
  const badge = document.createElement('span');
  badge.className = 'lt-mini';
  const p = patronOf(user);
  if (!p) {
    badge.classList.add('lt-mini--empty');
    badge.style.visibility = 'hidden';
    badge.textContent = '★1';
    return badge;
  }
  badge.style.background = `linear-gradient(135deg, ${p.tier.start}, ${p.tier.end})`;
  badge.style.boxShadow = `0 0 6px ${p.tier.glow}`;
  const star = document.createElement('span');
  star.className = 'lt-mini-star';
  star.textContent = '★';
  star.style.color = STAR_COLOURS[Math.min(Math.floor((p.level - 1) / 12), 7)];
  badge.append(star, String(p.level));
  const rank = patronRank(user.id);
  badge.title = `${p.tier.name} Lv.${p.level}${rank ? ` · #${rank} Patron` : ''}`;
  if (rank === 1) badge.classList.add('lt-mini--pulse');
  return badge;
}

// GET /api/rankings; a failure changes nothing. Resolves true when new rankings were applied.
export async function fetchRankings() {
  try {
    const res = await api('/api/rankings', { auth: true });
    if (!res.ok) return false;
    return applyRankings(await readJson(res));
  } catch {
    return false;
  }
}
