// What the music and karaoke playlist scripts share: the short notice of a view, a sheet's buttons
// held while it waits, and the time rule of a playlist's row.
import { el } from '../ui/elements.js';

const FLASH_MS = 2400;
const FLASH_ERROR_MS = 3600;

// A notice in host, class cls (plus "error"), gone after 2.4 s, an error's after 3.6 s.
export function flash(host, cls, text, error) {
  const f = el('div', cls + (error ? ' error' : ''), text);
  host.appendChild(f);
  setTimeout(() => f.remove(), error ? FLASH_ERROR_MS : FLASH_MS);
  return f;
}

// Every button of a sheet off while its request runs, and back after a failure.
export function holdButtons(card, on) {
  card.querySelectorAll('button').forEach((b) => { b.disabled = on; });
}

// "Updated 5m ago" up to 30 days, the date after.
export const PLAYLIST_TIMES = { dateAfterDays: 30 };
