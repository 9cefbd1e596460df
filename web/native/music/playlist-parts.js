// What the music and karaoke playlist scripts share besides their sheet: the requests of a kind's
// playlists, the short notice of a view and the time rule of a playlist's row.
import { agreedBody, apiAt } from '../net/http.js';
import { el } from '../ui/elements.js';

const FLASH_MS = 2400;
const FLASH_ERROR_MS = 3600;

// A request of the user's playlists of kind ("music" or "karaoke"), at path under them ('' for the list,
// pathOf(id) for one), answered with the body the server agreed to.
export const playlistRequest = (o, kind, method, path, body) => apiAt(`${o.apiBase}/api/${kind}/playlists${path}`,
  { method, token: o.token(), json: body, cache: 'no-store' }).then(agreedBody);

export const pathOf = (id) => `/${encodeURIComponent(String(id))}`;

// A notice in host, class cls (plus "error"), gone after 2.4 s, an error's after 3.6 s.
export function flash(host, cls, text, error) {
  const f = el('div', cls + (error ? ' error' : ''), text);
  host.appendChild(f);
  setTimeout(() => f.remove(), error ? FLASH_ERROR_MS : FLASH_MS);
  return f;
}

// The server's text of a failure, or a general one.
export const failureText = (e) => e?.message || 'Something went wrong';

// "Updated 5m ago" up to 30 days, the date after.
export const PLAYLIST_TIMES = { dateAfterDays: 30 };
