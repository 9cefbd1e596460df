// The room music's rules as plain functions: links, the sync position, the up-next line, the control
// right and the playback error texts.
import { holdsPermissionItself } from '../state/user-rights.js';
import { sameId } from '../util/ids.js';

export const SUPPRESS_MS = 1500;
export const DEFAULT_VOLUME = 80;

const ID = '([A-Za-z0-9_-]{11})';
const YT_PATTERNS = [
  new RegExp(`music\\.youtube\\.com/watch\\?(?:[^#\\s]*&)?v=${ID}`),
  new RegExp(`(?:www\\.|m\\.)?youtube\\.com/watch\\?(?:[^#\\s]*&)?v=${ID}`),
  new RegExp(`youtu\\.be/${ID}`),
  new RegExp(`(?:www\\.|m\\.)?youtube\\.com/shorts/${ID}`),
];

// The video id of a shared link, or '' (never a part of a longer id).
export function youtubeIdOf(text) {
  const s = String(text ?? '');
  for (const re of YT_PATTERNS) {
    const m = re.exec(s);
    if (m && !/[A-Za-z0-9_-]/.test(s.charAt(m.index + m[0].length))) return m[1];
  }
  return '';
}

const SPOTIFY = /open\.spotify\.com\/(?:intl-[a-z-]+\/)?(?:track|album|playlist|episode|show)\//i;
const SOUNDCLOUD = /soundcloud\.com\//i;

// "spotify", "youtube", "soundcloud" or '' for what a member shares.
export function linkPlatform(text) {
  const s = String(text ?? '');
  if (SPOTIFY.test(s)) return 'spotify';
  if (youtubeIdOf(s)) return 'youtube';
  if (SOUNDCLOUD.test(s)) return 'soundcloud';
  return '';
}

// The player a shared track gets: Spotify links get none.
export function playerPlatform(url) {
  if (youtubeIdOf(url)) return 'youtube';
  if (SOUNDCLOUD.test(String(url ?? '')) && !SPOTIFY.test(String(url ?? ''))) return 'soundcloud';
  return null;
}

// The position a sync record stands for now. A clock behind the server never moves it back, and only a
// finite duration caps it.
export function syncPosition(record, now = Date.now()) {
  const pos = Number(record?.positionSeconds);
  if (!Number.isFinite(pos)) return null;
  let at = Math.max(0, pos);
  const updatedAt = Number(record?.updatedAt);
  if (record?.isPlaying && Number.isFinite(updatedAt)) at += Math.max(0, (now - updatedAt) / 1000);
  const duration = Number(record?.durationSeconds);
  if (Number.isFinite(duration) && duration > 0) at = Math.min(at, duration);
  return at;
}

// A title cut to max characters (max − 1 and "…" when longer), counting characters, never halves.
export function cutTitle(title, max = 54) {
  const chars = Array.from(String(title ?? ''));
  return chars.length > max ? `${chars.slice(0, max - 1).join('')}…` : chars.join('');
}

export const upNextText = (entry) => (entry ? `Up next: ${cutTitle(entry.title || 'Untitled')}` : 'Up next: Nothing queued');

// Administrators, the current track's sharer, or "manage_music_queue" (or "*").
export function canControlMusic(me, requestorId) {
  if (!me) return false;
  return !!me.isAdmin || sameId(requestorId, me.id) || holdsPermissionItself(me, 'manage_music_queue');
}

export const ERROR_MEANINGS = {
  2: 'bad video id', 5: 'HTML5 player error', 100: 'video removed or private', 101: 'embedding disabled by owner',
  150: 'embedding disabled by owner', 153: 'missing referrer / player config',
};
export const EMBED_REFUSED = [101, 150, 153];

// "Couldn’t play “title” — YouTube error 150 (embedding disabled by owner)"; without a title (or while
// the title must stay hidden) "this track" without the quotes.
export function playErrorText(title, code, { hideTitle = false } = {}) {
  const named = !hideTitle && title ? `“${title}”` : 'this track';
  const meaning = ERROR_MEANINGS[code] ? ` (${ERROR_MEANINGS[code]})` : '';
  return `Couldn’t play ${named} — YouTube error ${code}${meaning}`;
}

// m:ss
export function clock(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// A stored volume outside 0..100 reads as the default.
export function storedVolume(raw) {
  if (raw === null || raw === undefined || raw === '') return DEFAULT_VOLUME;
  const n = Number(raw);
  return Number.isFinite(n) && n >= 0 && n <= 100 ? n : DEFAULT_VOLUME;
}
