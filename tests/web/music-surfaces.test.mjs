// The music panel, karaoke, Name That Tune and Trivia panels driven by hand: hostile text stays text on
// every surface, the panel's actions and lists, karaoke's queue, the NTT search filter and pre-game queue.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { mountMusicPanel } from '../../web/native/music/music-panel.js';
import { mountKaraoke } from '../../web/native/music/karaoke.js';
import { mountNtt, PRE_QUEUE_MAX } from '../../web/native/games/ntt.js';
import { mountTrivia } from '../../web/native/games/trivia.js';

installDom({ html: '<!doctype html><body></body>' });
const EVIL = '<img src=x onerror=window.__pwned=1>Neon Tide';
const EVIL_CH = '<b>Loud</b>';
const hostileSong = (n = 1) => ({ videoId: `qvNeonTide${n}`, title: EVIL, channel: EVIL_CH, thumbnail: 'javascript:alert(1)', duration: '3:00' });
const noMarkup = (root) => {
  assert.equal(root.querySelector('img[src="x"], [onerror], script'), null);
  for (const b of root.querySelectorAll('b')) assert.ok(!b.textContent.includes('Loud'), 'no outside bold');
  for (const img of root.querySelectorAll('img')) assert.ok(/^https?:/.test(img.getAttribute('src') || ''), img.getAttribute('src'));
  assert.equal(window.__pwned, undefined);
};
const box = () => { const d = document.createElement('div'); document.body.append(d); return d; };

function panel() {
  const sent = [];
  const root = box();
  const p = mountMusicPanel(root, { code: 'music', roomName: 'Music Lounge', send: (action, data) => sent.push([action, data]),
    pin: null, close: () => sent.push(['closed']), mayJump: () => false,
    djPlayer: () => ({ load() {}, play() {}, pause() {}, seek() {}, destroy() {} }) });
  return { p, root, sent };
}

test('hostile titles, channels, names and pictures stay text on every panel', () => {
  const m = panel();
  m.p.hello();
  m.p.onState({ code: 'music', active: { title: EVIL, username: EVIL_CH, url: 'https://youtu.be/qvNeonTide1' }, playing: true,
    queue: [{ id: 1, title: EVIL, username: EVIL_CH, subColor: 'red;background:url(x)', url: 'https://youtu.be/qvNeonTide1' }], volume: 50 });
  m.root.querySelector('.rfm-tab-room').click();
  m.root.querySelector('.rfm-search-input').value = 'neon';
  m.root.querySelector('.rfm-search-btn').click();
  m.p.onResults({ code: 'music', results: [hostileSong(), 'junk', null], query: EVIL, offset: 0 });
  assert.equal(m.root.querySelector('.rfm-now-title').textContent, EVIL);
  assert.equal(m.root.querySelector('.rfm-upnext-sub').style.color, '');
  assert.equal(m.root.querySelectorAll('.rfm-result').length, 1);
  noMarkup(m.root);
  m.p.onResults({ code: 'music', results: [], query: EVIL, offset: 0 });
  assert.equal(m.root.querySelector('.rfm-empty').textContent, `No results for "${EVIL}"`);

  const k = mountKaraoke(box(), { code: 'music', emit() {}, pin: null, close() {}, watch: { open() {}, raise() {}, close() {} } });
  k.onResults({ code: 'music', results: [{ ...hostileSong(), embeddable: false }], query: 'x', offset: 0, hasMore: true });
  k.addToQueue(hostileSong(2));
  noMarkup(document.body);

  const n = mountNtt(box(), { code: 'music', emit() {}, mayControl: () => true, isManager: () => true, colourOf: () => 'red;x', close() {}, pin: null });
  n.onState({ channelCode: 'music', active: true, currentSong: hostileSong(), scores: { 2: { username: EVIL, score: 2 } }, queue: [hostileSong()],
    genres: [EVIL] });
  noMarkup(document.body);

  const tr = box();
  const t = mountTrivia(tr, { code: 'music', emit() {}, manager: () => true, close() {}, pin: null });
  t.onState({ channelCode: 'music', active: true, currentQuestion: { question: EVIL, hint: EVIL_CH, category: EVIL, questionIndex: 0, totalQuestions: 3 },
    scores: { 2: { username: EVIL, score: 1 } }, roundEnd: Date.now() + 5000 });
  assert.equal(tr.querySelector('.trivia-question').textContent, EVIL);
  assert.equal(tr.querySelector('.trivia-score-row.first .trivia-score').textContent, '1 pt');
  noMarkup(document.body);
  t.destroy();
});

