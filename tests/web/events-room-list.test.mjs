// The room list redraws on each server event that changes what it shows: one event per case, sent
// through the event table on the rooms pop-out's socket, and the list right after it.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState, setMe } from '../../web/native/state/client-state.js';
import { startRoomList } from '../../web/native/rooms/room-list.js';
import { keepSeams } from './support/seams.mjs';

keepSeams();
const DEMO = { id: 1, username: 'demo', isAdmin: false, effectiveLevel: 10, permissions: [] };
const CHANNELS = [
  { code: 'lobby', name: 'Lobby', is_member: true, created_by: 9, online_user_count: 2 },
  { code: 'music', name: 'Music Lounge', is_member: true, created_by: 9 },
  { code: 'den', name: 'Their Den', code_visibility: 'private', is_member: false, created_by: 9 },
];

let socket;
let stop;
const $ = (id) => document.getElementById(id);
const push = (name, payload) => socket.fire(name, payload);
const row = (code) => document.querySelector(`#home-room-items .room-list-item[data-code="${code}"]`);
const rows = () => [...document.querySelectorAll('#home-room-items .room-list-item')].map((r) => r.dataset.code);
const users = (code) => row(code).querySelector('.room-list-badge.users').textContent;
const tab = (category) => document.querySelector(`#home-room-tabs [data-category="${category}"]`)
  .dispatchEvent(new window.MouseEvent('click', { bubbles: true, cancelable: true }));

beforeEach(() => {
  mock.timers.enable({ apis: ['setTimeout'] });
  stop?.();
  installDom({ url: 'http://127.0.0.1/index.html?popout=rooms&code=self' });
  resetClientState();
  ServerPicker.base = 'http://chat.test';
  useFramework(frameworkDouble().fw);
  socket = serverSocket('http://chat.test');
  stop = startRoomList();
  setMe(DEMO);
  sessionStorage.setItem('zomel_token', 'tok');
  push('channels-list', structuredClone(CHANNELS));
  // The chosen category outlives a page; every case starts on General.
  tab('general');
});
afterEach(() => {
  mock.timers.reset();
  stop?.();
  useFramework(undefined);
});

// [event, payload, what the list shows after it]
const ROWS = [
  ['channel-user-counts', { lobby: 7, music: 3 }, () => assert.deepEqual([users('lobby'), users('music')], ['👤7', '👤3'])],
  ['channel-renamed', { code: 'music', name: 'Music Hall' }, () => assert.equal(row('music').querySelector('.room-list-name').textContent, 'Music Hall')],
  ['channel-deleted', { code: 'music' }, () => assert.deepEqual(rows(), ['lobby'])],
  ['room:sub_updated', { channelCode: 'lobby', owner_sub_color: '#FF0000', owner_sub_tier: 'pro' },
    () => assert.equal(row('lobby').style.getPropertyValue('--room-color'), '#FF0000')],
  ['room:settings_updated', { channelCode: 'music', settings: { room_category: 'adult' } }, () => assert.deepEqual(rows(), ['lobby'])],
  ['roles-updated', { permissions: ['create_channel'] }, () => assert.equal($('home-create-room').style.display, '')],
  ['session-info', { permissions: ['create_channel'] }, () => assert.equal($('home-create-room').style.display, '')],
];

for (const [event, payload, after] of ROWS) {
  test(`"${event}" redraws the room list`, () => {
    assert.deepEqual(rows(), ['lobby', 'music']);
    push(event, payload);
    after();
  });
}

test('"active-rooms" marks a live room and fills the Active tab', () => {
  push('active-rooms', ['music']);
  assert.ok(row('music').querySelector('.room-list-badge.live'));
  tab('active');
  assert.deepEqual(rows(), ['music']);
});

// A change of my status draws the list again from the channel records of that moment.
test('"status-updated" redraws the room list', () => {
  clientState.channels.find((c) => c.code === 'lobby').name = 'Lobby, renamed meanwhile';
  push('status-updated', { status: 'away' });
  assert.equal(row('lobby').querySelector('.room-list-name').textContent, 'Lobby, renamed meanwhile');
});
