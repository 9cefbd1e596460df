// Rows of the server event table whose payload only a feature reads: each event is pushed through the
// table registered on the window's socket and changes what it is there for.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CODE, dmTestHooks, open, page, river } from './support/dm.mjs';
import { fakeMediaLayer, resetFakes } from './support/fake-rtc.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { resetIce, user } from './support/voice.mjs';
import { seams } from '../../web/native/core/seams.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { registerEventTable } from '../../web/native/net/events/table.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { roomState } from '../../web/native/rooms/room-registry.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { clientState } from '../../web/native/state/client-state.js';
import { startGiftPopups } from '../../web/native/ui/gift-popup.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { useMedia } from '../../web/native/voice/media.js';
import { startVoice } from '../../web/native/voice/voice-events.js';
import { publishVoiceHooks } from '../../web/native/voice/voice-hooks.js';
import { engines } from '../../web/native/voice/engines.js';
import { flush, tick } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

// The conversation pop-out's page, which runs the room and voice features too, as every window does.
startRooms();
startVoice();
startGiftPopups();
dmTestHooks();
keepSeams();

const LOBBY = { code: 'lobby', name: 'Lobby', is_member: true, voice_enabled: 1 };
const realFetch = globalThis.fetch;
let asked;

beforeEach(() => {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
  resetNotifications();
  resetIce();
  resetFakes();
  useMedia(fakeMediaLayer(document));
  sessionStorage.setItem('zomel_token', 'tok');
  clientState.channels.push({ ...LOBBY });
  registerEventTable(page.socket);
  asked = routeFetch({
    '/api/ice-servers': { body: { iceServers: [{ urls: 'stun:127.0.0.1:3478' }] } },
    '/api/services': { body: { highlight: [{ id: 'dawn', name: 'Dawn', active: true }] } },
  });
  for (const card of document.querySelectorAll('.gift-popup')) card.remove();
});
afterEach(() => {
  closeAllRoomWindows();
  globalThis.fetch = realFetch;
});

const push = (event, payload) => page.socket.fire(event, payload);
const said = () => notifications.list.map((n) => `${n.title}: ${n.message}`).reverse();
const sent = (event) => page.socket.emitted.filter((e) => e.event === event);
const message = (id) => document.querySelector(`#room-float-messages-lobby [data-id="${id}"]`);
// The message's pinned and archived classes, then the marks it shows.
const marks = (id) => [...message(id).classList].filter((c) => c === 'pinned' || c === 'archived')
  .concat(['message-pin-mark', 'message-protected-mark'].filter((m) => {
    const mark = message(id).querySelector(`.${m}`);
    return !!mark && mark.style.display !== 'none';
  }));

async function lobbyWith(messages) {
  roomState('lobby').pendingHistory = true;
  showRoomWindow(clientState.channels.find((c) => c.code === 'lobby'), []);
  runFeatures('message-history', { channelCode: 'lobby', messages });
  await flush();
}
const line = (id, extra = {}) => ({ id, user_id: 2, username: 'river', content: `m${id}`, created_at: new Date(1_000_000).toISOString(), ...extra });

const locked = () => document.getElementById(`dm-float-modal-${CODE}`).classList.contains('dm-friends-locked');
async function lockedConversation() {
  clientState.channels[0].dm_target = { ...river(), dmFriendsOnly: true };
  clientState.friends = [];
  const st = await open();
  st.dmTarget = clientState.channels[0].dm_target;
  runFeatures('friends-list', { friends: [] });
  assert.equal(locked(), true);
}

