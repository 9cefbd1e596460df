// The DJ booth over a fake player: add, advance, previous, jump, stop, playlists and replacement uploads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createDjBooth, HISTORY_MAX } from '../../web/native/music/dj-booth.js';
import { flush } from './support/wait.mjs';

const id = (n) => `vid${String(n).padStart(8, '0')}`;
const t = (n) => ({ videoId: id(n), title: `Song ${n}`, channel: 'Ch' });

function world({ answers = [] } = {}) {
  const calls = [];
  const notices = [];
  const muted = [];
  const asked = [];
  let onEvent;
  const player = {
    load: (v) => calls.push(['load', v]), play: () => calls.push(['play']), pause: () => calls.push(['pause']),
    seek: (s) => calls.push(['seek', s]), destroy: () => calls.push(['destroy']),
  };
  const booth = createDjBooth({
    createPlayer: (fn) => { onEvent = fn; calls.push(['create']); return player; },
    request: async (event, payload) => { asked.push([event, payload]); return answers.shift() ?? { success: false }; },
    notice: (text) => notices.push(text),
    muteShared: (on) => muted.push(on),
  });
  return { booth, calls, notices, muted, asked, fire: (...a) => onEvent(...a), s: booth.state };
}

test('the first track creates the player and loads on ready; later ones queue; the end advances', () => {
  const w = world();
  w.booth.add(t(1));
  w.booth.add(t(2));
  assert.deepEqual(w.calls, [['create']]);
  assert.deepEqual(w.muted, [true]);
  w.fire('ready');
  w.fire('state', { state: 5 });
  w.fire('state', { state: 1 });
  assert.deepEqual(w.calls.slice(1), [['load', id(1)], ['play']]);
  assert.equal(w.s.isPlaying, true);
  w.fire('state', { state: 0 });
  assert.equal(w.s.current.videoId, id(2));
  assert.deepEqual(w.s.history.map((h) => h.videoId), [id(1)]);
  w.fire('state', { state: 0 });
  assert.equal(w.s.current, null);
  assert.equal(w.booth.add({ videoId: 'short', title: 'x' }), false);
});

test('previous: with no history the track restarts; else the last one returns and the current goes to the front', () => {
  const w = world();
  w.booth.add(t(1));
  w.fire('ready');
  w.booth.previous();
  assert.deepEqual(w.calls.slice(-2), [['seek', 0], ['play']]);
  w.booth.add(t(2));
  w.booth.advance();
  w.booth.previous();
  assert.equal(w.s.current.videoId, id(1));
  assert.deepEqual(w.s.queue.map((q) => q.videoId), [id(2)]);
});

test('jump, stop, history cap and playlist play', () => {
  const w = world();
  for (let i = 1; i <= 4; i++) w.booth.add(t(i));
  w.fire('ready');
  w.booth.jump(2);
  assert.equal(w.s.current.videoId, id(4));
  assert.deepEqual(w.s.queue.map((q) => q.videoId), [id(2), id(3)]);
  assert.equal(w.booth.playTracks([{ title: 'no id' }], 'play'), 0);
  assert.equal(w.booth.playTracks([t(7), { title: 'x' }, t(8)], 'queue'), 2);
  assert.deepEqual(w.s.queue.map((q) => q.videoId), [id(2), id(3), id(7), id(8)]);
  assert.equal(w.booth.playTracks([t(9), t(10)], 'play'), 2);
  assert.equal(w.s.current.videoId, id(9));
  assert.deepEqual(w.s.queue.map((q) => q.videoId), [id(10)]);
  for (let i = 0; i < HISTORY_MAX + 5; i++) { w.booth.add(t(100 + i)); w.booth.advance(); }
  assert.equal(w.s.history.length, HISTORY_MAX);
  w.booth.stop();
  assert.deepEqual([w.s.current, w.s.queue.length, w.s.history.length], [null, 0, 0]);
  assert.deepEqual(w.muted.at(-1), false);
  assert.deepEqual(w.calls.at(-1), ['destroy']);
});

test('error 150 with two replacements tries both, asks once, then tells and moves on', async () => {
  const w = world({ answers: [{ success: true, results: [{ videoId: id(21) }, { videoId: 'bad' }, { videoId: id(22) }] }] });
  w.booth.add(t(20));
  w.booth.add(t(30));
  w.fire('ready');
  w.fire('error', { code: 150 });
  await flush();
  w.fire('error', { code: 150 });
  await flush();
  w.fire('error', { code: 150 });
  await flush();
  assert.deepEqual(w.asked, [['dj-alternatives', { title: 'Song 20', artist: 'Ch', exclude: id(20) }]]);
  assert.deepEqual(w.calls.filter((c) => c[0] === 'load').map((c) => c[1]), [id(20), id(21), id(22), id(30)]);
  assert.deepEqual(w.notices, ['Couldn’t play “Song 20” — YouTube error 150 (embedding disabled by owner)']);
  assert.equal(w.s.current.videoId, id(30));
  assert.equal(w.s.history[0].videoId, id(20));
});

test('a late replacement answer for a track no longer current is dropped; other errors fail at once', async () => {
  let release;
  const calls = [];
  let onEvent;
  const booth = createDjBooth({
    createPlayer: (fn) => { onEvent = fn; return { load: (v) => calls.push(v), play() {}, pause() {}, seek() {}, destroy() {} }; },
    request: () => new Promise((r) => { release = r; }),
    notice: () => {},
  });
  booth.add(t(1));
  booth.add(t(2));
  onEvent('ready');
  onEvent('error', { code: 150 });
  booth.advance();
  release({ success: true, results: [{ videoId: id(9) }] });
  await flush();
  assert.deepEqual(calls, [id(1), id(2)]);

  const w = world();
  w.booth.add(t(5));
  w.fire('ready');
  w.fire('error', { code: 100 });
  assert.deepEqual(w.notices, ['Couldn’t play “Song 5” — YouTube error 100 (video removed or private)']);
  assert.equal(w.asked.length, 0);
});
