// Room games: trivia chips, count, timer and progress; the NTT search filter and genres; the game lines'
// text; the relay's rules on the room window's side.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import {
  durationSeconds, filterSongs, gameLineHtml, genreLabel, genreSummary, isRoomManager, playerColour, points, progressPercent,
  questionCount, rankOf, scoreRows, timerText, toggleTriviaChip, TRIVIA_CATEGORIES, withPlayerFacts,
} from '../../web/native/games/game-rules.js';

const ALL = TRIVIA_CATEGORIES.map(([k]) => k);

test('trivia chips: all selected → only the clicked one; toggling the last one off selects all again', () => {
  let s = new Set(ALL);
  s = toggleTriviaChip(s, 'science');
  assert.deepEqual([...s], ['science']);
  s = toggleTriviaChip(s, 'history');
  assert.deepEqual([...s].sort(), ['history', 'science']);
  s = toggleTriviaChip(s, 'history');
  s = toggleTriviaChip(s, 'science');
  assert.equal(s.size, ALL.length);
});

test('trivia question count: a whole number ≥ 0, else 10', () => {
  const cases = [['', 10], ['  ', 10], ['0', 0], ['7', 7], [' 12 ', 12], ['-1', 10], ['2.5', 10], ['1e3', 10], ['abc', 10], [null, 10]];
  for (const [value, want] of cases) assert.equal(questionCount(value), want, JSON.stringify(value));
});

test('trivia timer and progress', () => {
  const now = 1_000_000;
  const cases = [
    [{ roundEnd: now + 95_500 }, '96s', false],
    [{ roundEnd: now + 10_000 }, '10s', true],
    [{ roundEnd: now - 5000 }, '0s', true],
    [{ roundEnd: now + 5000, paused: true }, '—', false],
    [{ roundEnd: null }, '—', false],
    [null, '—', false],
  ];
  for (const [state, text, urgent] of cases) {
    const t = timerText(state, now);
    assert.equal(t.text, text, JSON.stringify(state));
    assert.equal(t.urgent, urgent, JSON.stringify(state));
  }
  assert.equal(progressPercent({ questionIndex: 1, totalQuestions: 4 }), 25);
  assert.equal(progressPercent({ questionIndex: 3, totalQuestions: 0, infinite: true }), 100);
  assert.equal(progressPercent(null), 0);
});

test('scoreboard: highest first, medals then places, pt or pts; entries that are not records are left out', () => {
  const rows = scoreRows({ 1: { username: 'a', score: 1 }, 2: { username: 'b', score: 3 }, 3: 'x', 4: { username: 'c', score: 2 } });
  assert.deepEqual(rows.map((r) => r.username), ['b', 'c', 'a']);
  assert.deepEqual([0, 1, 2, 3].map(rankOf), ['🥇', '🥈', '🥉', '#4']);
  assert.equal(points(1), '1 pt');
  assert.equal(points(2, false), '2pts');
  assert.deepEqual(scoreRows(null), []);
});

test('NTT filter: remix words and songs over 8:00 go, malformed lengths stay', () => {
  const cases = [
    ['Song (Remix)', '3:00', false], ['Remixes vol 2', '3:00', false], ['Remixed', '3:00', false], ['My playlist', '3:00', false],
    ['Mashup', '3:00', false], ['Mash-up', '3:00', false], ['mash up', '3:00', false], ['Nonstop', '3:00', false],
    ['Non-Stop hits', '3:00', false], ['non stop', '3:00', false], ['Remixology', '3:00', true], ['Harbour Lights', '8:00', true],
    ['Harbour Lights', '8:01', false], ['Live set', '1:02:03', false], ['Odd', 'soon', true], ['Odd', '', true],
    ['Long form', '0:08:00', true], ['Long form', '0:08:01', false], ['Odd', '8:0:0:0', true], ['Odd', '8:123', true],
  ];
  for (const [title, duration, kept] of cases) {
    assert.equal(filterSongs([{ title, duration }]).length, kept ? 1 : 0, `${title} ${duration}`);
  }
  assert.equal(durationSeconds('1:02:03'), 3723);
  assert.equal(durationSeconds('x:1'), null);
  assert.deepEqual(filterSongs('not a list'), []);
});