// [event, payload, what is set up before, what it changed]
const ROWS = [
  ['message-pinned', { channelCode: 'lobby', messageId: 5 }, () => lobbyWith([line(4), line(5)]),
    () => assert.deepEqual([marks(4), marks(5)], [[], ['pinned', 'message-pin-mark']])],
  ['message-archived', { channelCode: 'lobby', messageId: '4' }, () => lobbyWith([line(4), line(5)]),
    () => assert.deepEqual([marks(4), marks(5)], [['archived', 'message-protected-mark'], []])],
  ['message-unarchived', { channelCode: 'lobby', messageId: 4 },
    () => lobbyWith([line(4, { is_archived: true, pinned: true }), line(5, { is_archived: true })]),
    () => assert.deepEqual([marks(4), marks(5)], [['pinned', 'message-pin-mark'], ['archived', 'message-protected-mark']])],
  ['voice-refresh-requested', { channelCode: 'lobby', byName: 'Kapitan' }, async () => {
    showRoomWindow(clientState.channels.find((c) => c.code === 'lobby'), []);
    publishVoiceHooks();
    const e = await seams.joinRoomVoice('lobby');
    page.socket.fire('voice-existing-users', { channelCode: 'lobby', users: [user(1), user(2)] });
    await flush();
    await e.startWebcam();
    return e;
  }, async (before) => {
    assert.deepEqual(said(), ['Notice: Kapitan refreshed your voice']);
    await tick(1000);
    assert.deepEqual(sent('voice-leave').map((x) => x.payload), [{ code: 'lobby', keepHand: false, keepCamera: true }]);
    assert.equal(sent('voice-join').length, 1, 'and joined again');
    page.socket.fire('voice-existing-users', { channelCode: 'lobby', users: [user(1), user(2)] });
    await flush();
    const after = engines.get('lobby');
    assert.deepEqual([after !== before, after.inVoice, after.isWebcamActive], [true, true, true], 'a new engine, the camera still on');
    assert.equal(sent('webcam-started').length, 0, 'without starting it again');
  }],
  ['channel-code-rotated', { code: 'lobby', newCode: 'lobby2' }, () => {}, () => {
    mock.timers.tick(449);
    assert.deepEqual(page.socket.events(), []);
    mock.timers.tick(1);
    assert.deepEqual(page.socket.events(), ['get-channels', 'get-welcome-room-counts']);
  }],
  ['temp-channel-created', { code: 'temp-1', name: 'Temp' }, () => {}, () => {
    mock.timers.tick(449);
    assert.deepEqual(page.socket.events(), []);
    mock.timers.tick(1);
    assert.deepEqual(page.socket.events(), ['get-channels', 'get-welcome-room-counts']);
  }],
  ['gift-highlight-received', { from: 'ann', tier: 'sunrise' }, () => {}, () => {
    assert.deepEqual(said(), ['Success: 🎁 ann gifted you a highlight!']);
    assert.equal(document.querySelector('.gift-popup-text')?.textContent, 'ann gifted you a Sunrise Highlight!');
  }],
  ['gift-room-color-received', { from: 'bo', tier: 'glow' }, () => {}, () => {
    assert.deepEqual(said(), ['Success: 🎁 bo gifted your room the glow color!']);
    assert.equal(document.querySelector('.gift-popup-text')?.textContent, 'bo gifted you a Glow Room Color!');
  }],
  ['service-catalog-updated', undefined, () => { clientState.serviceCatalog.highlight = []; }, async () => {
    await flush();
    assert.deepEqual(asked.map((c) => [c.path, c.headers.Authorization]), [['/api/services', 'Bearer tok']]);
    assert.deepEqual(clientState.serviceCatalog.highlight, [{ id: 'dawn', name: 'Dawn', active: true }]);
  }],
  ['dm-friends-grace', { partnerId: 2, active: true }, lockedConversation, async () => {
    assert.equal(locked(), false, 'the grace opens the conversation');
    assert.equal(document.getElementById(`dm-float-friends-only-${CODE}`).style.display, 'none');
    push('dm-friends-grace', { partnerId: '2', active: false });
    assert.equal(locked(), true, 'and its end closes it again');
  }],
];

for (const [event, payload, before, after] of ROWS) {
  test(`"${event}" with its payload`, async () => {
    const state = await before();
    page.socket.emitted.length = 0;
    resetNotifications();
    push(event, payload);
    await after(state);
  });
}
