// The voice controls of a room window on the main page, clicked and pressed as a user does: lock,
// snatch, raise and lower hand, self-mute, refresh and join, camera, screen and live screens, the
// settings and volume controls, the voice tab, the stage's buttons, double-click and right-click, and
// the keyboard shortcuts. Each row checks what the server is sent and what the window shows.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { user } from './support/voice.mjs';
import { voiceControlsPage } from './support/voice-room.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startRoomVideo } from '../../web/native/media/room-video.js';
import { loadServices } from '../../web/native/net/catalogues.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { startUserMenu } from '../../web/native/people/user-menu.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../web/native/rooms/room-manage-events.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { closeAllRoomWindows } from '../../web/native/rooms/room-window.js';
import { clientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { engines } from '../../web/native/voice/engines.js';
import { startVoice } from '../../web/native/voice/voice-events.js';
import { flush, tick } from './support/wait.mjs';

installDom();
startRooms();
startRoomManagement();
startVoice();
startRoomVideo();
startUserMenu();

const $ = (id) => document.getElementById(id);
const part = (p) => $(`room-float-${p}-lobby`);
let socket;
let layer;
let hub;
// The page the rows run in: the main window, or a room pop-out's address.
let pageUrl;

// Runs before each row as well as before the test that holds the rows.
beforeEach(() => { ({ socket, layer, hub } = voiceControlsPage({ url: pageUrl })); });
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
  useFramework(undefined);
});

const engine = () => engines.get('lobby');
const roster = (ownerId, ids = [1, 2, 3], timestamp = Date.now()) => runFeatures('voice-users-update',
  { channelCode: 'lobby', users: ids.map((id) => user(id, { display_name: ['', 'Demo', 'Ann', 'Bo'][id] })), micOwnerId: ownerId,
    timestamp });
const fromServer = (event, payload) => socket.fire(event, { channelCode: 'lobby', ...payload });
const click = (p) => part(p).click();
const key = (k, extra = {}) => {
  const e = new window.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra });
  document.body.dispatchEvent(e);
  return e;
};
const on = (p, type) => part('voice-users').querySelector(p).dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true,
  clientX: 40, clientY: 50 }));

// The world of a row: in voice (or not), who holds the mic, the own hand and snatch.
async function joined() {
  assert.ok(await seams.joinRoomVoice('lobby'), 'joined');
  fromServer('voice-existing-users', { users: [] });
  await flush();
}
const WORLDS = {
  outside: async () => {},
  free: async () => { await joined(); roster(null); },
  mine: async () => { await joined(); roster(1); fromServer('mic-owner-changed', { newOwner: 1 }); await tick(100); },
  theirs: async () => { await joined(); roster(2); fromServer('mic-owner-change', { micOwnerId: 2 }); await tick(100); },
  handUp: async () => { await WORLDS.theirs(); fromServer('hand-raised', { userId: 1 }); roster(2); await tick(100); },
  armed: async () => { await WORLDS.theirs(); click('sb-jump'); await tick(100); },
  armedHandUp: async () => { await WORLDS.handUp(); click('sb-jump'); await tick(100); },
  mineHandUp: async () => { await WORLDS.mine(); engine().isHandRaised = true; },
};

// The mic free, and the user's voice restricted in the room.
const restricted = async () => {
  await WORLDS.free();
  runFeatures('room:user-restriction-updated', { channelCode: 'lobby', userId: 1, type: 'voice', disabled: true });
  await tick(100);
};

const sentSince = (from) => socket.emitted.slice(from).map((e) => [e.event, e.payload]);
const labels = () => ({ lock: [part('sb-lock').textContent, !part('sb-lock').disabled],
  raise: [part('sb-raise').textContent, !part('sb-raise').disabled], snatch: [part('sb-jump').textContent, !part('sb-jump').disabled],
  mute: [part('sb-selfmute').textContent, !part('sb-selfmute').disabled] });
