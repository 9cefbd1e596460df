// The one relative-time formatter under each screen's rule: the texts, the thresholds, the dates and unreadable times.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { relativeTime } from '../../web/native/util/relative-time.js';
import { AUDIT_TIMES } from '../../web/native/admin/audit-rules.js';
import { CONNECTION_TIMES } from '../../web/native/connections/connection-rows.js';
import { MINIMISED_AGE } from '../../web/native/notify/minimised-strip.js';
import { NOTICE_TIMES } from '../../web/native/notify/notification-panel.js';
import { FEED_TIMES } from '../../web/native/whatsnew/feed-text.js';
import { PLAYLIST_TIMES } from '../../web/native/music/playlist-parts.js';
import { USAGE_TIMES } from '../../web/native/gif/gif-settings.js';

const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;
const shortDate = (t) => new Date(t).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
const localDate = (t) => new Date(t).toLocaleDateString();

test('each screen\'s rule gives its own texts over the same steps', () => {
  const now = Date.UTC(2026, 5, 15, 12, 0, 0);
  // rule, the time as its screen passes it, and the text; a number is milliseconds ago
  const at = (ago) => now - ago;
  const iso = (ago) => new Date(now - ago).toISOString();
  const cases = [
    ['history', CONNECTION_TIMES, [
      [at(59 * S), 'just now'], [at(60 * S), '1m ago'], [at(59 * M), '59m ago'], [at(H), '1h ago'], [at(23.9 * H), '23h ago'],
      [at(D), '1d ago'], [at(6.9 * D), '6d ago'], [at(8 * D), shortDate(at(8 * D))], ['not a time', ''], [null, ''],
      [now + 5 * S, 'just now']]],
    ['notifications', NOTICE_TIMES, [
      [iso(0), 'Just now'], [iso(59 * S), 'Just now'], [iso(M), '1m ago'], [iso(59 * M), '59m ago'], [iso(H), '1h ago'],
      [iso(23 * H + 59 * M), '23h ago'], [iso(D), '1d ago'], [iso(6 * D), '6d ago'], [iso(-M), 'Just now'],
      [iso(8 * D), localDate(at(8 * D))], ['not a date', '']]],
    ['audit log', AUDIT_TIMES, [
      [iso(10 * S), 'just now'], [iso(120 * S), '2m ago'], [iso(2 * H), '2h ago'], [iso(3 * D), '3d ago'], [iso(29 * D), '29d ago'],
      [iso(31 * D), localDate(at(31 * D))], ['bad', '—']]],
    ['minimised', MINIMISED_AGE, [
      [at(0), 'just now'], [at(44 * S), 'just now'], [at(50 * S), '1m ago'], [at(59 * M), '59m ago'], [at(H), '1h ago'],
      [at(25 * H), '1d ago'], [at(400 * D), '400d ago']]],
    ['no rule', undefined, [[at(30 * S), 'just now'], [at(90 * D), '90d ago'], ['', ''], [undefined, '']]],
    ['playlists', PLAYLIST_TIMES, [[iso(30 * S), 'just now'], [iso(5 * M), '5m ago'], [iso(29 * D), '29d ago'],
      [iso(31 * D), localDate(at(31 * D))]]],
    ['GIF usage', USAGE_TIMES, [[at(59 * S), 'just now'], [at(5 * M), '5 min ago'], [at(3 * H), '3 h ago'],
      [at(400 * D), '400 d ago']]],
  ];
  for (const [screen, rule, rows] of cases) {
    for (const [value, want] of rows) assert.equal(relativeTime(value, rule, now), want, `${screen}: ${value}`);
  }
});

test('the time may be a number, a date text or a date, and defaults to now', () => {
  const now = Date.UTC(2026, 0, 1);
  for (const value of [now - 5 * M, new Date(now - 5 * M).toISOString(), new Date(now - 5 * M)]) {
    assert.equal(relativeTime(value, {}, now), '5m ago', String(value));
  }
  assert.equal(relativeTime(Date.now() - 2 * H), '2h ago');
});

test('in words (the What\'s New feed): the largest unit reached, before or after now, else the date', () => {
  const now = Date.UTC(2026, 5, 15, 12, 0, 0);
  const feedDate = (t) => new Date(t).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  const rows = [
    [30 * S, 'this minute'], [2 * M, '2 minutes ago'], [59 * M, '59 minutes ago'], [H, '1 hour ago'], [23 * H, '23 hours ago'],
    [D, 'yesterday'], [6 * D, '6 days ago'], [7 * D, 'last week'], [29 * D, '4 weeks ago'], [30 * D, 'last month'],
    [364 * D, '12 months ago'], [365 * D, 'last year'], [800 * D, '2 years ago'], [-3 * H, 'in 3 hours'], [-D, 'tomorrow'],
  ];
  for (const [ago, want] of rows) {
    assert.equal(relativeTime(now - ago, FEED_TIMES, now), want, `${ago} ms ago`);
    assert.equal(relativeTime(new Date(now - ago).toISOString(), FEED_TIMES, now), want, `${ago} ms ago as a date text`);
  }
  assert.equal(relativeTime('not a date', FEED_TIMES, now), '');
  const words = Intl.RelativeTimeFormat;
  try {
    Intl.RelativeTimeFormat = function () { throw new RangeError('no relative times here'); };
    assert.equal(relativeTime(now - 3 * D, FEED_TIMES, now), feedDate(now - 3 * D), 'the date where the words are missing');
  } finally {
    Intl.RelativeTimeFormat = words;
  }
});
