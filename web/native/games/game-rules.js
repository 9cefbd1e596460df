// The games' rules as plain functions: trivia chips, count, timer and progress; the scoreboard; NTT
// genres, the search filter and rights; and the game lines' text with bold and coloured names.
import { atLevel } from '../state/user-rights.js';
import { escapeHtml, escapeRegExp } from '../util/escape.js';
import { hexColour } from '../util/colour.js';
import { sameId } from '../util/ids.js';

export const TRIVIA_CATEGORIES = [
  ['general', 'General'], ['science', 'Science'], ['history', 'History'], ['geography', 'Geography'],
  ['entertainment', 'Entertainment'], ['sports', 'Sports'], ['technology', 'Technology'], ['philippines', 'Philippines'],
  ['math', 'Math'], ['definition', 'Definition'], ['scramble', 'Scramble'], ['wordplay', 'Word Play'], ['custom', 'My Trivia'],
];
const ALL_TRIVIA = TRIVIA_CATEGORIES.map(([k]) => k);

// With all selected a click keeps only the clicked one; otherwise it toggles, and none left means all.
export function toggleTriviaChip(selected, key, all = ALL_TRIVIA) {
  const set = new Set(selected);
  if (all.every((k) => set.has(k))) return new Set([key]);
  if (set.has(key)) set.delete(key); else set.add(key);
  return set.size ? set : new Set(all);
}

// A whole number ≥ 0, else 10.
export function questionCount(value) {
  const s = String(value ?? '').trim();
  return /^\d+$/.test(s) ? Number(s) : 10;
}

// { text, urgent } of the trivia timer.
export function timerText(state, now = Date.now()) {
  const end = Number(state?.roundEnd);
  if (!state || state.paused || !Number.isFinite(end) || state.roundEnd === null) return { text: '—', urgent: false };
  const left = Math.max(0, Math.ceil((end - now) / 1000));
  return { text: `${left}s`, urgent: left <= 10, done: left === 0 };
}

// Width of the progress bar in percent.
export function progressPercent(q) {
  if (!q) return 0;
  if (q.infinite || !(Number(q.totalQuestions) > 0)) return 100;
  return Math.max(0, Math.min(100, (Number(q.questionIndex) / Number(q.totalQuestions)) * 100));
}

const RANKS = ['🥇', '🥈', '🥉'];
export const rankOf = (i) => RANKS[i] || `#${i + 1}`;
export const points = (n, spaced = true) => `${n}${spaced ? ' ' : ''}${n === 1 ? 'pt' : 'pts'}`;

// A player's name colour on the NTT scoreboard, from the member facts the entry carries: the
// subscription colour, red for administrators, else the room role's colour.
const ADMIN_NAME_COLOUR = '#e74c3c';
export function playerColour(p) {
  if (!p || typeof p !== 'object') return '';
  return hexColour(p.subColor) || (p.isAdmin ? ADMIN_NAME_COLOUR : '') || hexColour(p.role?.color);
}

// The member facts of each scored player in the room's user list, added to his score entry: the game
// pop-out that draws the scoreboard has no member list of its own.
export function withPlayerFacts(scores, memberOf) {
  if (!scores || typeof scores !== 'object') return scores;
  const out = {};
  for (const [id, entry] of Object.entries(scores)) {
    const m = entry && typeof entry === 'object' ? memberOf(id) : null;
    out[id] = m ? { ...entry, subColor: m.subColor ?? null, isAdmin: !!m.isAdmin, role: { color: m.role?.color ?? null } } : entry;
  }
  return out;
}

// Score entries (an object of user id → {username, score}) sorted highest first.
export function scoreRows(scores) {
  if (!scores || typeof scores !== 'object') return [];
  return Object.entries(scores)
    .filter(([, v]) => v && typeof v === 'object')
    .map(([userId, v]) => ({ userId, username: String(v.username ?? ''), score: Number(v.score) || 0 }))
    .sort((a, b) => b.score - a.score);
}

export const NTT_GENRES = [
  ['pop', 'Pop'], ['rock', 'Rock'], ['hip hop', 'Hip-Hop'], ['r&b', 'R&B'], ['country', 'Country'],
  ['electronic', 'Electronic'], ['soul', 'Soul'], ['jazz', 'Jazz'], ['latin', 'Latin'], ['indie', 'Indie'],
  ['metal', 'Metal'], ['blues', 'Blues'], ['kpop', 'K-Pop'], ['opm', 'OPM'], ['filipino music', 'Filipino'],
  ['reggae', 'Reggae'], ['classical', 'Classical'], ['dance', 'Dance'],
];
const GENRE_LABELS = new Map(NTT_GENRES);
export const genreLabel = (key) => GENRE_LABELS.get(key) ||
  String(key).split(/\s+/).filter(Boolean).map((w) => w[0].toUpperCase() + w.slice(1)).join(' ');

export function genreSummary(keys) {
  const list = [...keys];
  if (!list.length) return null;
  return { count: `${list.length} ${list.length === 1 ? 'category' : 'categories'}`, labels: list.map(genreLabel).join(', ') };
}

const BANNED_WORDS = /\b(?:remix|remixes|remixed|playlist|mash[-\s]?up|non[-\s]?stop)\b/i;

// Seconds of "m:ss" or "h:mm:ss"; null when malformed (a malformed length is kept).
export function durationSeconds(text) {
  const s = String(text ?? '').trim();
  if (!/^\d+(?::\d{1,2}){1,2}$/.test(s)) return null;
  return s.split(':').map(Number).reduce((a, n) => a * 60 + n, 0);
}

function keepSong(song) {
  if (!song || typeof song !== 'object') return false;
  if (BANNED_WORDS.test(String(song.title ?? ''))) return false;
  const secs = durationSeconds(song.duration);
  return secs === null || secs <= 480;
}

export const filterSongs = (results) => (Array.isArray(results) ? results : []).filter(keepSong);

export const isRoomManager = (me, channel) => atLevel(me, 50) || sameId(channel?.created_by, me?.id);

// Escaped text, "**x**" in bold and each coloured name (longest first) in a span of its checked colour,
// in one pass so that no replacement sees another's markup.
export function gameLineHtml(text, colours = {}, { bold = true } = {}) {
  const map = colours && typeof colours === 'object' ? colours : {};
  const names = Object.keys(map).filter((n) => n && hexColour(map[n])).sort((a, b) => b.length - a.length);
  const parts = [];
  if (bold) parts.push('\\*\\*([^*]+?)\\*\\*');
  if (names.length) parts.push(`(${names.map(escapeRegExp).join('|')})`);
  const s = String(text ?? '');
  if (!parts.length) return escapeHtml(s);
  const re = new RegExp(parts.join('|'), 'g');
  let out = '';
  let last = 0;
  const name = (n) => `<span class="game-line-name" style="color:${hexColour(map[n])}">${escapeHtml(n)}</span>`;
  const inner = (t) => {
    if (!names.length) return escapeHtml(t);
    return gameLineHtml(t, map, { bold: false });
  };
  for (let m = re.exec(s); m; m = re.exec(s)) {
    out += escapeHtml(s.slice(last, m.index));
    if (bold && m[1] !== undefined) out += `<b>${inner(m[1])}</b>`;
    else out += name(m[bold ? 2 : 1]);
    last = m.index + m[0].length;
  }
  return out + escapeHtml(s.slice(last));
}