const lobby = { code: 'lobby' };
const channel = { channelCode: 'lobby' };

// world; act; sent: what the server is sent, in order (the periodic speaking reports left out);
// shows: the button labels and whether each is enabled, after the 80 ms redraw; then more checks.
const CONTROLS = [
  { name: 'lock with the mic free claims it', world: 'free', act: () => click('sb-lock'),
    sent: [['mic-claim-ownership', lobby]],
    shows: { lock: ['🎙️ USED', false], raise: ['🎤 HAS MIC', false], snatch: ['Release Mic', true] },
    then: () => assert.equal(engine().micGate.gain.value, 1, 'the others hear the user') },
  { name: 'lock while holding the mic is disabled: "Release Mic" lets go', world: 'mine', act: () => click('sb-lock'),
    sent: [], shows: { lock: ['🎙️ USED', false] } },
  { name: 'lock with another user on the mic is disabled', world: 'theirs', act: () => click('sb-lock'), sent: [],
    shows: { lock: ['MIC USED', false] } },
  { name: 'with the voice restricted by the room, the free mic\'s lock and the hand stay off', world: restricted,
    act: () => { click('sb-lock'); click('sb-raise'); }, sent: [],
    shows: { lock: ['🎙️ LOCK', false], raise: ['✋ RAISE', false], snatch: ['⚡ SNATCH', true] } },
  { name: 'the controls outside voice send nothing', world: 'outside',
    act: () => { for (const p of ['sb-lock', 'sb-raise', 'sb-jump', 'sb-selfmute']) click(p); }, sent: [],
    shows: { lock: ['🎙️ LOCK', false], raise: ['✋ RAISE', false], snatch: ['⚡ SNATCH', false], mute: ['🎤 MUTE MIC', false] } },
  { name: 'self-mute while holding the mic closes it to the others and is kept for the room', world: 'mine',
    act: () => click('sb-selfmute'), sent: [], shows: { mute: ['🔇 MIC MUTED', true], lock: ['🎙️ USED', false] },
    then: async () => {
      assert.deepEqual([engine().micGate.gain.value, localStorage.getItem('zomel_voice_muted_1_lobby')], [0, '1']);
      assert.equal(part('sb-selfmute').title, 'Unmute your microphone');
      click('sb-selfmute');
      assert.deepEqual([engine().micGate.gain.value, localStorage.getItem('zomel_voice_muted_1_lobby')], [1, '0']);
      assert.deepEqual([part('sb-selfmute').textContent, part('sb-selfmute').title], ['🎤 MUTE MIC', 'Mute your microphone']);
    } },
  { name: 'raise with another user on the mic raises the hand', world: 'theirs', act: () => click('sb-raise'),
    sent: [['raise-hand', lobby]], shows: { raise: ['✋ LOWER', true] } },
  { name: 'a raised hand the server refuses goes down again', world: 'theirs',
    act: () => { socket.answers['raise-hand'] = { ok: false }; click('sb-raise'); },
    sent: [['raise-hand', lobby]], shows: { raise: ['✋ RAISE', true] } },
  { name: 'raise with the hand up lowers it', world: 'handUp', act: () => click('sb-raise'),
    sent: [['lower-hand', lobby]], shows: { raise: ['✋ RAISE', true] } },
  { name: 'with a snatch armed the hand cannot be lowered', world: 'armedHandUp', act: () => click('sb-raise'), sent: [],
    shows: { raise: ['✋ LOWER', false], lock: ['🎙️ SNATCHING', false], snatch: ['⚡ ACTIVATED', true] },
    then: () => assert.equal(part('sb-raise').title, 'Deactivate SNATCH first to lower your hand') },
  { name: 'raise while holding the mic is disabled', world: 'mine', act: () => click('sb-raise'), sent: [],
    shows: { raise: ['🎤 HAS MIC', false] } },
  { name: 'snatch arms', world: 'theirs', act: () => click('sb-jump'), sent: [['jump_activate', channel]],
    shows: { snatch: ['⚡ ACTIVATED', true], lock: ['🎙️ SNATCHING', false] } },
  { name: 'a refused snatch disarms again without a word', world: 'theirs',
    act: () => { socket.answers.jump_activate = { ok: false, error: 'Snatch is off here' }; click('sb-jump'); },
    sent: [['jump_activate', channel]], shows: { snatch: ['⚡ SNATCH', true], lock: ['MIC USED', false] },
    then: () => assert.deepEqual(notifications.list, []) },
  { name: 'a snatch refused late shows armed until the answer, then disarmed', world: 'theirs',
    act: async () => {
      socket.answers.jump_activate = { later: 300, answer: { ok: false } };
      click('sb-jump');
      await tick(100);
      assert.equal(part('sb-jump').textContent, '⚡ ACTIVATED');
      await tick(300);
    },
    sent: [['jump_activate', channel]], shows: { snatch: ['⚡ SNATCH', true], lock: ['MIC USED', false] } },
  { name: 'snatch while armed disarms', world: 'armed', act: () => click('sb-jump'), sent: [['jump_deactivate', channel]],
    shows: { snatch: ['⚡ SNATCH', true], lock: ['MIC USED', false] } },
  { name: 'snatch while holding the mic lowers the hand and releases it', world: 'mineHandUp', act: () => click('sb-jump'),
    sent: [['lower-hand', lobby], ['voice-speaking', { code: 'lobby', speaking: false }], ['jump_release_mic', channel]],
    shows: { lock: ['🎙️ LOCK', true], snatch: ['⚡ SNATCH', true], raise: ['✋ RAISE', true] },
    then: () => assert.equal(engine().isHandRaised, false) },
  { name: 'refresh leaves, and joins again 300 ms later with the raised hand', world: 'handUp',
    act: async () => { click('sb-leave'); await tick(400); fromServer('voice-existing-users', { users: [] }); },
    sent: [['voice-leave', { code: 'lobby', keepHand: true, keepCamera: false }], ['voice-join', lobby],
      ['request-voice-users', lobby], ['request-online-users', lobby], ['raise-hand', lobby]],
    then: () => assert.equal(engine().isHandRaised, true) },
  { name: 'join voice after a refused microphone', world: async () => {
    layer.answers.push(new Error('NotAllowedError'));
    assert.equal(await seams.joinRoomVoice('lobby', { silent: true }), null);
    assert.equal(part('voice-join').style.display, '');
  }, act: () => click('voice-join'), sent: [['voice-join', lobby], ['request-voice-users', lobby], ['request-online-users', lobby]],
  shows: { lock: ['🎙️ LOCK', true] }, then: () => assert.equal(part('voice-join').style.display, 'none') },
  { name: 'the camera button starts the camera', world: 'free', act: () => click('tb-cam'), sent: [['webcam-started', lobby]],
    then: () => {
      assert.equal(layer.camRequests.length, 1);
      assert.equal(part('tb-cam').querySelector('.room-toolbar-label').textContent, 'Stop Camera');
    } },
  { name: 'the screen button shares for a user of level 30', world: async () => {
    clientState.me.effectiveLevel = 30;
    await WORLDS.free();
  }, act: () => click('tb-screen'), sent: [['screen-share-started', { code: 'lobby', hasAudio: true }]],
  then: () => assert.ok(part('tb-screen').classList.contains('sharing')) },
  { name: 'the screen button does nothing for a user not allowed to share', world: 'free', act: () => click('tb-screen'), sent: [],
    then: () => assert.equal(layer.displayCaptures.length, 0) },
  { name: 'the live-screens button opens the one shared screen', world: async () => {
    await WORLDS.free();
    fromServer('screen-share-started', { userId: 2, username: 'ann' });
  }, act: () => click('tb-view-screen'), sent: [],
  then: async () => {
    const made = await hub.waitForCall('plugin:webview|create_webview_window');
    assert.deepEqual([made.args.options.label, made.args.options.title], ['screen-lobby-2', "ann's screen"]);
  } },
  { name: 'the settings button opens "Audio & Video Settings"', world: 'outside', act: () => click('sb-settings'), sent: [],
    then: async () => {
      const made = await hub.waitForCall('plugin:webview|create_webview_window');
      assert.deepEqual([made.args.options.label, made.args.options.title], ['avsettings-main', 'Audio & Video Settings']);
    } },
  { name: 'the speaker mute silences the room and is kept', world: 'free', act: () => click('sb-mute-btn'), sent: [],
    then: () => {
      assert.deepEqual([engine().masterVolume, localStorage.getItem('zomel_room_volume_1_lobby')], [0, '0']);
      assert.deepEqual([part('sb-mute-btn').title, part('sb-mute-btn').classList.contains('muted')], ['Unmute current speaker', true]);
    } },
  { name: 'the volume slider sets the room\'s volume', world: 'free',
    act: () => { part('sb-vol-slider').value = '30'; part('sb-vol-slider').dispatchEvent(new window.Event('input')); }, sent: [],
    then: () => {
      assert.deepEqual([engine().masterVolume, localStorage.getItem('zomel_room_volume_1_lobby')], [0.3, '30']);
      assert.deepEqual([part('sb-vol-value').textContent, part('sb-vol-toggle').textContent], ['30%', '🔉']);
    } },
  { name: 'the volume button opens its popup; a click inside keeps it, a click elsewhere closes it', world: 'free',
    act: () => click('sb-vol-toggle'), sent: [],
    then: () => {
      const box = part('sb-vol-container');
      assert.ok(box.classList.contains('visible'));
      part('sb-vol-slider').click();
      assert.ok(box.classList.contains('visible'), 'a click inside');
      document.body.click();
      assert.ok(!box.classList.contains('visible'), 'a click elsewhere');
      click('sb-vol-toggle');
      click('sb-vol-toggle');
      assert.ok(!box.classList.contains('visible'), 'the button again');
    } },
  { name: 'the voice tab hides and shows the sidebar', world: 'outside', act: () => click('voice-tab'), sent: [],
    then: () => {
      assert.equal(part('sidebar').style.display, 'none');
      click('voice-tab');
      assert.equal(part('sidebar').style.display, '');
    } },
];

