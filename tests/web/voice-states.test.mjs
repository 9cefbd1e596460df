// What each voice button of a room window and each gesture on its stage sends to the server, in
// every state the user can be in: holding the mic, queued with a raised hand, with a snatch armed,
// or none of these (the mic free, or another user's). A cell lists everything the server is sent, in
// order; any other event sent fails it, so the cells say as much about what must stay unsent.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { user } from './support/voice.mjs';
import { voiceControlsPage } from './support/voice-room.mjs';
import { flush, tick } from './support/wait.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startRoomVideo } from '../../web/native/media/room-video.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { startUserMenu } from '../../web/native/people/user-menu.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../web/native/rooms/room-manage-events.js';
import { closeAllRoomWindows } from '../../web/native/rooms/room-window.js';
import { engines } from '../../web/native/voice/engines.js';
import { startVoice } from '../../web/native/voice/voice-events.js';

installDom();
startRooms();
startRoomManagement();
startVoice();
startRoomVideo();
startUserMenu();

const $ = (id) => document.getElementById(id);
const part = (p) => $(`room-float-${p}-lobby`);
let socket;

beforeEach(() => { ({ socket } = voiceControlsPage()); });
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
  useFramework(undefined);
});

const engine = () => engines.get('lobby');
const NAMES = ['', 'Demo', 'Ann', 'Bo'];
const members = () => [1, 2, 3].map((id) => user(id, { display_name: NAMES[id] }));
const roster = (ownerId) => runFeatures('voice-users-update', { channelCode: 'lobby', users: members(), micOwnerId: ownerId,
  timestamp: Date.now() });
const fromServer = (event, payload) => socket.fire(event, { channelCode: 'lobby', ...payload });

async function inVoice(others = []) {
  assert.ok(await seams.joinRoomVoice('lobby'), 'joined');
  fromServer('voice-existing-users', { users: others.map((id) => user(id)) });
  await flush();
  runFeatures('online-users', { channelCode: 'lobby', users: members() });
}
async function heldBy(id) {
  roster(id);
  if (id === 1) fromServer('mic-owner-changed', { newOwner: 1 });
  else fromServer('mic-owner-change', { micOwnerId: id });
  await tick(100);
}
async function handUp() {
  fromServer('hand-raised', { userId: 1 });
  runFeatures('raised-hands-update', { channelCode: 'lobby', queue: [{ userId: 1 }], timestamp: Date.now() });
  await tick(100);
}
async function arm() {
  part('sb-jump').click();
  await tick(100);
  assert.ok(engine().isJumpActivated(), 'the snatch is armed');
}

// The states, each reached as the user and the server reach it.
const STATES = {
  free: async () => { await inVoice(); await heldBy(null); },
  listener: async () => { await inVoice(); await heldBy(2); },
  owner: async () => { await inVoice(); await heldBy(1); },
  queued: async () => { await inVoice(); await heldBy(2); await handUp(); },
  queuedFree: async () => { await inVoice(); await heldBy(2); await handUp(); await heldBy(null); },
  armed: async () => { await inVoice(); await heldBy(2); await arm(); },
  armedQueued: async () => { await inVoice(); await heldBy(2); await handUp(); await arm(); },
  // Another user's mic in a room whose owner turned snatching off.
  snatchOff: async () => {
    await inVoice();
    runFeatures('message-history', { channelCode: 'lobby', messages: [], settings: { snatch_enabled: 0 } });
    await heldBy(2);
    assert.equal(part('sb-jump').textContent, 'SNATCH OFF');
  },
  // A guest on the mic of another user's podcast.
  guest: async () => {
    await inVoice();
    await heldBy(2);
    fromServer('co-mic-update', { ownerId: 2, userIds: [1, 3] });
    await flush();
  },
  // The owner with two guests on the stage.
  host: async () => {
    await inVoice([2, 3]);
    await heldBy(1);
    fromServer('co-mic-update', { ownerId: 1, userIds: [2, 3] });
    await flush();
  },
};

const lobby = { code: 'lobby' };
const channel = { channelCode: 'lobby' };
const click = (p) => () => part(p).click();
const onSeat = (selector, type) => () => part('voice-users').querySelector(selector)
  .dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true, clientX: 40, clientY: 50 }));
const invited = (answer) => async () => {
  fromServer('co-mic-invite', { ownerId: 2, ownerName: 'Ann', expiresIn: 60000 });
  await answer(document.querySelector('.voice-co-mic-card'));
};
const leave = (keepHand) => ['voice-leave', { code: 'lobby', keepHand, keepCamera: false }];
const rejoined = [['voice-join', lobby], ['request-voice-users', lobby], ['request-online-users', lobby]];

