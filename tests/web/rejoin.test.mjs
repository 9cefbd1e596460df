// A room joined twice in one window, as a room pop-out meets it: the connection drops and comes back
// (the start sequence runs again and the room catches up), the room's join runs again after "Close &
// Open", the voice is refreshed. Whatever ran twice, the window holds one copy of the history, the
// cards and the lists, and a server event has one effect.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { installFakeIo } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { user } from './support/voice.mjs';
import { AnsweringSocket, voiceRoomPage } from './support/voice-room.mjs';
import { flush, tick } from './support/wait.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { startEventTable } from '../../web/native/net/events/table.js';
import { connect } from '../../web/native/net/socket.js';
import { openRoom } from '../../web/native/rooms/join-flow.js';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../web/native/rooms/room-manage-events.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { closeAllRoomWindows } from '../../web/native/rooms/room-window.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { startVoice } from '../../web/native/voice/voice-events.js';

installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
const { fw } = frameworkDouble({ label: 'room-lobby' });
useFramework(fw);
startEventTable();
startRooms();
startRoomManagement();
startComposers();
startVoice();

const LOBBY = { id: 10, code: 'lobby', name: 'Lobby', is_member: true, voice_enabled: 0 };
const at = (minute) => new Date(2026, 0, 10, 9, minute).toISOString();
const msg = (id) => ({ id, user_id: 2, username: 'river', content: `m${id}`, created_at: at(id) });
const greeter = (id, text) => ({ id, system: true, user_id: 0, username: 'Greeter', content: text, created_at: at(0),
  greeter_segments: [{ text }] });
const member = (id, username) => ({ id, username, display_name: username, online: true, joinOrder: id });
const MEMBERS = [member(1, 'demo'), member(2, 'river'), member(3, 'stone')];
const CARD = { id: 7, senderName: 'Admin', content: 'Maintenance tonight', createdAt: at(0) };

let sockets;
let socket;
beforeEach(async () => {
  closeAllRoomWindows();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: new Date(2026, 0, 10, 12).getTime() });
  resetClientState();
  sessionStorage.setItem('zomel_token', 'tok');
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  sockets = installFakeIo();
  await connect();
  socket = sockets.at(-1);
  socket.serverConnect();
});
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
  delete globalThis.io;
});

const sent = (event) => socket.emitted.filter((e) => e.event === event);
const $ = (id) => document.getElementById(id);
const list = () => $('room-float-messages-lobby');
const shown = () => ({
  messages: [...list().querySelectorAll('[data-id]:not(.greeter-announcement)')].map((el) => Number(el.dataset.id)),
  cards: [...list().querySelectorAll('.room-admin-announcement')].map((el) => Number(el.dataset.announcementId)),
  greeters: [...list().querySelectorAll('.greeter-announcement')].map((el) => el.textContent.replace(/^.*Greeter/, '')),
  members: [...$('room-float-sidebar-users-lobby').querySelectorAll('[data-user-id]')].map((el) => Number(el.dataset.userId)),
});

// The server's side of one join: the room's online list, then the loads it was asked for.
async function serveJoin(history) {
  socket.fire('room-modal-online-users', { channelCode: 'lobby', users: MEMBERS });
  await flush();
  for (const e of sent('get-active-announcements').filter((x) => !x.answered)) {
    e.answered = true;
    e.ack({ success: true, announcements: [CARD] });
  }
  socket.fire('message-history', { channelCode: 'lobby', messages: history, enforcers: [], seniorEnforcers: [], settings: {} });
  socket.fire('online-users', { channelCode: 'lobby', users: MEMBERS });
  await tick(1300);
}

async function openLobby() {
  socket.fire('channels-list', [LOBBY]);
  await flush();
  // The history as a server may send it after its own reconnection: a line twice, two greetings.
  await serveJoin([greeter(90, 'Hi one'), msg(1), msg(2), msg(2), greeter(91, 'Hi two'), msg(3)]);
  assert.ok(rooms.states.get('lobby')?.visible, 'the room is open');
  assert.deepEqual(shown(), { messages: [1, 2, 3], cards: [7], greeters: ['Hi two'], members: [1, 2, 3] });
}

test('a reconnection catches the room up: one copy of each message, card and member, and one read per new message', async () => {
  await openLobby();
  const before = shown();
  socket.serverDrop();
  await tick(1000);
  socket.serverConnect();
  await flush();
  assert.deepEqual(sent('get-messages').at(-1).payload, { code: 'lobby', after: 3 }, 'the room asks for what it missed');
  // The server answers both the start sequence's channel list and the room's catch-up, overlapping
  // what is shown.
  socket.fire('channels-list', [LOBBY]);
  await flush();
  socket.fire('message-history', { channelCode: 'lobby', messages: [msg(2), msg(3), msg(4), msg(4)] });
  socket.fire('room-modal-online-users', { channelCode: 'lobby', users: MEMBERS });
  socket.fire('online-users', { channelCode: 'lobby', users: MEMBERS });
  await tick(100);
  // The announcement told again to the connection that came back.
  socket.fire('global-announcement', CARD);
  await tick(100);
  assert.deepEqual(shown(), { ...before, messages: [1, 2, 3, 4] });
  assert.equal(sent('join-channel').length, 0, 'a member never joins again');

  const reads = sent('mark-read').length;
  socket.fire('new-message', { channelCode: 'lobby', message: msg(5) });
  socket.fire('new-message', { channelCode: 'lobby', message: greeter(92, 'Hi three') });
  await tick(100);
  assert.deepEqual([shown().messages, shown().greeters], [[1, 2, 3, 4, 5], ['Hi three']]);
  assert.deepEqual(sent('mark-read').slice(reads).map((e) => e.payload), [{ code: 'lobby', messageId: 5 }, { code: 'lobby', messageId: 92 }]);
});