test('the voice controls, clicked', async (t) => {
  for (const c of CONTROLS) {
    await t.test(c.name, async () => {
      await (typeof c.world === 'function' ? c.world() : WORLDS[c.world]());
      const from = socket.emitted.length;
      await c.act();
      await tick(100);
      const sent = sentSince(from).filter(([e, p]) => !(e === 'voice-speaking' && p?.speaking === true) && e !== 'pod-speaking');
      assert.deepEqual(sent, c.sent, 'sent to the server');
      const shown = labels();
      for (const [name, want] of Object.entries(c.shows || {})) assert.deepEqual(shown[name], want, name);
      await c.then?.();
    });
  }
});

// The stage: a host and a guest seat, the user's own seat among them.
async function stage() {
  await WORLDS.theirs();
  runFeatures('online-users', { channelCode: 'lobby', users: [1, 2, 3].map((id) => user(id, { display_name: ['', 'Demo', 'Ann', 'Bo'][id] })) });
  fromServer('co-mic-update', { ownerId: 2, userIds: [1, 3] });
  await flush();
}

const STAGE = [
  { name: 'a right-click on a seat opens the user menu for that user', act: () => on('.pod-host', 'contextmenu'),
    then: async () => {
      const menu = document.querySelector('.user-context-menu');
      assert.ok(menu, 'the menu');
      assert.deepEqual([menu.style.left, menu.style.top], ['40px', '50px']);
      [...menu.querySelectorAll('button')].find((b) => b.textContent === 'View Profile').click();
      const made = await hub.waitForCall('plugin:webview|create_webview_window');
      assert.equal(made.args.options.label, 'profile-2', 'the menu is that seat\'s user\'s');
    } },
  { name: 'a double-click on another user\'s seat opens the profile', act: () => on('.pod-host', 'dblclick'),
    then: async () => {
      const made = await hub.waitForCall('plugin:webview|create_webview_window');
      assert.deepEqual([made.args.options.label, made.args.options.title], ['profile-2', 'Ann’s Profile']);
    } },
  { name: 'a double-click on the user\'s own seat or on a seat\'s button opens nothing',
    act: () => { on('.co-mic-user.is-self', 'dblclick'); on('.pod-host .voice-gift-btn', 'dblclick'); },
    then: async () => {
      await tick(100);
      assert.deepEqual(hub.callsOf('plugin:webview|create_webview_window'), []);
    } },
  { name: 'the own guest seat\'s ✕ leaves the mic', act: () => on('.co-mic-user.is-self .voice-leave-mic-btn', 'click'),
    then: () => assert.deepEqual(socket.emitted.filter((e) => e.event === 'co-mic-leave').map((e) => e.payload), [lobby]) },
  { name: 'a seat\'s 🎁 opens the microphone gift dialog for that seat', act: () => on('.pod-host .voice-gift-btn', 'click'),
    then: () => assert.equal(document.querySelector('.mic-gift-dialog-overlay .mic-gift-sub')?.textContent, 'to user2') },
];

