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

// The room's own pop-out, where a user of the desktop shell has its voice controls.
const ROOM_POPOUT = 'http://127.0.0.1/index.html?popout=room&code=lobby';
beforeEach(() => { ({ socket } = voiceControlsPage({ url: ROOM_POPOUT })); });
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
  // What the server says of other users' hands and snatches leaves the user's own as they were.
  othersHand: async () => { await STATES.listener(); fromServer('hand-raised', { userId: 3 }); await tick(100); },
  queuedOthersLower: async () => {
    await STATES.queued();
    fromServer('hand-lowered', { userId: 3 });
    fromServer('hand-lowered', { userId: 1, code: 'lobby', channelCode: 'another-room' });
    await tick(100);
  },
  armedOthersSnatch: async () => { await STATES.armed(); fromServer('jump-state-updated', { jumpUsers: [{ id: 3 }] }); await tick(100); },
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
    othersHand: [['raise-hand', lobby]],
    queuedOthersLower: [['lower-hand', lobby]],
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
    armedOthersSnatch: [['jump_deactivate', channel]],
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

// The stage as each state draws it, seat by seat: the user's own seat, the mic owner's badge and tag,
// the marks of muting, talking and a camera, the picture or the initial, the buttons and the badges.
const seatOf = (el) => ({
  id: Number(el.dataset.userId),
  classes: el.className,
  tag: el.querySelector('.pod-tag').textContent,
  owner: !!el.querySelector('.voice-mic-owner[title="Mic Owner"]'),
  name: el.querySelector('.voice-name').textContent,
  face: el.querySelector('.voice-avatar img')?.getAttribute('src') ?? el.querySelector('.voice-initial')?.textContent,
  marks: [...el.querySelectorAll('.voice-cam-mark, .voice-mute-mark, .voice-cam-badge')].map((m) => m.textContent),
  buttons: [...el.querySelectorAll('button')].map((b) => b.title),
  badges: [...el.querySelectorAll('.voice-user-badge')].map((b) => [b.textContent, b.title]),
});
const stageShows = () => {
  const list = part('voice-users');
  const header = list.querySelector('.pod-header');
  return {
    seats: [...list.querySelectorAll('[data-user-id]')].map(seatOf),
    header: header ? [header.querySelector('.pod-count').textContent, header.querySelector('.pod-speaking').textContent,
      header.querySelector('.pod-speaking').dataset.n] : null,
    empty: list.querySelector('.voice-empty')?.textContent ?? null,
  };
};
const BADGES = ['🔥', { emoji: '⭐', name: 'Star' }, { icon: '💎' }, { name: 'Plain' }, null, 7, '', '🎵', '🎲', '🎯', '🎳'];
const crowd = () => [
  user(1, { display_name: 'demo' }),
  user(2, { display_name: ' ann', isMuted: true, badges: BADGES }),
  user(3, { display_name: 'Bo', avatar: 'https://pics.example/bo.png' }),
  user(4, { display_name: '', username: '', avatar: 'javascript:alert(1)' }),
];
const seated = async ({ owner, guests = [], cams = [], talking = [], others = [] }) => {
  await inVoice(others);
  runFeatures('voice-users-update', { channelCode: 'lobby', users: crowd(), micOwnerId: owner, timestamp: Date.now() });
  if (owner === 1) fromServer('mic-owner-changed', { newOwner: 1 });
  else if (owner !== null) fromServer('mic-owner-change', { micOwnerId: owner });
  if (guests.length) fromServer('co-mic-update', { ownerId: owner, userIds: guests });
  runFeatures('active-webcam-users', { channelCode: 'lobby', users: cams.map((id) => ({ id })) });
  for (const id of talking) runFeatures('pod-speaking-update', { channelCode: 'lobby', userId: id, speaking: true });
  await tick(100);
};
const seat = (id, role, extra = {}) => ({ id, classes: `user-item voice-user-item ${role === 'host' ? 'pod-host' : 'co-mic-user'}`,
  tag: role === 'host' ? 'Host' : 'Guest', owner: role === 'host', marks: [], buttons: ['Send a Gift'], badges: [], ...extra });
// A user without a name is "User"; a picture that is no web address is left out.
const FACES = { 1: ['demo', 'D'], 2: [' ann', 'A'], 3: ['Bo', 'https://pics.example/bo.png'], 4: ['User', 'U'] };
const at = (id, role, extra = {}) => seat(id, role, { name: FACES[id][0], face: FACES[id][1], ...extra });
const ANN = { classes: 'user-item voice-user-item pod-host is-muted', marks: ['🔇'],
  badges: [['🔥', ''], ['⭐', 'Star'], ['💎', ''], ['Plain', 'Plain'], ['🎵', '']] };

const STAGES = [
  { state: 'nobody holds the mic', world: { owner: null }, shows: { seats: [], header: null, empty: 'Lock on Mic to use Voice' } },
  { state: 'another user holds it, muted, with badges', world: { owner: 2 },
    shows: { seats: [at(2, 'host', ANN)], header: null, empty: null } },
  { state: 'the user holds it', world: { owner: 1 },
    shows: { seats: [at(1, 'host', { classes: 'user-item voice-user-item pod-host is-self', buttons: [] })], header: null, empty: null } },
  { state: 'the user is a guest of another user\'s podcast, both talking', world: { owner: 2, guests: [1], talking: [2] },
    shows: { seats: [at(2, 'host', { ...ANN, classes: `${ANN.classes} talking` }),
      at(1, 'guest', { classes: 'user-item voice-user-item co-mic-user is-self', buttons: ['Leave mic'] })],
    header: ['2 on mic', ' ann', '1'], empty: null } },
  { state: 'the user hosts two guests, one on camera, both talking', world: { owner: 1, guests: [3, 4, 9], others: [3, 4], cams: [3],
    talking: [3, 4] },
  shows: { seats: [at(1, 'host', { classes: 'user-item voice-user-item pod-host is-self', buttons: [] }),
    at(3, 'guest', { classes: 'user-item voice-user-item co-mic-user talking', marks: ['📷', 'Camera On'] }),
    at(4, 'guest', { classes: 'user-item voice-user-item co-mic-user talking' })],
  header: ['3 on mic', 'Bo & User', '2'], empty: null } },
];

test('the stage in each state, seat by seat', async (t) => {
  for (const { state, world, shows } of STAGES) {
    await t.test(state, async () => {
      await seated(world);
      assert.deepEqual(stageShows(), shows);
    });
  }
});
