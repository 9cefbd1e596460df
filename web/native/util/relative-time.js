// How long ago a time was, as the short texts "just now", "5m ago" (or "5 min ago"), "3h ago", "2d ago" or a date.
const MINUTE = 60 * 1000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const localDate = (t) => new Date(t).toLocaleDateString();

// A number counts as milliseconds, anything else is read as a date; nothing, '' or an unreadable text is no time.
const timeOf = (value) => {
  if (value === null || value === undefined || value === '') return NaN;
  return typeof value === 'number' ? value : new Date(value).getTime();
};

// The short units ("5m ago") and the spelt-out ones ("5 min ago").
const SHORT_UNITS = Object.freeze({ minute: 'm', hour: 'h', day: 'd' });
export const SPACED_UNITS = Object.freeze({ minute: ' min', hour: ' h', day: ' d' });

// The screens differ only in their rule: how long "just now" lasts and its text, the units, after how
// many days the date shows instead (and in which form), and what an unreadable time shows. A time in
// the future is just now.
export function relativeTime(value, rule = {}, now = Date.now()) {
  const { justNowMs = MINUTE, justNow = 'just now', units = SHORT_UNITS, dateAfterDays = Infinity, date = localDate,
    unreadable = '' } = rule;
  const t = timeOf(value);
  if (!Number.isFinite(t)) return unreadable;
  const ago = Math.max(0, now - t);
  if (ago < justNowMs) return justNow;
  if (ago < HOUR) return `${Math.max(1, Math.floor(ago / MINUTE))}${units.minute} ago`;
  if (ago < DAY) return `${Math.floor(ago / HOUR)}${units.hour} ago`;
  if (ago < dateAfterDays * DAY) return `${Math.floor(ago / DAY)}${units.day} ago`;
  return date(t);
}