test('the stage, clicked', async (t) => {
  for (const c of STAGE) {
    await t.test(c.name, async () => {
      await stage();
      await c.act();
      await c.then();
    });
  }
});

const rejoin = [['voice-join', lobby], ['request-voice-users', lobby], ['request-online-users', lobby]];
const released = [['lower-hand', lobby], ['mic-release-ownership', lobby]];
const refreshed = [['voice-leave', { code: 'lobby', keepHand: false, keepCamera: false }], ...rejoin];

// world; the key pressed; what the server is sent and whether the key was consumed.
const KEYS = [
  { name: 'Ctrl+L locks the focused room', world: 'free', press: () => key('l', { ctrlKey: true }),
    sent: [['mic-claim-ownership', lobby]], consumed: true },
  { name: 'Cmd+L locks it too', world: 'free', press: () => key('L', { metaKey: true }), sent: [['mic-claim-ownership', lobby]],
    consumed: true },
  { name: 'Ctrl+Alt+L is not the shortcut', world: 'free', press: () => key('l', { ctrlKey: true, altKey: true }), consumed: false },
  { name: 'L alone is typing', world: 'free', press: () => key('l'), consumed: false },
  { name: 'Ctrl+L while holding the mic lets it go, its disabled button notwithstanding', world: 'mine',
    press: () => key('l', { ctrlKey: true }), sent: released, consumed: true,
    then: () => assert.deepEqual([part('sb-lock').textContent, engine().micGate.gain.value], ['🎙️ LOCK', 0]) },
  { name: 'Ctrl+L with another user on the mic claims nothing', world: 'theirs', press: () => key('l', { ctrlKey: true }),
    consumed: true },
  { name: 'Ctrl+H raises the hand', world: 'theirs', press: () => key('h', { ctrlKey: true }), sent: [['raise-hand', lobby]],
    consumed: true },
  { name: 'Ctrl+H with a snatch armed keeps the hand up', world: 'armedHandUp', press: () => key('h', { ctrlKey: true }),
    consumed: true, then: () => assert.equal(engine().isHandRaised, true) },
  { name: 'Ctrl+H while holding the mic does nothing', world: 'mine', press: () => key('h', { ctrlKey: true }), consumed: true },
  { name: 'Ctrl+L without a focused room does nothing', world: async () => { await WORLDS.free(); rooms.active = null; },
    press: () => key('l', { ctrlKey: true }), consumed: false },
  { name: 'Alt+R refreshes the voice with a notice', world: 'free', press: () => key('r', { altKey: true }), sent: refreshed,
    consumed: true, notice: 'Refreshing voice…' },
  { name: 'Alt+R by its key position on another layout', world: 'free', press: () => key('®', { altKey: true, code: 'KeyR' }),
    sent: refreshed, consumed: true, notice: 'Refreshing voice…' },
  { name: 'a held Alt+R refreshes once', world: 'free', press: () => key('r', { altKey: true, repeat: true }), consumed: false },
  { name: 'Alt+Shift+R is not the shortcut', world: 'free', press: () => key('R', { altKey: true, shiftKey: true }), consumed: false },
  { name: 'Alt+R outside voice does nothing', world: 'outside', press: () => key('r', { altKey: true }), consumed: false },
  { name: 'Enter closes an open volume popup and is consumed', world: 'free',
    press: () => { click('sb-vol-toggle'); return key('Enter'); }, consumed: true,
    then: () => assert.ok(!part('sb-vol-container').classList.contains('visible')) },
  { name: 'Enter closes an open room emoji picker and is consumed', world: 'free',
    press: () => {
      click('emoji-btn');
      assert.equal(part('emoji-picker').style.display, '', 'open');
      return key('Enter');
    }, consumed: true,
    then: () => assert.equal(part('emoji-picker').style.display, 'none') },
  { name: 'Enter with nothing open goes on to its field', world: 'free', press: () => key('Enter'), consumed: false },
];

