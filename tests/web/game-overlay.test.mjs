// The game panels in the room's page, where no game window can be made: in a room pop-out whose
// framework refuses the window, the toolbar's Name That Tune and Trivia buttons draw their panel over
// the room, which reaches the server on the window's own socket and follows the game's events; without
// a window framework the buttons show and hide it.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { roomWorld, part } from './support/room-manage.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { keepSeams } from './support/seams.mjs';
import { press } from './support/dom.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { flush, until } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { startGames } from '../../web/native/games/games.js';
import { startMusic } from '../../web/native/music/music.js';
import { OVERLAY_MIN } from '../../web/native/games/game-overlay.js';
import { closeAllRoomWindows } from '../../web/native/rooms/room-window.js';

// The room pop-out's features that the panels meet: the games, and the music whose search answers
// reach Name That Tune.
startMusic();
startGames();
const started = keepSeams();
const ADMIN = { id: 3, username: 'admin', isAdmin: true };
let w;
let hub;

// The room pop-out of the lobby (or the lobby in the main window), its framework refusing every new
// window (framework false: none at all).
function roomPopout({ framework = true, me = ADMIN, main = false } = {}) {
  w = roomWorld({ me, ...(main ? {} : { url: 'http://127.0.0.1/index.html?popout=room&code=lobby' }), seams: started,
    globals: ['CustomEvent'] });
  globalThis.MutationObserver = window.MutationObserver;
  if (!framework) return;
  const d = frameworkDouble({ label: 'room-lobby' });
  hub = d.hub;
  hub.command('plugin:webview|create_webview_window', reject('the window system refused'));
  useFramework(d.fw);
}
beforeEach(() => { hub = null; });
afterEach(() => {
  closeAllRoomWindows();
  useFramework(null);
});

const overlay = (kind) => document.querySelector(`.game-overlay[data-kind="${kind}"]`);
const inOverlay = (kind, sel) => overlay(kind)?.querySelector(sel);
const since = (from) => w.socket.emitted.slice(from).map((e) => [e.event, e.payload]);
const asked = () => document.getElementById('native-dialog').style.display === '';

async function opened(kind) {
  part('lobby', `tb-${kind}`).click();
  return until(() => overlay(kind), `the ${kind} panel in the page`);
}

test('Name That Tune: a refused window gives the panel in the page, which asks, searches, follows the game and ends it', async () => {
  roomPopout();
  const from = w.socket.emitted.length;
  const box = await opened('ntt');
  assert.equal(hub.callsOf('plugin:webview|create_webview_window').length, 1, 'the window was asked for first');
  assert.ok(part('lobby', 'tb-ntt').classList.contains('active'));
  assert.deepEqual(since(from), [['ntt-get-state', { code: 'lobby' }]], 'on the window\'s own socket');

  const field = inOverlay('ntt', '.ntt-search-panel .ntt-search-input');
  field.value = 'harbour';
  inOverlay('ntt', '.ntt-search-panel .ntt-search-btn').click();
  assert.deepEqual(since(from).at(-1), ['music-search', { query: 'harbour', offset: 0, code: 'lobby' }]);
  w.fire('music-search-results', { code: 'lobby', query: 'harbour', offset: 0,
    results: [{ videoId: 'qvHarbour01', title: 'Harbour Lights', channel: 'Tide', duration: '3:10' }] });
  assert.deepEqual([...box.querySelectorAll('.ntt-search-panel .ntt-result-title')].map((t) => t.textContent), ['Harbour Lights']);
  assert.equal(document.getElementById('room-float-music-search-picker-lobby'), null, 'the room\'s own picker is not shown');

  w.fire('ntt-state', { channelCode: 'lobby', active: true, paused: false, continuous: false, timeLimitEnabled: false, winScore: 5,
    scores: {}, queue: [], currentSong: { title: 'Harbour Lights' } });
  assert.deepEqual([inOverlay('ntt', '.ntt-answer-title')?.textContent, inOverlay('ntt', '.ntt-status').textContent], ['Harbour Lights', 'Live']);
  w.fire('ntt-state', { channelCode: 'other', active: false });
  assert.equal(inOverlay('ntt', '.ntt-status').textContent, 'Live', 'another room\'s game changes nothing');

  inOverlay('ntt', '.ntt-end-btn').click();
  await until(asked, 'the question');
  document.getElementById('native-dialog-ok').click();
  await until(() => since(from).some(([e]) => e === 'ntt-end'), 'the end sent');
  assert.deepEqual(since(from).at(-1), ['ntt-end', { code: 'lobby' }]);

  inOverlay('ntt', '.ntt-close-btn').click();
  assert.equal(overlay('ntt'), null, 'closed');
  assert.ok(!part('lobby', 'tb-ntt').classList.contains('active'));
  const after = w.socket.emitted.length;
  w.fire('ntt-state', { channelCode: 'lobby', active: false });
  assert.deepEqual(since(after), [], 'a closed panel asks nothing');
});

