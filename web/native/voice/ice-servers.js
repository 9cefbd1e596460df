// The ICE server list of room voice: one cache per window, filled from GET /api/ice-servers with
// retries, and the build's fallback STUN pair until a list was ever fetched.
import { STUN_FALLBACK } from '../config.js';
import { api, token } from '../net/api.js';
import { sleep } from '../util/dom.js';

const ICE_MAX_AGE_MS = 600000;
const TRIES = 3;
const RETRY_STEP_MS = 500;
// A first fetch at join waits no longer than this; the fallback serves meanwhile.
export const JOIN_WAIT_MS = 3000;

export const iceCache = { list: null, at: 0, inFlight: null };

const SCHEMES = /^(stun|stuns|turn|turns):/i;

// Entries as the browser takes them; anything else in the answer is left out.
export function cleanIceServers(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const s of list) {
    if (!s || typeof s !== 'object') continue;
    const urls = (Array.isArray(s.urls) ? s.urls : [s.urls]).filter((u) => typeof u === 'string' && SCHEMES.test(u));
    if (!urls.length) continue;
    const entry = { urls: Array.isArray(s.urls) ? urls : urls[0] };
    if (typeof s.username === 'string') entry.username = s.username;
    if (typeof s.credential === 'string') entry.credential = s.credential;
    out.push(entry);
  }
  return out;
}

export const fallbackIceServers = () => STUN_FALLBACK.map((urls) => ({ urls }));

// What a new engine starts with.
export const currentIceServers = () => iceCache.list || fallbackIceServers();

export const hasTurn = (servers) => (servers || []).some((s) =>
  (Array.isArray(s?.urls) ? s.urls : [s?.urls]).some((u) => typeof u === 'string' && /^turns?:/i.test(u)));

// One answer of the route: the list, null for "retry", or an empty list for "a valid answer without servers".
async function fetchOnce() {
  try {
    const res = await api('/api/ice-servers', { auth: true, cache: 'no-store' });
    if (!res.ok) return null;
    const body = await res.json();
    return cleanIceServers(body?.iceServers);
  } catch {
    return null;
  }
}

// Resolves with the cached list after a fetch when one was due (null without a session or a list).
export function fetchIceServers() {
  if (!token()) return Promise.resolve(null);
  if (iceCache.list && Date.now() - iceCache.at < ICE_MAX_AGE_MS) return Promise.resolve(iceCache.list);
  if (iceCache.inFlight) return iceCache.inFlight;
  const run = (async () => {
    for (let attempt = 1; attempt <= TRIES; attempt++) {
      const list = await fetchOnce();
      if (list) {
        if (list.length) {
          iceCache.list = list;
          iceCache.at = Date.now();
        }
        return iceCache.list;
      }
      if (attempt < TRIES) await sleep(RETRY_STEP_MS * attempt);
    }
    return iceCache.list;
  })().finally(() => { if (iceCache.inFlight === run) iceCache.inFlight = null; });
  iceCache.inFlight = run;
  return run;
}

// A list for the engine: awaited (at most JOIN_WAIT_MS) only while nothing was ever cached.
export async function iceServersForJoin() {
  const pending = fetchIceServers();
  if (iceCache.list) return iceCache.list;
  let timer;
  const capped = new Promise((resolve) => { timer = setTimeout(() => resolve(null), JOIN_WAIT_MS); });
  const list = await Promise.race([pending, capped]);
  clearTimeout(timer);
  return list || currentIceServers();
}