test('music panel: DJ adds locally, Room sends add; entries without an id or without the right are not playable', () => {
  const m = panel();
  m.p.onState({ code: 'music', active: null, playing: false, queue: [{ id: 4, title: 'A', url: 'https://youtu.be/qvHarbour01' }, { title: 'B' }], volume: 0 });
  m.root.querySelector('.rfm-search-input').value = 'harbour';
  m.root.querySelector('.rfm-search-btn').click();
  const results = Array.from({ length: 5 }, (_, i) => ({ videoId: `qvHarbour0${i}`, title: `H${i}`, channel: 'T' }));
  m.p.onResults({ code: 'music', results, query: 'harbour', offset: 0 });
  assert.equal(m.root.querySelector('.rfm-more-btn').style.display, '');
  m.root.querySelector('.rfm-add-btn').click();
  assert.equal(m.p.booth.state.current.videoId, 'qvHarbour00');
  assert.ok(m.sent.some(([a, d]) => a === 'djstatus' && d.active === true));
  m.root.querySelector('.rfm-tab-room').click();
  assert.equal(m.root.querySelector('.rfm-mute-btn').title, 'Unmute music');
  assert.equal(m.root.querySelectorAll('.rfm-upnext-item.playable').length, 0);
  // In Room mode a video already in the shared queue counts as added.
  assert.equal(m.root.querySelectorAll('.rfm-add-btn')[1].title, 'Added');
  m.root.querySelectorAll('.rfm-add-btn')[2].click();
  assert.deepEqual(m.sent.filter(([a]) => a === 'add'), [['add', { videoId: 'qvHarbour02', title: 'H2' }]]);
  assert.equal(m.root.querySelectorAll('.rfm-add-btn')[2].title, 'Added');
  m.root.querySelector('.rfm-more-btn').click();
  assert.deepEqual(m.sent.at(-1), ['search', { query: 'harbour', offset: 5 }]);
});

test('karaoke: the watch window for songs that only play on the service, re-queueing once, next from the queue', () => {
  const opened = [];
  const root = box();
  const k = mountKaraoke(root, { code: 'music', emit() {}, pin: null, close() {},
    watch: { open: (s) => opened.push(s.videoId), raise() {}, close: () => opened.push('closed') } });
  k.play({ videoId: 'qvSingAlong', title: 'Sing', embeddable: false });
  assert.deepEqual(opened, ['qvSingAlong']);
  assert.equal(root.querySelector('.karaoke-watch-title').textContent, 'Playing in the YouTube window');
  assert.equal(root.querySelector('iframe'), null);
  const requeue = root.querySelector('.karaoke-requeue-btn');
  requeue.click();
  requeue.click();
  assert.equal(k.state.queue.length, 1);
  k.addToQueue({ videoId: 'qvSingEmbed', title: 'Embed' });
  assert.equal(root.querySelector('.karaoke-next-btn').title, 'Play next: Sing');
  root.querySelector('.karaoke-next-btn').click();
  assert.deepEqual(opened, ['qvSingAlong', 'qvSingAlong']);
  root.querySelector('.karaoke-next-btn').click();
  assert.equal(opened.at(-1), 'closed');
  k.destroy();
});

