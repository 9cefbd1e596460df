// Opening a room over a fake socket and fake timers: every stop of the join flow, both 8 s waits,
// answers for other rooms, the room limit and its notice, and the order of the loads.
import { test, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { openRoom } from '../../web/native/rooms/join-flow.js';
import { registerEventTable } from '../../web/native/net/events/table.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { closeAllRoomWindows, popoutClose, toggleRoomMinimized } from '../../web/native/rooms/room-window.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

installDom();
startRooms();
keepSeams();
const $ = (id) => document.getElementById(id);

const LOBBY = { code: 'lobby', name: 'Lobby', is_member: true, voice_enabled: 1 };
const MUSIC = { code: 'music', name: 'Music Lounge', is_member: false, voice_enabled: 0 };
const LOADS = ['get-messages', 'get-active-announcements', 'request-online-users', 'request-voice-users'];
const WAITS = ['channel-joined', 'room-modal-online-users', 'room-join-limit-reached'];

let socket;
let voice;

function world({ url, me = {}, channels = [LOBBY, MUSIC], connected = true } = {}) {
  installDom(url ? { url } : {});
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online', ...me };
  clientState.channels = channels.map((c) => ({ ...c }));
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = connected;
  clientState.socket = socket;
}

roomTestHooks();
beforeEach(() => {
  world();
  voice = [];
  provide({ joinRoomVoice: (code, opts) => voice.push([code, opts]) });
});

// Runs the steps against an open in progress; resolves with what the open answered.
async function drive(code, steps) {
  let result = 'pending';
  openRoom(code).then((r) => { result = r; });
  await flush();
  for (const [kind, a, b] of steps) {
    if (kind === 'fire') socket.fire(a, b);
    else if (kind === 'tick') mock.timers.tick(a);
    else if (kind === 'pending') assert.equal(result, 'pending', 'still waiting');
    await flush();
  }
  assert.notEqual(result, 'pending', 'the open has settled');
  return result;
}

const online = (code) => ['fire', 'room-modal-online-users', { channelCode: code, users: [] }];
const joined = (code) => ['fire', 'channel-joined', { code }];
const limit = { channelCode: 'lobby', channelName: 'Lobby', subTier: null, roomLimit: 1, currentRooms: [{ code: 'music', name: 'Music Lounge' }] };

test('joining, as one table: each stop, each wait and its limit, and the loads in order', async () => {
  const cases = [
    { name: 'a room missing from the channel list', open: 'nowhere', result: false, emits: [] },
    { name: 'invisible, not an administrator', me: { status: 'invisible' }, result: false, emits: [], refused: true },
    { name: 'invisible administrator', me: { status: 'invisible', isAdmin: true }, steps: [online('lobby')], result: true,
      emits: ['request-online-users', ...LOADS], voice: ['lobby'] },
    { name: 'private, not a member', channels: [{ ...MUSIC, is_private: 1 }], open: 'music', result: false, emits: [] },
    { name: 'invite only, not a member', channels: [{ ...MUSIC, code_visibility: 'invite_only' }], open: 'music', result: false, emits: [] },
    { name: 'private, a member', channels: [{ ...LOBBY, code_visibility: 'private' }], steps: [online('lobby')], result: true,
      emits: ['request-online-users', ...LOADS], voice: ['lobby'] },
    { name: 'not connected', connected: false, result: false, emits: [] },
    { name: 'a member: answers for another room do not end the wait',
      steps: [['fire', 'room-modal-online-users', { channelCode: 'music', users: [] }], ['fire', 'room-join-limit-reached', { ...limit, channelCode: 'music' }],
        ['fire', 'room-modal-online-users', { code: 'lobby' }], ['fire', 'room-modal-online-users', 'lobby'], ['pending'], online('lobby')],
      result: true, emits: ['request-online-users', ...LOADS], voice: ['lobby'] },
    { name: 'not a member: joins first, voice off', open: 'music',
      steps: [joined('lobby'), ['fire', 'channel-joined', { channelCode: 'music' }], ['pending'], joined('music'), online('music')],
      result: true, emits: ['join-channel', 'request-online-users', ...LOADS], voice: [], member: true },
    { name: 'no "channel-joined" within 8 s', open: 'music', steps: [['tick', 7999], ['pending'], ['tick', 1], joined('music'), online('music')],
      result: false, emits: ['join-channel'] },
    { name: 'no online answer within 8 s', steps: [['tick', 7999], ['pending'], ['tick', 1], online('lobby')],
      result: false, emits: ['request-online-users'] },
    { name: 'the room limit', steps: [['fire', 'room-join-limit-reached', limit], online('lobby')], result: false,
      emits: ['request-online-users'], limited: true },
  ];
  for (const c of cases) {
    world({ me: c.me, channels: c.channels, connected: c.connected });
    closeAllRoomWindows();
    voice.length = 0;
    const code = c.open || 'lobby';
    const result = await drive(code, c.steps || []);
    assert.equal(result, c.result, c.name);
    assert.deepEqual(socket.events(), c.emits, c.name);
    assert.deepEqual(socket.emitted.filter((e) => e.event !== 'get-active-announcements').map((e) => e.payload),
      c.emits.filter((e) => e !== 'get-active-announcements').map(() => ({ code })), `${c.name}: every emit names the room`);
    for (const e of WAITS) assert.equal(socket.listeners(e).length, 0, `${c.name}: ${e} listener removed`);
    assert.equal(!!rooms.states.get(code)?.visible, c.result, `${c.name}: window shown`);
    assert.deepEqual(voice, (c.voice || []).map((v) => [v, { silent: true }]), `${c.name}: silent voice join`);
    if (c.member) assert.equal(clientState.channels.find((ch) => ch.code === code).is_member, 1);
    assert.equal(!!$('room-access-denied-modal'), !!c.refused, c.name);
    assert.equal(!!$('room-limit-modal'), !!c.limited, c.name);
    $('room-access-denied-modal')?.remove();
    $('room-limit-modal')?.remove();
  }
});

test('a second open while the room is joining or checking joins the same wait: one "join-channel", one set of loads', async () => {
  const first = openRoom('music');
  const second = openRoom('music');
  await flush();
  socket.fire('channel-joined', { code: 'music' });
  await flush();
  const third = openRoom('music');
  await flush();
  socket.fire('room-modal-online-users', { channelCode: 'music', users: [] });
  assert.deepEqual(await Promise.all([first, second, third]), [true, true, true]);
  assert.deepEqual(socket.events(), ['join-channel', 'request-online-users', ...LOADS]);

  // Open now: raised, not joined again; a minimised window is restored.
  toggleRoomMinimized('music');
  assert.equal(rooms.states.get('music').minimized, true);
  assert.equal(await openRoom('music'), true);
  assert.equal(rooms.states.get('music').minimized, false);
  assert.equal(socket.events().filter((e) => e === 'join-channel' || e === 'get-messages').length, 2);
});

test('the limit notice puts tier and names in as text inside its bold parts', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const cases = [
    [{ ...limit, subTier: hostile, channelName: hostile, currentRooms: [{ code: 'music', name: hostile }] },
      [`Your ${hostile} subscription allows 1 room(s) open at once.`, `You need to close # ${hostile} in order to open # ${hostile}.`],
      [hostile, `# ${hostile}`, `# ${hostile}`], ['Close & Open', 'Cancel']],
    [{ ...limit, roomLimit: 2, channelName: '', currentRooms: [{ code: 'a', name: 'A' }, { code: 'b', name: 'B' }] },
      ['Without a color subscription you can only have 2 room open at a time.', 'Close a room to open # this room.'],
      ['# this room'], ['OK']],
  ];
  for (const [payload, lines, bold, buttons] of cases) {
    const done = drive('lobby', [['fire', 'room-join-limit-reached', payload]]);
    assert.equal(await done, false);
    const modal = $('room-limit-modal');
    assert.equal(modal.querySelector('.room-notice-title').textContent, 'Room Limit Reached');
    assert.deepEqual([...modal.querySelectorAll('.room-notice-line')].map((p) => p.textContent), lines);
    assert.deepEqual([...modal.querySelectorAll('strong')].map((s) => s.textContent), bold);
    assert.deepEqual([...modal.querySelectorAll('button')].map((b) => b.textContent), buttons);
    assert.equal(modal.querySelectorAll('img').length, 0, 'no markup from the server');
    modal.querySelector('button:last-child').click();
    assert.equal(!!$('room-limit-modal'), false);
  }
});

