// Room music rules: shared links, the sync position, the up-next cut, the control right, volumes and texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canControlMusic, clock, cutTitle, linkPlatform, playErrorText, playerPlatform, storedVolume, syncPosition, upNextText,
  youtubeIdOf,
} from '../../web/native/music/music-rules.js';

test('links: platform and video id of what a member shares', () => {
  const cases = [
    ['https://music.youtube.com/watch?v=qvHarbour01&si=x', 'youtube', 'qvHarbour01'],
    ['https://www.youtube.com/watch?list=PL1&v=dQw4w9WgXcQ', 'youtube', 'dQw4w9WgXcQ'],
    ['https://youtu.be/dQw4w9WgXcQ?t=3', 'youtube', 'dQw4w9WgXcQ'],
    ['https://youtube.com/shorts/abcdefghijk', 'youtube', 'abcdefghijk'],
    ['https://youtu.be/tooLongId12345', '', ''],
    ['https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC', 'spotify', ''],
    ['https://open.spotify.com/show/abc', 'spotify', ''],
    ['https://open.spotify.com/intl-de/album/1DFixLWuPkv3KT3TnV35m3', 'spotify', ''],
    ['https://open.spotify.com/user/abc', '', ''],
    ['https://youtu.be/dQw4w9WgXcQ-x', '', ''],
    ['https://m.youtube.com/watch?v=dQw4w9WgXcQ', 'youtube', 'dQw4w9WgXcQ'],
    ['https://soundcloud.com/test-tones/harbour', 'soundcloud', ''],
    ['soundcloud.com', '', ''],
    ['harbour lights', '', ''],
  ];
  for (const [text, platform, id] of cases) {
    assert.equal(linkPlatform(text), platform, text);
    assert.equal(youtubeIdOf(text), id, text);
  }
  assert.equal(playerPlatform('https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC'), null);
  assert.equal(playerPlatform('https://soundcloud.com/a/b'), 'soundcloud');
  assert.equal(playerPlatform('https://youtu.be/dQw4w9WgXcQ'), 'youtube');
  assert.equal(playerPlatform('https://soundcloud.com/a?from=open.spotify.com/track/x'), null, 'a Spotify link gets no player');
  assert.equal(playerPlatform('harbour lights'), null);
});

test('sync: the position advances by the time since the record, never back, capped only by a finite duration', () => {
  const now = 1_000_000;
  const rec = (over) => ({ isPlaying: true, positionSeconds: 30, durationSeconds: 200, updatedAt: now, ...over });
  const cases = [
    ['5 s ago', rec({ updatedAt: now - 5000 }), 35],
    ['300 s ago, capped', rec({ updatedAt: now - 300000 }), 200],
    ['a server clock ahead of ours', rec({ updatedAt: now + 60000 }), 30],
    ['paused', rec({ isPlaying: false, updatedAt: now - 5000 }), 30],
    ['no duration, no cap', rec({ durationSeconds: undefined, updatedAt: now - 300000 }), 330],
    ['unknown updatedAt', rec({ updatedAt: 'x' }), 30],
    ['no position', rec({ positionSeconds: 'x' }), null],
    ['a position below zero starts at zero', rec({ positionSeconds: -5, isPlaying: false }), 0],
    ['a duration of zero caps nothing', rec({ durationSeconds: 0, updatedAt: now - 5000 }), 35],
    ['exactly at the end', rec({ positionSeconds: 195, updatedAt: now - 5000 }), 200],
  ];
  for (const [name, record, want] of cases) assert.equal(syncPosition(record, now), want, name);
});

test('up next: cut to 54 characters by characters, never halving an emoji', () => {
  const sixty = 'x'.repeat(60);
  assert.equal(upNextText({ title: sixty }), `Up next: ${'x'.repeat(53)}…`);
  assert.equal(upNextText({ title: 'x'.repeat(54) }), `Up next: ${'x'.repeat(54)}`);
  assert.equal(upNextText(null), 'Up next: Nothing queued');
  const emoji = '🎵'.repeat(60);
  const cut = cutTitle(emoji);
  assert.equal(Array.from(cut).length, 54);
  assert.ok(!/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/.test(cut), 'no lone surrogate');
});

test('control right: administrators, the sharer, or manage_music_queue / * (names or records)', () => {
  const cases = [
    [{ id: 1, isAdmin: true }, 9, true],
    [{ id: 9 }, 9, true],
    [{ id: '9' }, 9, true],
    [{ id: 1, permissions: ['manage_music_queue'] }, 9, true],
    [{ id: 1, permissions: [{ name: '*' }] }, 9, true],
    [{ id: 1, permissions: [{ name: 'other' }, null] }, 9, false],
    [{ id: 1 }, null, false],
    [null, 9, false],
  ];
  for (const [me, requestor, want] of cases) assert.equal(canControlMusic(me, requestor), want, JSON.stringify(me));
});

test('stored volume outside 0..100 reads 80; error texts name the track unless hidden', () => {
  for (const [raw, want] of [[null, 80], ['', 80], ['0', 0], ['55', 55], ['100', 100], ['101', 80], ['-1', 80], ['loud', 80]]) {
    assert.equal(storedVolume(raw), want, String(raw));
  }
  assert.equal(playErrorText('Song', 150), 'Couldn’t play “Song” — YouTube error 150 (embedding disabled by owner)');
  assert.equal(playErrorText('Song', 150, { hideTitle: true }), 'Couldn’t play this track — YouTube error 150 (embedding disabled by owner)');
  assert.equal(playErrorText('', 7), 'Couldn’t play this track — YouTube error 7');
  assert.equal(playErrorText('Song', 101), 'Couldn’t play “Song” — YouTube error 101 (embedding disabled by owner)');
  // m:ss, whole seconds, never below zero.
  for (const [seconds, want] of [[0, '0:00'], [59.9, '0:59'], [60, '1:00'], [605, '10:05'], [-5, '0:00'], ['x', '0:00'], [3600, '60:00']]) {
    assert.equal(clock(seconds), want, String(seconds));
  }
});

test('the widget gets the shared link encoded in its url parameter, never as parameters of its own', async () => {
  const { widgetUrl } = await import('../../web/native/media/player.js');
  const link = 'https://soundcloud.com/a/b?secret_token=s-1&auto_play=true#t=1';
  const u = new URL(widgetUrl(link, false), 'http://127.0.0.1');
  assert.equal(u.searchParams.get('url'), link);
  assert.equal(u.searchParams.getAll('auto_play').join(), 'false');
  assert.equal(u.hash, '');
  assert.equal(u.searchParams.get('color'), '#ff5500');
});