// control → state → what the server is sent.
const CELLS = {
  lock: {
    act: click('sb-lock'),
    free: [['mic-claim-ownership', lobby]],
    queuedFree: [['mic-claim-ownership', lobby]],
    listener: [], owner: [], queued: [], armed: [], armedQueued: [], guest: [],
  },
  raise: {
    act: click('sb-raise'),
    free: [['raise-hand', lobby]],
    listener: [['raise-hand', lobby]],
    guest: [['raise-hand', lobby]],
    snatchOff: [['raise-hand', lobby]],
    queued: [['lower-hand', lobby]],
    queuedFree: [['lower-hand', lobby]],
    owner: [], armed: [], armedQueued: [],
  },
  snatch: {
    act: click('sb-jump'),
    free: [['jump_activate', channel]],
    listener: [['jump_activate', channel]],
    queued: [['jump_activate', channel]],
    guest: [['jump_activate', channel]],
    armed: [['jump_deactivate', channel]],
    snatchOff: [],
    armedQueued: [['jump_deactivate', channel]],
    owner: [['lower-hand', lobby], ['voice-speaking', { code: 'lobby', speaking: false }], ['jump_release_mic', channel]],
  },
  'self-mute': {
    act: click('sb-selfmute'),
    free: [], listener: [], owner: [], queued: [], armed: [], guest: [],
  },
  refresh: {
    act: async () => { part('sb-leave').click(); await tick(400); fromServer('voice-existing-users', { users: [] }); },
    free: [leave(false), ...rejoined],
    listener: [leave(false), ...rejoined],
    armed: [leave(false), ...rejoined],
    owner: [leave(false), ...rejoined],
    queued: [leave(true), ...rejoined, ['raise-hand', lobby]],
  },
  // In voice already: the hidden join button joins nothing twice.
  join: {
    act: click('voice-join'),
    free: [], listener: [], owner: [], queued: [], armed: [],
  },
  camera: {
    act: click('tb-cam'),
    free: [['webcam-started', lobby]], owner: [['webcam-started', lobby]], queued: [['webcam-started', lobby]],
    armed: [['webcam-started', lobby]],
  },
  'the own guest seat\'s ✕': { act: onSeat('.co-mic-user.is-self .voice-leave-mic-btn', 'click'), guest: [['co-mic-leave', lobby]] },
  // The mic holder's invitation, answered on its card; left alone, it goes unanswered.
  'the invitation\'s Join mic': {
    act: invited((card) => card.querySelector('.btn-primary').click()),
    listener: [['co-mic-respond', { code: 'lobby', accept: true }]],
    queued: [['co-mic-respond', { code: 'lobby', accept: true }]],
    armed: [['co-mic-respond', { code: 'lobby', accept: true }]],
  },
  'the invitation\'s Decline': {
    act: invited((card) => card.querySelector('.btn-secondary').click()),
    listener: [['co-mic-respond', { code: 'lobby', accept: false }]],
    queued: [['co-mic-respond', { code: 'lobby', accept: false }]],
  },
  'the invitation left to expire': {
    act: invited(async () => {
      await tick(60000);
      assert.equal(document.querySelector('.voice-co-mic-card'), null, 'the card is gone');
    }),
    listener: [],
  },
  'a guest seat\'s 🎁': { act: onSeat('.co-mic-user[data-user-id="2"] .voice-gift-btn', 'click'), host: [] },
  'the host seat\'s 🎁': { act: onSeat('.pod-host .voice-gift-btn', 'click'), listener: [], queued: [], armed: [], guest: [] },
  'a right-click on the host seat': { act: onSeat('.pod-host', 'contextmenu'), owner: [], listener: [], queued: [], armed: [] },
  'a double-click on the host seat': { act: onSeat('.pod-host', 'dblclick'), owner: [], listener: [], queued: [], armed: [] },
};

// The periodic reports are the microphone's and the engine's, not the control's.
const periodic = ([event, payload]) => ['pod-speaking', 'ping-check', 'performance_update'].includes(event)
  || (event === 'voice-speaking' && payload?.speaking === true);

test('each voice control, in each state, sends exactly what its state calls for', async (t) => {
  for (const [control, cells] of Object.entries(CELLS)) {
    for (const [state, want] of Object.entries(cells)) {
      if (state === 'act') continue;
      await t.test(`${control} when ${state}`, async () => {
        await STATES[state]();
        const from = socket.emitted.length;
        await cells.act();
        await tick(500);
        const sent = socket.emitted.slice(from).map((e) => [e.event, e.payload]).filter((e) => !periodic(e));
        assert.deepEqual(sent, want);
      });
    }
  }
});