test('Trivia in the main window: the panel asks for the state and shows the game; closing the room, or signing out, takes it away', async () => {
  roomPopout({ main: true });
  const from = w.socket.emitted.length;
  await opened('trivia');
  assert.deepEqual(since(from), [['trivia-get-state', { code: 'lobby' }]]);
  w.fire('trivia-active', { channelCode: 'lobby', active: true });
  w.fire('trivia-state', { channelCode: 'lobby', active: true, paused: false, scores: {},
    currentQuestion: { category: 'Science', questionIndex: 0, totalQuestions: 10, question: 'Why is the sky blue?' } });
  assert.deepEqual([inOverlay('trivia', '.trivia-question')?.textContent, inOverlay('trivia', '.trivia-status').textContent],
    ['Why is the sky blue?', 'Active']);
  part('lobby', 'close-btn').click();
  assert.equal(overlay('trivia'), null, 'the room closed');

  roomPopout({ main: true });
  await opened('trivia');
  closeAllRoomWindows();
  assert.equal(overlay('trivia'), null, 'signed out');
});

test('the panel stands over the room inside the page; its header drags it within the page, its corner resizes it', async () => {
  roomPopout();
  const box = await opened('trivia');
  const at = () => ['left', 'top', 'width', 'height'].map((k) => parseFloat(box.style[k]));
  const [pageW, pageH] = [window.innerWidth, window.innerHeight];
  assert.deepEqual(at(), [(pageW - 460) / 2, (pageH - 560) / 2, 460, 560], 'centred, 460 × 560');
  assert.ok(Number(box.style.zIndex) > Number(getComputedStyle(part('lobby', 'modal')).zIndex || 0), 'above the room');

  const drag = (el, [x, y], [tx, ty]) => {
    el.dispatchEvent(new window.MouseEvent('pointerdown', { bubbles: true, button: 0, clientX: x, clientY: y }));
    document.dispatchEvent(new window.MouseEvent('pointermove', { bubbles: true, clientX: tx, clientY: ty }));
    document.dispatchEvent(new window.MouseEvent('pointerup', { bubbles: true, clientX: tx, clientY: ty }));
  };
  const head = inOverlay('trivia', '.trivia-head');
  drag(head, [300, 110], [5000, -300]);
  assert.deepEqual(at().slice(0, 2), [pageW - 460, 0], 'dragged to the page\'s edge, no further');
  drag(inOverlay('trivia', '.trivia-close-btn'), [300, 10], [100, 200]);
  assert.deepEqual(at().slice(0, 2), [pageW - 460, 0], 'not from its buttons');
  drag(head, [pageW - 300, 10], [pageW - 600, 110]);
  const corner = box.querySelector('.game-overlay-resize');
  drag(corner, [0, 0], [-1000, -1000]);
  assert.deepEqual(at().slice(2), [OVERLAY_MIN.width, OVERLAY_MIN.height], 'no smaller than 380 × 400');
  drag(corner, [0, 0], [5000, 5000]);
  const [left, top, width, height] = at();
  assert.deepEqual([left + width, top + height], [pageW - 16, pageH - 16], 'no larger than the page less 16 px');
});

test('without a window framework the toolbar button shows and hides the panel', async () => {
  roomPopout({ framework: false });
  await opened('ntt');
  part('lobby', 'tb-ntt').click();
  await flush();
  assert.equal(overlay('ntt'), null);
  await opened('ntt');
  press(inOverlay('ntt', '.ntt-close-btn'));
  assert.equal(overlay('ntt'), null);
});