test('a room closed and opened again in the main window starts empty and holds one copy; its controls act once', async () => {
  installDom();
  useFramework(null);
  try {
    resetClientState();
    sessionStorage.setItem('zomel_token', 'tok');
    clientState.me = { id: 1, username: 'demo', status: 'online' };
    await connect();
    socket = sockets.at(-1);
    socket.serverConnect();
    clientState.channels = [{ ...LOBBY }];
    const opened = openRoom('lobby');
    await flush();
    await serveJoin([msg(1), msg(2), msg(3)]);
    assert.equal(await opened, true);
    $('room-float-close-btn-lobby').click();
    await tick(500);
    assert.deepEqual(sent('leave-room-modal').map((e) => e.payload), [{ code: 'lobby' }]);

    const again = openRoom('lobby');
    await flush();
    socket.fire('room-modal-online-users', { channelCode: 'lobby', users: MEMBERS });
    await flush();
    assert.equal(await again, true);
    assert.deepEqual(shown().messages.concat(shown().cards), [], 'nothing of the last visit before the history');
    await serveJoin([msg(1), msg(2), msg(3), msg(4)]);
    assert.deepEqual(shown(), { messages: [1, 2, 3, 4], cards: [7], greeters: [], members: [1, 2, 3] });

    $('room-float-input-lobby').textContent = 'hello again';
    $('room-float-send-btn-lobby').click();
    await flush();
    assert.deepEqual(sent('send-message').map((e) => e.payload), [{ code: 'lobby', content: 'hello again' }]);
    $('room-float-favorite-btn-lobby').click();
    assert.deepEqual(socket.emitted.filter((e) => /favorite-room$/.test(e.event)).map((e) => [e.event, e.payload]),
      [['favorite-room', { channelId: 10 }]], 'one press, one change');
  } finally {
    installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
    useFramework(fw);
  }
});

test('voice refreshed and rejoined in the room: one engine hears the room, the stage holds one seat each', async () => {
  const room = new AnsweringSocket();
  voiceRoomPage(room);
  useFramework(fw);
  try {
    const fromServer = (event, payload) => room.fire(event, { channelCode: 'lobby', ...payload });
    const roster = () => runFeatures('voice-users-update', { channelCode: 'lobby', micOwnerId: 2, timestamp: Date.now(),
      users: [1, 2, 3].map((id) => user(id)) });
    const join = async () => {
      fromServer('voice-existing-users', { users: [] });
      await flush();
    };
    assert.ok(await seams.joinRoomVoice('lobby'));
    await join();
    // The refresh button, the silent rejoin a focus or a reconnection runs, and the join button.
    $('room-float-sb-leave-lobby').click();
    await tick(400);
    await join();
    await seams.silentVoiceRejoin();
    $('room-float-voice-join-lobby').click();
    await tick(100);
    assert.deepEqual(room.emitted.filter((e) => e.event === 'voice-join').map((e) => e.payload), [{ code: 'lobby' }, { code: 'lobby' }]);

    roster();
    roster();
    fromServer('mic-owner-change', { micOwnerId: 2 });
    fromServer('co-mic-update', { ownerId: 2, userIds: [1] });
    await tick(100);
    const seats = [...$('room-float-voice-users-lobby').querySelectorAll('[data-user-id]')].map((el) => el.dataset.userId);
    assert.deepEqual(seats, ['2', '1']);

    const told = notifications.list.length;
    fromServer('mic-removed', { byName: 'Ann' });
    fromServer('co-mic-invite', { ownerId: 2, ownerName: 'Ann', expiresIn: 60000 });
    assert.deepEqual(notifications.list.slice(0, notifications.list.length - told).map((n) => n.message), ['Ann removed you from the mic']);
    assert.equal(document.querySelectorAll('.voice-co-mic-card').length, 1, 'one invitation card');
    const from = room.emitted.length;
    $('room-float-voice-users-lobby').querySelector('.co-mic-user.is-self .voice-leave-mic-btn').click();
    assert.deepEqual(room.emitted.slice(from).filter((e) => e.event.startsWith('co-mic')).map((e) => [e.event, e.payload]),
      [['co-mic-leave', { code: 'lobby' }]]);
  } finally {
    installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
  }
});