test('the voice shortcuts, pressed', async (t) => {
  for (const c of KEYS) {
    await t.test(c.name, async () => {
      await (typeof c.world === 'function' ? c.world() : WORLDS[c.world]());
      const from = socket.emitted.length;
      const e = c.press();
      await tick(500);
      assert.deepEqual(sentSince(from).filter(([name]) => name !== 'pod-speaking'), c.sent || [], 'sent to the server');
      assert.equal(e.defaultPrevented, c.consumed, 'consumed');
      assert.deepEqual(notifications.list.map((n) => n.message), c.notice ? [c.notice] : []);
      c.then?.();
    });
  }
});

// In the room's own pop-out the keys act on its room. world; the keys pressed; what the server is sent;
// the buttons shown after the 80 ms redraw.
const armedFree = async () => { await WORLDS.free(); click('sb-jump'); await tick(100); };
// The room's hand-raise queue switched off: the raise button is off, the lock is not.
const queueOff = (world) => async () => {
  await WORLDS[world]();
  runFeatures('room:settings_updated', { channelCode: 'lobby', settings: { queue_enabled: 0 } });
  await tick(100);
};
const ctrl = (k) => () => key(k, { ctrlKey: true });
const POPOUT_KEYS = [
  { name: 'Ctrl+L with the mic free claims it', world: 'free', press: ctrl('l'), sent: [['mic-claim-ownership', lobby]],
    shows: { lock: ['🎙️ USED', false], snatch: ['Release Mic', true] } },
  { name: 'Ctrl+L while holding the mic lowers the hand and lets the mic go ("Lock / release the mic")', world: 'mine',
    press: ctrl('l'), sent: released, shows: { lock: ['🎙️ LOCK', true], raise: ['✋ RAISE', true], snatch: ['⚡ SNATCH', true] } },
  { name: 'Ctrl+L with a snatch armed over a free mic claims nothing', world: armedFree, press: ctrl('l'), sent: [],
    shows: { lock: ['🎙️ SNATCHING', false], snatch: ['⚡ ACTIVATED', true] } },
  { name: 'Ctrl+H raises the hand', world: 'theirs', press: ctrl('h'), sent: [['raise-hand', lobby]], shows: { raise: ['✋ LOWER', true] } },
  { name: 'Ctrl+H with the hand up lowers it', world: 'handUp', press: ctrl('h'), sent: [['lower-hand', lobby]],
    shows: { raise: ['✋ RAISE', true] } },
  { name: 'Ctrl+H with a snatch armed and the hand down raises nothing', world: 'armed', press: ctrl('h'), sent: [],
    shows: { raise: ['✋ LOWER', false] } },
  { name: 'Ctrl+H with a snatch armed keeps the raised hand up', world: 'armedHandUp', press: ctrl('h'), sent: [],
    shows: { raise: ['✋ LOWER', false] } },
  { name: 'with the queue switched off Ctrl+L still claims the free mic', world: queueOff('free'), press: ctrl('l'),
    sent: [['mic-claim-ownership', lobby]], shows: { lock: ['🎙️ USED', false] } },
  { name: 'with the queue switched off Ctrl+H raises nothing', world: queueOff('theirs'), press: ctrl('h'), sent: [],
    shows: { raise: ['✋ RAISE', false] } },
  { name: 'Ctrl+L and Ctrl+H do nothing while the room keeps the user off the mic', world: restricted,
    press: () => { key('l', { ctrlKey: true }); key('h', { ctrlKey: true }); }, sent: [] },
];