test('NTT genres: labels from the table, other keys capitalised, the summary counts', () => {
  assert.equal(genreLabel('hip hop'), 'Hip-Hop');
  assert.equal(genreLabel('filipino music'), 'Filipino');
  assert.equal(genreLabel('sea shanty'), 'Sea Shanty');
  assert.equal(genreSummary([]), null);
  assert.deepEqual(genreSummary(['pop']), { count: '1 category', labels: 'Pop' });
  assert.deepEqual(genreSummary(['pop', 'kpop']), { count: '2 categories', labels: 'Pop, K-Pop' });
});

test('game lines: hostile text stays text, bold and names in one pass, colours checked', () => {
  const win = installDom({ html: '<!doctype html><body></body>' });
  const cases = [
    ['<img src=x onerror=window.__pwned=1>', {}],
    ['**<script>alert(1)</script>**', {}],
    ['**river** scored', { river: 'red;background:url(x)' }],
    ['name <b>x</b>', { '<b>x</b>': '#ff0000' }],
    ['**a** and **b**', { a: '#111111', '**': '#222222' }],
  ];
  for (const [text, colours] of cases) {
    const box = win.document.createElement('div');
    box.innerHTML = gameLineHtml(text, colours);
    assert.equal(box.querySelector('img,script,[onerror]'), null, text);
    for (const n of box.querySelectorAll('*')) assert.ok(['B', 'SPAN'].includes(n.tagName), `${text}: ${n.tagName}`);
    assert.equal(box.textContent, text.replace(/\*\*([^*]+?)\*\*/g, '$1'), text);
  }
  const box = win.document.createElement('div');
  box.innerHTML = gameLineHtml('**river** beat riverside', { river: '#2e86de', riverside: '#00ff00' });
  assert.deepEqual([...box.querySelectorAll('span')].map((s) => [s.textContent, s.style.color]),
    [['river', 'rgb(46, 134, 222)'], ['riverside', 'rgb(0, 255, 0)']]);
  assert.equal(box.querySelector('b > span')?.textContent, 'river');
});

test('a room\'s game manager: administrators, level 50 and up, or the room\'s creator', () => {
  const room = { code: 'music', created_by: 7 };
  const cases = [
    // [me, the room, manages]
    [{ id: 1, isAdmin: true }, room, true],
    [{ id: 1, effectiveLevel: 49 }, room, false],
    [{ id: 1, effectiveLevel: 50 }, room, true],
    [{ id: 1, effectiveLevel: '50' }, room, true],
    [{ id: 1, effectiveLevel: 'high' }, room, false],
    [{ id: 7 }, room, true],
    [{ id: '7' }, room, true],
    [{ id: 8 }, room, false],
    [{ id: 1 }, null, false],
    [null, room, false],
    [undefined, { created_by: undefined }, false],
  ];
  for (const [me, channel, want] of cases) assert.equal(isRoomManager(me, channel), want, JSON.stringify([me, channel]));
});

test('scoreboard names: a valid subscription colour first, then red for administrators, then the role; facts only for members', () => {
  const cases = [
    [{ subColor: '#00ff00', isAdmin: true, role: { color: '#0000ff' } }, '#00ff00'],
    [{ subColor: 'red;x', isAdmin: true, role: { color: '#0000ff' } }, '#e74c3c'],
    [{ subColor: null, isAdmin: false, role: { color: '#0000ff' } }, '#0000ff'],
    [{ subColor: null, isAdmin: false, role: { color: 'blue' } }, ''],
    [{}, ''],
    [null, ''],
  ];
  for (const [p, want] of cases) assert.equal(playerColour(p), want, JSON.stringify(p));
  const members = { 1: { subColor: '#123456', isAdmin: 1, role: { color: '#abcdef' } }, 2: { role: null } };
  const scores = { 1: { username: 'a', score: 2 }, 2: { username: 'b', score: 1 }, 3: { username: 'gone', score: 1 }, 4: 'x' };
  assert.deepEqual(withPlayerFacts(scores, (id) => members[id]), {
    1: { username: 'a', score: 2, subColor: '#123456', isAdmin: true, role: { color: '#abcdef' } },
    2: { username: 'b', score: 1, subColor: null, isAdmin: false, role: { color: null } },
    3: { username: 'gone', score: 1 },
    4: 'x',
  });
  assert.equal(withPlayerFacts(null, () => ({})), null);
});
