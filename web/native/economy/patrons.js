// The patron tier model: tiers and levels from gift points, a user's patron band and mini badge, the
// coin amount text, and the last rankings with their rank map (loaded, pushed, and told to screens).
import { api, readJson, token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { clientState } from '../state/client-state.js';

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

// Rows 1 to 3 of the leaderboard, then every other row.
const MEDALS = Object.freeze([
  { icon: '🥇', start: '#f59e0b', end: '#d97706' },
  { icon: '🥈', start: '#94a3b8', end: '#64748b' },
  { icon: '🥉', start: '#cd7f32', end: '#a56520' },
]);
const PLAIN_MEDAL = Object.freeze({ icon: '', start: '#6366f1', end: '#6366f1' });
export const medalOf = (rank) => MEDALS[rank - 1] || PLAIN_MEDAL;

const STAR_COLOURS = Object.freeze(['#fde68a', '#fca5a5', '#86efac', '#7dd3fc', '#f9a8d4', '#fdba74', '#c4b5fd', '#99f6e4']);
export const starColour = (level) => STAR_COLOURS[Math.min(Math.floor((level - 1) / 12), STAR_COLOURS.length - 1)];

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

// Hundredths of a coin as the short text of the leaderboard. Decimals are cut, not rounded, so that
// 999,999 coins never read "1000.0k".
export function coinAmountText(amount) {
  const q = Math.floor((Number(amount) || 0) / 100);
  if (q >= 1000000) return `${(Math.floor(q / 10000) / 100).toFixed(2)}M QV`;
  if (q >= 1000) return `${(Math.floor(q / 100) / 10).toFixed(1)}k QV`;
  return `${q} QV`;
}

export const rankings = { patrons: [], rankOf: new Map() };

export const patronRank = (userId) => rankings.rankOf.get(String(userId)) || 0;

// The small badge beside a name in member lists: nothing without an id, an invisible placeholder
// for someone who never gave or received, else the tier's colours, a star and the level.
export function patronMiniBadge(user) {
  if (!user || user.id === undefined || user.id === null || user.id === '') return null;
  const el = document.createElement('span');
  el.className = 'lt-mini';
  const patron = patronOf(user);
  if (!patron) {
    el.classList.add('lt-mini--empty');
    el.setAttribute('aria-hidden', 'true');
    return el;
  }
  el.style.setProperty('--lt-start', patron.tier.start);
  el.style.setProperty('--lt-end', patron.tier.end);
  el.style.setProperty('--lt-glow', patron.tier.glow);
  const star = document.createElement('span');
  star.className = 'lt-mini-star';
  star.style.color = starColour(patron.level);
  star.textContent = '★';
  const level = document.createElement('span');
  level.className = 'lt-mini-level';
  level.textContent = String(patron.level);
  el.append(star, level);
  const rank = patronRank(user.id);
  el.title = `${patron.tier.name} Lv.${patron.level}${rank ? ` · #${rank} Patron` : ''}`;
  if (rank === 1) el.classList.add('lt-mini--pulse');
  return el;
}

const appliedListeners = [];

// Screens that show ranks or patrons redraw when new rankings are in.
export function onRankingsApplied(fn) {
  appliedListeners.push(fn);
}

// Rankings that are not a list change nothing; entries that are not records are dropped.
function applyRankings(answer) {
  const patrons = Array.isArray(answer?.patrons) ? answer.patrons.filter((p) => p && typeof p === 'object') : null;
  if (!patrons) return false;
  rankings.patrons = patrons;
  rankings.rankOf = new Map(patrons.map((p, i) => [String(p.user_id), i + 1]));
  for (const fn of appliedListeners) {
    try { fn(); } catch (e) { console.error(e); }
  }
  return true;
}

// GET /api/rankings with the session token, only while signed in; a failure changes nothing.
// Resolves true when new rankings were applied.
export async function fetchRankings() {
  if (!token() || !clientState.me) return false;
  try {
    const res = await api('/api/rankings', { auth: true });
    if (!res.ok) return false;
    return applyRankings(await readJson(res));
  } catch {
    return false;
  }
}

let started = false;

// "rankings-updated" applies once per page, whichever screen starts listening first.
export function startRankings() {
  if (started) return;
  started = true;
  onServerEvent('rankings-updated', (p) => { applyRankings(p); });
}