test('karaoke: the current entry\'s + reads Added, then Queued, for 1.5 s each, through the queue\'s redraws', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  // The tabs tell the playlists add-on through a page event.
  globalThis.CustomEvent = window.CustomEvent;
  try {
    const root = box();
    const flashed = [];
    const k = mountKaraoke(root, { code: 'music', emit() {}, pin: null, close() {}, flash: (t) => flashed.push(t),
      watch: { open() {}, raise() {}, close() {} } });
    k.play({ videoId: 'qvSingAlong', title: 'Sing', embeddable: false });
    root.querySelector('.karaoke-tab-queue').click();
    const plus = () => root.querySelector('.karaoke-requeue-entry');
    const bar = root.querySelector('.karaoke-requeue-btn');
    const cases = [['Added', 'Added to the end of the queue'], ['Queued', 'Already in the queue']];
    for (const [label, flash] of cases) {
      plus().click();
      assert.deepEqual([plus().textContent, bar.textContent, flashed.at(-1)], [label, 'Queue', flash]);
      mock.timers.tick(1499);
      assert.equal(plus().textContent, label, 'still shown just before 1.5 s');
      mock.timers.tick(1);
      assert.equal(plus().textContent, '+');
    }
    assert.equal(k.state.queue.length, 1);
    bar.click();
    assert.deepEqual([bar.textContent, plus().textContent], ['Queued', '+']);
    mock.timers.tick(1500);
    assert.equal(bar.textContent, 'Queue');
    k.destroy();
  } finally {
    mock.timers.reset();
  }
});

test('karaoke: "Load more results" comes back on the Search tab while more exist', () => {
  globalThis.CustomEvent = window.CustomEvent;
  const root = box();
  const k = mountKaraoke(root, { code: 'music', emit() {}, pin: null, close() {}, watch: { open() {}, raise() {}, close() {} } });
  const footer = root.querySelector('.karaoke-footer');
  const page = (offset, hasMore) => k.onResults({ code: 'music', results: [{ videoId: 'qvSingEmbed', title: 'Embed' }], query: 'sing', offset,
    hasMore, nextOffset: offset + 1 });
  const away = () => { root.querySelector('.karaoke-tab-queue').click(); root.querySelector('.karaoke-tab-search').click(); };
  k.search('sing');
  page(0, true);
  assert.equal(footer.style.display, '');
  root.querySelector('.karaoke-tab-queue').click();
  assert.equal(footer.style.display, 'none');
  root.querySelector('.karaoke-tab-search').click();
  assert.equal(footer.style.display, '', 'Load more is back');
  page(1, false);
  away();
  assert.equal(footer.style.display, 'none', 'nothing more to load');
  k.destroy();
});

test('NTT: a page of 6 with 4 remixes shows 2 and asks for more at offset + 6; the pre-game queue stops at 50', () => {
  const sent = [];
  const root = box();
  const n = mountNtt(root, { code: 'music', emit: (e, d) => sent.push([e, d]), mayControl: () => true, isManager: () => false,
    colourOf: () => '', close() {}, pin: null });
  root.querySelector('.ntt-search-input').value = 'harbour';
  root.querySelector('.ntt-search-btn').click();
  assert.deepEqual(sent.at(-1), ['music-search', { query: 'harbour', offset: 0, code: 'music' }]);
  const page = ['A', 'B (Remix)', 'C remixed', 'D mash-up', 'E Nonstop', 'F'].map((title, i) => ({ videoId: `qvHarbour0${i}`, title, duration: '3:00' }));
  n.onResults({ code: 'music', results: page, query: 'harbour', offset: 0 });
  assert.deepEqual([...root.querySelectorAll('.ntt-search-panel .ntt-result-title')].map((e) => e.textContent), ['A', 'F']);
  root.querySelector('.ntt-search-panel .ntt-more-btn').click();
  assert.deepEqual(sent.at(-1), ['music-search', { query: 'harbour', offset: 6, code: 'music' }]);
  n.onResults({ code: 'music', results: page.slice(0, 1), query: 'harbour', offset: 6 });
  const queueBtn = root.querySelector('.ntt-search-panel .ntt-queue-btn');
  for (let i = 0; i < PRE_QUEUE_MAX + 1; i++) { queueBtn.disabled = false; queueBtn.click(); }
  assert.equal(n.preQueue.length, PRE_QUEUE_MAX);
  root.querySelector('.ntt-prequeue-settings .ntt-start-btn').click();
  const start = sent.find(([e]) => e === 'ntt-start')[1];
  assert.equal(start.queue.length, PRE_QUEUE_MAX - 1);
  assert.equal(start.winScore, 0);
  assert.equal(n.preQueue.length, 0);
  n.onActive({ channelCode: 'music', active: true, gameMasterId: 9 });
  assert.equal(n.shown, 'locked');
});
