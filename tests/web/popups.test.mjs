// The popups of the main page, each opened as a user opens it (a right click on a picture, a message,
// a member, a room row; the React item): one open at a time, inside the window, closed by a press
// outside and by Escape, their listeners gone; and one popup of the page closes another.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { press } from './support/dom.mjs';
import { checkLifecycle, fakeRects, POPUP } from './support/popups.mjs';
import { roomWorld, part } from './support/room-manage.mjs';
import { openUserMenu } from '../../web/native/people/user-menu.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { clientState } from '../../web/native/state/client-state.js';
import { startRoomList } from '../../web/native/rooms/room-list.js';
import { rooms } from '../../web/native/rooms/room-registry.js';

const ROWS = [{ code: 'lobby', name: 'Lobby', is_member: true, created_by: 1 }];
let stopRoomList = null;

// A room window of Lobby with two messages (one with a picture) and its member list drawn; or, for the
// room rows, the rooms pop-out with its list.
function setUp(where = 'room') {
  const url = where === 'rooms' ? 'http://127.0.0.1/index.html?popout=rooms&code=self' : undefined;
  const world = roomWorld({ me: { id: 1, username: 'demo', effectiveLevel: 10 }, seams: { openUserMenu }, url, open: where === 'room' });
  globalThis.requestAnimationFrame = window.requestAnimationFrame = (fn) => setTimeout(() => fn(Date.now()), 16);
  fakeRects(window, [['.image-context-menu, .user-context-menu, .room-msg-ctx, .room-quick-reactions, .home-room-ctx', POPUP],
    ['.room-msg-ctx-item', { left: 300, top: 200, width: 80, height: 20 }]]);
  if (where === 'rooms') {
    stopRoomList = startRoomList();
    clientState.channels = ROWS;
    world.fire('channels-list', ROWS);
    return;
  }
  const arrive = (m) => runFeatures('new-message', { channelCode: 'lobby', message: { created_at: new Date().toISOString(), ...m } });
  arrive({ id: 10, user_id: 1, username: 'demo', content: 'mine' });
  arrive({ id: 11, user_id: 2, username: 'river', content: 'theirs ![pic](https://img.example/p.png)' });
  rooms.states.get('lobby').openAt = Date.now();
  world.fire('online-users', { channelCode: 'lobby', users: [{ id: 1, username: 'demo', online: true }, { id: 2, username: 'river', online: true }] });
  mock.timers.tick(1200);
}

beforeEach(() => { mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 }); });
afterEach(() => {
  stopRoomList?.();
  stopRoomList = null;
  mock.timers.reset();
});

// Near the bottom right corner: every popup must move to stay inside.
const corner = () => ({ button: 2, clientX: window.innerWidth - 20, clientY: window.innerHeight - 10 });
const message = (id) => part('lobby', 'messages').querySelector(`[data-id="${id}"]`);
const insideCorner = () => [window.innerWidth - POPUP.width - 8, window.innerHeight - POPUP.height - 8];
const byClass = (cls) => () => document.querySelector(`.${cls}`);

const CASES = [
  { name: 'the image menu', open: () => press(message(11).querySelector('img.chat-image'), corner()),
    popup: byClass('image-context-menu'), place: insideCorner(), armMs: 10 },
  { name: 'the user menu', open: () => press(part('lobby', 'sidebar-users').querySelector('[data-user-id="2"]'), corner()),
    popup: byClass('user-context-menu'), place: insideCorner(), nextFrame: true, armMs: 0,
    inside: () => document.querySelector('.user-ctx-header') },
  { name: 'the message menu', open: () => press(message(10).querySelector('.message-body'), corner()),
    popup: byClass('room-msg-ctx'), place: insideCorner() },
  // Above its React item, by the bar's own width.
  { name: 'the reaction bar', open: () => {
    press(message(10).querySelector('.message-body'), corner());
    press([...document.querySelectorAll('.room-msg-ctx-item')].find((b) => b.textContent === 'React'));
  }, popup: byClass('room-quick-reactions'), place: [300, 200 - 44] },
  // Past the bottom it opens above the pointer.
  { name: 'the room row menu', world: 'rooms', open: () => press(document.querySelector('.room-list-item[data-code="lobby"]'), corner()),
    popup: () => document.getElementById('home-room-ctx'), shown: (el) => el.style.display !== 'none',
    place: [window.innerWidth - POPUP.width - 8, window.innerHeight - 10 - POPUP.height] },
];

test('every popup of the page: one at a time, inside the window, a press outside and Escape close it, no listener left', () => {
  for (const c of CASES) {
    setUp(c.world);
    checkLifecycle(c);
    stopRoomList?.();
    stopRoomList = null;
  }
});

test('a popup that opens closes the one that was open, whichever it was', () => {
  setUp();
  const here = CASES.filter((c) => !c.world);
  const shown = () => here.filter((c) => {
    const el = c.popup();
    return el && (c.shown ? c.shown(el) : el.isConnected);
  }).map((c) => c.name);
  for (const c of here) {
    c.open();
    assert.deepEqual(shown(), [c.name]);
  }
  // The user menu's right clicks outside it close it too, on their way to open the next one.
  press(part('lobby', 'sidebar-users').querySelector('[data-user-id="2"]'), corner());
  press(message(10).querySelector('.message-body'), corner());
  assert.deepEqual(shown(), ['the message menu']);
});