// Subtests in a room pop-out of the lobby: its own page, as a user of the desktop shell has it.
async function inRoomPopout(run) {
  pageUrl = 'http://127.0.0.1/index.html?popout=room&code=lobby';
  try {
    await run();
  } finally {
    pageUrl = undefined;
  }
}

test('the voice shortcuts in a room pop-out, pressed', (t) => inRoomPopout(async () => {
  for (const c of POPOUT_KEYS) {
    await t.test(c.name, async () => {
      rooms.active = null;
      await (typeof c.world === 'function' ? c.world() : WORLDS[c.world]());
      const from = socket.emitted.length;
      c.press();
      await tick(500);
      const sent = sentSince(from).filter(([e, p]) => !(e === 'voice-speaking' && p?.speaking === true) && e !== 'pod-speaking');
      assert.deepEqual(sent, c.sent, 'sent to the server');
      const shown = labels();
      for (const [name, want] of Object.entries(c.shows || {})) assert.deepEqual(shown[name], want, name);
    });
  }
}));

test('the catalogue\'s icons in a room pop-out: the mic holder\'s badge and the camera and hand chips, drawn again as it loads',
  (t) => inRoomPopout(() => t.test('in the pop-out', async () => {
    await WORLDS.handUp();
    runFeatures('webcam-started', { channelCode: 'lobby', userId: 3 });
    runFeatures('raised-hands-update', { channelCode: 'lobby', queue: [{ userId: 1 }, { userId: 3 }], timestamp: Date.now() });
    await tick(100);
    const owner = () => part('voice-users').querySelector('.pod-host .voice-mic-owner');
    const chip = (p) => [part(p).innerHTML, part(p).style.display];
    assert.deepEqual([owner().innerHTML, chip('camera-count'), chip('hand-count')], ['🎙️', ['📷 1', ''], ['✋ 2', '']], 'the fallbacks');

    ServerPicker.base = 'http://chat.test';
    routeFetch({ '/api/services': { body: { icon: [{ id: 'mic_owner', badge: '/uploads/mic.png', badgeScale: 1.25 },
      { id: 'camera_dark', badge: '📸' }, { id: 'raise_hand', badge: '<🙋>' }] } } });
    await loadServices();
    await tick(100);
    assert.equal(owner().innerHTML, '<img class="icon-override" src="http://chat.test/uploads/mic.png" style="height:1.25em" alt="">');
    assert.deepEqual([chip('camera-count'), chip('hand-count')], [['📸 1', ''], ['&lt;🙋&gt; 2', '']]);
    // A later redraw of the voice area keeps them.
    click('sb-raise');
    await tick(100);
    assert.deepEqual([owner().querySelector('img')?.getAttribute('src'), part('hand-count').textContent],
      ['http://chat.test/uploads/mic.png', '<🙋> 2']);
  })));
