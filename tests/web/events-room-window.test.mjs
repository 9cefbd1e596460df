// An open room window follows the server's events: each one sent through the event table on the
// window's socket, and the header, the member list or the Room Options window after it.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { roomWorld, part, $ } from './support/room-manage.mjs';
import { registerEventTable } from '../../web/native/net/events/table.js';
import { clientState } from '../../web/native/state/client-state.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { startRoomList } from '../../web/native/rooms/room-list.js';

// The room list runs beside the room windows in every window that shows rooms.
startRoomList();

beforeEach(() => { mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 }); });
afterEach(() => mock.timers.reset());

function world(me = { id: 1, username: 'demo' }, channel = {}) {
  const w = roomWorld({ me, channel });
  registerEventTable(w.socket);
  return { ...w, push: (event, payload) => w.socket.fire(event, payload) };
}
const member = (id, name, extra = {}) => ({ id, username: name, display_name: name, joinOrder: id, online: true, ...extra });
const memberRows = () => [...part('lobby', 'sidebar-users').querySelectorAll('.user-item')];
// The first render of the member list waits 1,200 ms after the room opened.
function listed(w, users) {
  rooms.states.get('lobby').openAt = Date.now();
  w.push('online-users', { channelCode: 'lobby', users });
  mock.timers.tick(1200);
}
const shown = (el) => !!el && el.style.display !== 'none' && !el.hidden;

test('"room-modal-online-users" fills the member list and its count', () => {
  const w = world();
  rooms.states.get('lobby').openAt = Date.now();
  w.push('room-modal-online-users', { channelCode: 'music', users: [member(9, 'elsewhere')] });
  w.push('room-modal-online-users', { channelCode: 'lobby', users: [member(1, 'demo'), member(2, 'river')] });
  mock.timers.tick(1200);
  assert.deepEqual(memberRows().map((r) => r.dataset.userId), ['1', '2']);
  assert.equal(part('lobby', 'usercount').textContent, '2');
});

test('"active-webcam-users" marks the members whose camera is on', () => {
  const w = world();
  listed(w, [member(1, 'demo'), member(2, 'river')]);
  w.push('active-webcam-users', { channelCode: 'lobby', users: [{ id: 2 }] });
  mock.timers.tick(100);
  const camera = (id) => memberRows().find((r) => r.dataset.userId === id).classList.contains('has-camera-on');
  assert.deepEqual([camera('1'), camera('2')], [false, true]);
});

test('"server-settings" rebuilds the member rows: services on shows the badges', () => {
  const w = world();
  clientState.serverSettings = { services_enabled: 'false' };
  listed(w, [member(1, 'demo'), member(2, 'river', { badgeTiers: ['star'] })]);
  const river = () => memberRows().find((r) => r.dataset.userId === '2');
  assert.equal(river().querySelector('.user-item-badge'), null);
  w.push('server-settings', { services_enabled: 'true' });
  mock.timers.tick(100);
  assert.ok(river().querySelector('.user-item-badge'));
});

test('"room-logs-data" fills the Logs tab of an open Room Options', () => {
  const w = world({ id: 3, username: 'admin', isAdmin: true });
  part('lobby', 'tb-owner').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  $('room-options-modal').querySelector('[data-tab="logs"]').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.deepEqual(w.sent('get-room-logs'), [{ channelCode: 'lobby' }]);
  w.push('room-logs-data', { channelCode: 'lobby', roomId: 10, offset: 0, hasMore: true,
    logs: [{ action: 'kick_user', actor_name: 'admin', target_user_name: 'kai' }, { action: 'set_room_banner', actor_name: 'admin' }] });
  const box = $('room-options-modal').querySelector('.room-logs-list');
  assert.equal(box.querySelectorAll('.room-log').length, 2);
  assert.equal(shown($('room-options-modal').querySelector('.room-logs-more')), true);
});

// [event, payload, what the room's header shows after it]
const HEADER = [
  ['channel-renamed', { code: 'lobby', name: 'Main Hall' }, () => assert.equal(part('lobby', 'name').textContent, 'Main Hall')],
  ['channel-avatar-changed', { code: 'lobby', avatar: '/uploads/room.png' },
    () => assert.match(part('lobby', 'header').querySelector('.room-float-icon-img')?.getAttribute('src') ?? '', /\/uploads\/room\.png$/)],
  ['room:sub_updated', { channelCode: 'lobby', owner_sub_color: '#FF0000', owner_sub_tier: 'pro' },
    () => assert.equal(rooms.windows.get('lobby').style.getPropertyValue('--room-accent'), '#FF0000')],
  ['room-favorited', { channelId: 10 }, () => assert.equal(part('lobby', 'favorite-btn').textContent, '♥')],
  ['room-unfavorited', { channelId: '10' }, () => assert.equal(part('lobby', 'favorite-btn').textContent, '♡'), { isFavorite: true }],
];

for (const [event, payload, after, channel] of HEADER) {
  test(`"${event}" shows in the room's header`, () => {
    const w = world(undefined, channel);
    const before = part('lobby', 'header').innerHTML + rooms.windows.get('lobby').getAttribute('style');
    w.push(event, payload);
    after();
    assert.notEqual(part('lobby', 'header').innerHTML + rooms.windows.get('lobby').getAttribute('style'), before);
  });
}

// The room's records and my rights changed: the header and the controls follow.
const RIGHTS = [
  ['roles-updated', { roles: [], effectiveLevel: 50, permissions: [] }],
  ['session-info', { effectiveLevel: 50 }],
  ['channels-list', [{ id: 10, code: 'lobby', name: 'Lobby', is_member: true, created_by: 1, creator_username: 'demo' }]],
];
for (const [event, payload] of RIGHTS) {
  test(`"${event}" that gives me the room's management shows its Room Options button`, () => {
    const w = world({ id: 1, username: 'demo', effectiveLevel: 10 });
    assert.equal(part('lobby', 'tb-owner').style.display, 'none');
    w.push(event, payload);
    assert.notEqual(part('lobby', 'tb-owner').style.display, 'none');
  });
}

test('"my-room-subscription" draws the header again from the room\'s record', () => {
  const w = world();
  clientState.channels[0].name = 'Lobby Deluxe';
  w.push('my-room-subscription', { tier: 'glow', roomCode: 'lobby' });
  assert.equal(part('lobby', 'name').textContent, 'Lobby Deluxe');
});