test('"Close & Open" closes the other room here, tells the server, and opens this one again 80 ms later', async () => {
  assert.equal(await drive('music', [joined('music'), online('music')]), true);
  socket.emitted.length = 0;
  let result = 'pending';
  openRoom('lobby').then((r) => { result = r; });
  await flush();
  socket.fire('room-join-limit-reached', limit);
  await flush();
  assert.equal(result, false);
  $('room-limit-modal').querySelector('.btn-primary').click();
  await flush();
  assert.equal(!!$('room-limit-modal'), false);
  assert.equal(rooms.states.get('music').visible, false);
  assert.deepEqual(socket.emitted.slice(1).map((e) => [e.event, e.payload]), [['leave-room-modal', { code: 'music' }]]);
  mock.timers.tick(79);
  await flush();
  assert.equal(socket.events().filter((e) => e === 'request-online-users').length, 1);
  mock.timers.tick(1);
  await flush();
  socket.fire('room-modal-online-users', { channelCode: 'lobby', users: [] });
  await flush();
  assert.equal(rooms.states.get('lobby').visible, true);
});

test('in the room\'s own pop-out a failed open closes the window, and the limit notice closes it when dismissed', async () => {
  const cases = [
    ['no answer', [['tick', 8000]], () => {}],
    ['not in the list', [], () => { clientState.channels = []; }],
    ['the limit, cancelled', [['fire', 'room-join-limit-reached', limit]], () => {}, () => $('room-limit-modal').querySelector('.btn-secondary').click()],
  ];
  for (const [name, steps, before, after] of cases) {
    world({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
    const { fw, hub } = frameworkDouble({ label: 'room-lobby' });
    useFramework(fw);
    closeAllRoomWindows();
    popoutClose.started = false;
    before();
    assert.equal(await drive('lobby', steps), false, name);
    after?.();
    await flush();
    assert.deepEqual(hub.callsOf('plugin:window|destroy').map((c) => c.label), ['room-lobby'], name);
  }
});

test('"Close & Open" in a pop-out closes the other room through its own window, then opens this one again', async () => {
  world({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
  const { fw, hub } = frameworkDouble({ label: 'room-lobby' });
  hub.windows.set('room-music', { label: 'room-music', options: null });
  useFramework(fw);
  assert.equal(await drive('lobby', [['fire', 'room-join-limit-reached', limit]]), false);
  $('room-limit-modal').querySelector('.btn-primary').click();
  await flush();
  assert.deepEqual(hub.callsOf('plugin:window|close').map((c) => c.args.label), ['room-music']);
  assert.equal(hub.windows.has('room-music'), false, 'no window of the other room stays');
  assert.equal(socket.events().filter((e) => e === 'leave-room-modal').length, 0, 'that window tells the server itself');
  assert.equal(hub.callsOf('plugin:window|destroy').length, 0, 'this window stays open');
  mock.timers.tick(80);
  await flush();
  assert.deepEqual(socket.events(), ['request-online-users', 'request-online-users']);
});

test('a ban arriving while a pop-out checks its room ends the wait: the notice stays until 10 s, then the window goes', async () => {
  // A room of its own: earlier tests leave waits of theirs unfinished behind the fake clock.
  world({ url: 'http://127.0.0.1/index.html?popout=room&code=quiet', channels: [{ code: 'quiet', name: 'Quiet', is_member: true, voice_enabled: 0 }] });
  const { fw, hub } = frameworkDouble({ label: 'room-quiet' });
  useFramework(fw);
  closeAllRoomWindows();
  popoutClose.started = false;
  // The server's events reach the features as the event table hands them on.
  registerEventTable(socket);
  const open = openRoom('quiet');
  await flush();
  socket.fire('room:user_banned', { channelCode: 'quiet', userId: 1, reason: 'spam' });
  assert.equal(await open, false, 'the ban ends the wait');
  const destroyed = () => hub.callsOf('plugin:window|destroy').length;
  mock.timers.tick(8000);
  await flush();
  assert.ok($('room-access-denied-modal'), 'the notice outlives the 8 s wait');
  assert.equal(destroyed(), 0, 'and so does the window');
  mock.timers.tick(2000);
  await flush();
  assert.equal($('room-access-denied-modal'), null);
  assert.equal(destroyed(), 1, 'the notice closes the window when it goes');
});
