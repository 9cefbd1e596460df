// How long ago a time was, as the short texts "just now", "5m ago" (or "5 min ago"), "3h ago", "2d ago" or a date, or in words.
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
// the future is just now, except with the rule `words`: the time in words, before or after now (inWords).
export function relativeTime(value, rule = {}, now = Date.now()) {
  const { justNowMs = MINUTE, justNow = 'just now', units = SHORT_UNITS, dateAfterDays = Infinity, date = localDate,
    unreadable = '' } = rule;
  const t = timeOf(value);
  if (!Number.isFinite(t)) return unreadable;
  if (rule.words) return inWords(t, now, date);
  const ago = Math.max(0, now - t);
  if (ago < justNowMs) return justNow;
  if (ago < HOUR) return `${Math.max(1, Math.floor(ago / MINUTE))}${units.minute} ago`;
  if (ago < DAY) return `${Math.floor(ago / HOUR)}${units.hour} ago`;
  if (ago < dateAfterDays * DAY) return `${Math.floor(ago / DAY)}${units.day} ago`;
  return date(t);
}

const WORD_UNITS = [['year', 365 * DAY], ['month', 30 * DAY], ['week', 7 * DAY], ['day', DAY], ['hour', HOUR], ['minute', MINUTE]];

// "yesterday", "3 weeks ago", "in 2 hours", "this minute": the largest unit the distance reaches, as
// English says it with "auto" numbers; the date where the words are not to be had.
function inWords(t, now, date) {
  const diff = t - now;
  try {
    const words = new Intl.RelativeTimeFormat('en', { numeric: 'auto' });
    const [unit, ms] = WORD_UNITS.find(([u, size]) => Math.abs(diff) >= size || u === 'minute');
    return words.format(Math.round(diff / ms), unit);
  } catch {
    return date(t);
  }
}
