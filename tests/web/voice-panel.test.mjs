// The voice panel in jsdom on the main page: the roster from the server's events and their
// timestamps, the button labels, room volume, the stage and its keyed patch, hostile text, joining,
// reconnection, shortcuts and the settings hooks.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { user } from './support/voice.mjs';
import { voiceRoomPage } from './support/voice-room.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../web/native/rooms/room-manage-events.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { clientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { voiceButtonStates } from '../../web/native/voice/voice-buttons.js';
import { startVoice } from '../../web/native/voice/voice-events.js';
import {
  avSettingsApply, openAvSettingsWindow, openSoundCardWindow,
} from '../../web/native/voice/voice-hooks.js';
import { engines } from '../../web/native/voice/engines.js';
import { lastMicOwner, queueLeftAt, voiceRoster } from '../../web/native/voice/voice-roster.js';
import { flush, tick } from './support/wait.mjs';

installDom();
startRooms();
startRoomManagement();
startVoice();

const $ = (id) => document.getElementById(id);
const part = (p) => $(`room-float-${p}-lobby`);
let socket;
let layer;

beforeEach(() => {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
  useFramework(null);
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = true;
  layer = voiceRoomPage(socket);
});
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
});

const event = (name, payload) => runFeatures(name, { channelCode: 'lobby', ...payload });
const users = (...ids) => ids.map((id) => user(id, { display_name: ['', 'Demo', 'Ann', 'Bo', 'Cy'][id] || `U${id}` }));

async function inVoice(existing = { users: [user(1), user(2), user(3)] }) {
  const e = await seams.joinRoomVoice('lobby');
  assert.ok(e, 'joined');
  socket.fire('voice-existing-users', { channelCode: 'lobby', ...existing });
  await flush();
  return e;
}

test('the roster follows the server by timestamp: equal voice updates count, equal hand updates do not', async () => {
  event('voice-users-update', { users: users(1, 2, 3), micOwnerId: 2, raisedHandQueue: [{ userId: 3 }], timestamp: 10 });
  assert.deepEqual(voiceRoster('lobby').queue, [{ userId: 3 }]);
  assert.equal(part('hand-count').style.display, '');
  event('voice-users-update', { users: users(1, 2, 3), micOwnerId: 2, raisedHandQueue: [], timestamp: 9 });
  assert.deepEqual(voiceRoster('lobby').queue, [{ userId: 3 }], 'an older queue is dropped');
  event('voice-users-update', { users: users(1, 2, 3), micOwnerId: null, raisedHandQueue: [{ userId: 2 }], timestamp: 10 });
  assert.deepEqual(voiceRoster('lobby').queue, [{ userId: 2 }], 'the same timestamp is taken');
  assert.equal(lastMicOwner('lobby'), 2);
  event('raised-hands-update', { queue: [{ userId: 3 }], timestamp: 10 });
  assert.deepEqual(voiceRoster('lobby').queue, [{ userId: 2 }], 'a hand update with the same timestamp is ignored');
  event('raised-hands-update', { queue: [{ userId: 3 }, { userId: 'x' }], timestamp: 11 });
  assert.deepEqual(voiceRoster('lobby').queue, [{ userId: 3 }]);
  assert.equal(queueLeftAt('lobby', 2), Date.now());
  event('mic-owner-update', { micOwnerId: 3 });
  assert.equal(voiceRoster('lobby').micOwnerId, 3);
  assert.equal(lastMicOwner('lobby'), null);
  for (const bad of [{ users: 'all', micOwnerId: 'x' }, { users: [null, 7, { id: {} }] }, { raisedHandQueue: 5, timestamp: 99 }]) {
    event('voice-users-update', bad);
  }
  assert.deepEqual(voiceRoster('lobby').users, []);
  runFeatures('voice-users-update', { channelCode: 'elsewhere', users: users(2) });
  assert.equal(voiceRoster('elsewhere'), null, 'rooms not open here are not kept');
});

test('losing the mic clears the hand and disarms a snatch', async () => {
  const e = await inVoice();
  event('voice-users-update', { users: users(1, 2), micOwnerId: 1, timestamp: 1 });
  e.isHandRaised = true;
  e.jumpUsers.add(1);
  event('voice-users-update', { users: users(1, 2), micOwnerId: 2, timestamp: 2 });
  assert.equal(e.isHandRaised, false);
  assert.equal(e.isJumpActivated(), false);
});

test('button labels from the engine state', () => {
  const engine = (s) => ({ inVoice: true, isMuted: false, isHandRaised: false, owner: null, armed: false, ...s,
    isMicOwner() { return this.owner === 1; }, isJumpActivated() { return this.armed; }, getMicOwnerId() { return this.owner; } });
  const rows = [
    [null, {}, ['🎙️ LOCK', false], ['🎤 MUTE MIC', false], ['✋ RAISE', false], ['⚡ SNATCH', false]],
    [engine({}), {}, ['🎙️ LOCK', true], ['🎤 MUTE MIC', true], ['✋ RAISE', true], ['⚡ SNATCH', true]],
    [engine({ owner: 1 }), {}, ['🎙️ USED', false], ['🎤 MUTE MIC', true], ['🎤 HAS MIC', false], ['Release Mic', true]],
    [engine({ owner: 2 }), {}, ['MIC USED', false], ['🎤 MUTE MIC', true], ['✋ RAISE', true], ['⚡ SNATCH', true]],
    [engine({ owner: 2, armed: true }), {}, ['🎙️ SNATCHING', false], ['🎤 MUTE MIC', true], ['✋ LOWER', false], ['⚡ ACTIVATED', true]],
    [engine({ owner: 2, isHandRaised: true, isMuted: true }), {}, ['MIC USED', false], ['🔇 MIC MUTED', true], ['✋ LOWER', true], ['⚡ SNATCH', true]],
    [engine({ owner: 2 }), { snatchOff: true }, ['MIC USED', false], ['🎤 MUTE MIC', true], ['✋ RAISE', true], ['SNATCH OFF', false]],
    [engine({ owner: 1 }), { snatchOff: true }, ['🎙️ USED', false], ['🎤 MUTE MIC', true], ['🎤 HAS MIC', false], ['Release Mic', true]],
  ];
  for (const [e, options, lock, mute, raise, snatch] of rows) {
    const s = voiceButtonStates(e, options);
    const label = JSON.stringify({ owner: e?.owner, armed: e?.armed, options });
    assert.deepEqual([s.lock.label, s.lock.enabled], lock, label);
    assert.deepEqual([s.selfMute.label, s.selfMute.enabled], mute, label);
    assert.deepEqual([s.raise.label, s.raise.enabled], raise, label);
    assert.deepEqual([s.snatch.label, s.snatch.enabled], snatch, label);
  }
  const armed = voiceButtonStates(engine({ owner: 2, armed: true }));
  assert.equal(armed.raise.title, 'Deactivate SNATCH first to lower your hand');
  assert.equal(voiceButtonStates(engine({ isMuted: true })).selfMute.title, 'Unmute your microphone');
});

test('room volume: the slider stores the room and the last value; speaker mute at 0 remembers 100', async () => {
  const e = await inVoice();
  const slider = part('sb-vol-slider');
  const slide = (n) => { slider.value = String(n); slider.dispatchEvent(new window.Event('input')); };
  assert.equal(slider.max, '100');
  slide(40);
  assert.deepEqual([localStorage.getItem('zomel_room_volume_1_lobby'), localStorage.getItem('zomel_room_volume_1_last')], ['40', '40']);
  assert.deepEqual([part('sb-vol-value').textContent, part('sb-vol-toggle').textContent, e.masterVolume], ['40%', '🔉', 0.4]);
  slide(0);
  assert.deepEqual([localStorage.getItem('zomel_room_volume_1_lobby'), localStorage.getItem('zomel_room_volume_1_last')], ['0', '40']);
  assert.equal(part('sb-vol-toggle').textContent, '🔇');
  const mute = part('sb-mute-btn');
  mute.click();
  assert.equal(mute.title, 'Unmute current speaker');
  assert.ok(mute.classList.contains('muted'));
  assert.equal(localStorage.getItem('zomel_room_volume_1_lobby'), '0');
  mute.click();
  assert.equal(localStorage.getItem('zomel_room_volume_1_lobby'), '100');
  assert.deepEqual([mute.title, e.masterVolume, part('sb-vol-toggle').textContent], ['Mute current speaker', 1, '🔊']);

  // The popup opens from its button, and a click elsewhere or Enter closes it.
  part('sb-vol-toggle').click();
  assert.ok(part('sb-vol-container').classList.contains('visible'));
  document.body.click();
  assert.ok(!part('sb-vol-container').classList.contains('visible'));
  part('sb-vol-toggle').click();
  const enter = new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
  document.body.dispatchEvent(enter);
  assert.ok(enter.defaultPrevented && !part('sb-vol-container').classList.contains('visible'));
});

test('the stage: host, guests and the now-speaking line; "Lock on Mic to use Voice" without an owner', async () => {
  const e = await inVoice({ micOwnerId: 2, users: [user(1), user(2), user(3), user(4)] });
  const list = part('voice-users');
  event('voice-users-update', { users: users(1, 2, 3, 4), micOwnerId: null, timestamp: 1 });
  assert.equal(list.textContent, 'Lock on Mic to use Voice');
  event('voice-users-update', { users: users(1, 2, 3, 4), micOwnerId: 2, timestamp: 2 });
  const host = list.querySelector('.pod-host');
  assert.deepEqual([host.dataset.userId, host.querySelector('.pod-tag').textContent, host.querySelector('.voice-name').textContent],
    ['2', 'Host', 'Ann']);
  assert.ok(host.querySelector('.voice-gift-btn[title="Send a Gift"]'));
  assert.equal(list.querySelector('.pod-block'), null, 'no podcast without guests');

  socket.fire('co-mic-update', { channelCode: 'lobby', ownerId: 2, userIds: [1, 3] });
  const guests = [...list.querySelectorAll('.co-mic-user')];
  assert.deepEqual(guests.map((g) => [g.dataset.userId, g.querySelector('.pod-tag').textContent]), [['1', 'Guest'], ['3', 'Guest']]);
  assert.ok(guests[0].classList.contains('is-self') && guests[0].querySelector('.voice-leave-mic-btn[title="Leave mic"]'));
  assert.equal(list.querySelector('.pod-count').textContent, '3 on mic');
  assert.equal(list.querySelector('.pod-onair').textContent, 'On air');
  const line = () => list.querySelector('.pod-speaking');
  assert.deepEqual([line().textContent, line().dataset.n], ['', '0']);

  for (const id of [2, 3]) event('pod-speaking-update', { userId: id, speaking: true });
  assert.deepEqual([line().textContent, line().dataset.n], ['Ann & Bo', '2']);
  e.onTalkingChange('self', true);
  assert.equal(line().textContent, 'Ann +2', 'three seats: the first name and the count of the others');
  assert.ok(list.querySelector('[data-user-id="1"]').classList.contains('talking'));
  event('pod-speaking-update', { userId: 3, speaking: false });
  event('pod-speaking-update', { userId: 1, speaking: true });
  assert.equal(line().textContent, 'Ann & Demo', 'the own id from the server is not a mark');
  await tick(4500);
  assert.equal(line().textContent, 'Demo', 'a mark lapses after 4.5 s');

  part('voice-users').querySelector('.voice-leave-mic-btn').click();
  assert.deepEqual(socket.emitted.filter((x) => x.event === 'co-mic-leave').map((x) => x.payload), [{ code: 'lobby' }]);
});

test('a seat\'s 🎁 opens the microphone gift dialog for that seat, the host\'s and a guest\'s, never the gift window', async () => {
  await inVoice({ micOwnerId: 2, users: [user(1), user(2), user(3)] });
  event('voice-users-update', { users: [user(1), user(2), user(3)], micOwnerId: 2, timestamp: 1 });
  clientState.wallet = { balance: 0, coins: 50, conversionRate: 1 };
  socket.fire('co-mic-update', { channelCode: 'lobby', ownerId: 2, userIds: [3] });
  const sent = () => socket.emitted.filter((x) => x.event === 'mic-gift-send').map((x) => x.payload);
  for (const [seat, id] of [['.pod-host', 2], ['.co-mic-user', 3]]) {
    part('voice-users').querySelector(`${seat} .voice-gift-btn`).click();
    const dialog = document.querySelector('.mic-gift-dialog-overlay');
    assert.equal(dialog.querySelector('.mic-gift-sub').textContent, `to user${id}`, seat);
    dialog.querySelector('.mic-gift-card').click();
    dialog.querySelector('.mic-gift-send').click();
    assert.deepEqual(sent().at(-1), { code: 'lobby', giftId: 'rose', targetUserId: id, source: 'mic' }, seat);
  }
  assert.equal(document.querySelectorAll('.mic-gift-dialog-overlay').length, 1, 'one dialog at a time');
  assert.equal(document.querySelector('.gift-window-overlay'), null);
});

test('a mute-only change patches the item in place: the avatar keeps its node', async () => {
  await inVoice({ micOwnerId: 2, users: [user(1), user(2)] });
  const withAvatar = (muted) => [user(1), user(2, { display_name: 'Ann', avatar: 'https://img.test/a.png', isMuted: muted })];
  event('voice-users-update', { users: withAvatar(false), micOwnerId: 2, timestamp: 1 });
  const img = part('voice-users').querySelector('img');
  assert.equal(img.getAttribute('src'), 'https://img.test/a.png');
  event('voice-users-update', { users: withAvatar(true), micOwnerId: 2, timestamp: 2 });
  assert.equal(part('voice-users').querySelector('img'), img);
  assert.ok(part('voice-users').querySelector('.pod-host').classList.contains('is-muted'));
});

test('outside text stays text: names, badges, colours and avatars; a 500-member roster renders', async () => {
  await inVoice({ micOwnerId: 2, users: [user(1), user(2)] });
  const evil = `<img src=x onerror="window.__pwned=1">${'n'.repeat(5000)}`;
  const members = [user(1), user(2, { display_name: evil, subColor: 'red;background:url(x)', avatar: 'javascript:alert(1)',
    badges: ['<b>VIP</b>', { emoji: '<i>x</i>', name: '"><script>' }] })];
  for (let i = 10; i < 510; i++) members.push(user(i, { display_name: `<u>${i}</u>` }));
  event('voice-users-update', { users: members, micOwnerId: 2, timestamp: 1 });
  const host = part('voice-users').querySelector('.pod-host');
  assert.equal(host.querySelector('.voice-name').textContent, evil);
  assert.equal(host.querySelectorAll('img, script, b, i, u').length, 0);
  assert.equal(host.querySelector('.voice-name').getAttribute('style'), null, 'the colour failed its check');
  assert.deepEqual([...host.querySelectorAll('.voice-user-badge')].map((b) => b.textContent), ['<b>VIP</b>', '<i>x</i>']);
  assert.equal(window.__pwned, undefined);
  assert.equal(voiceRoster('lobby').users.length, 502);
});

test('a refused microphone leaves the room without voice and the join button back; the button tries again', async () => {
  layer.answers.push(new Error('NotAllowedError'));
  assert.equal(await seams.joinRoomVoice('lobby', { silent: true }), null);
  assert.equal(part('voice-join').style.display, '');
  assert.equal(engines.size, 0);
  assert.equal(socket.listeners('voice-offer').length, 0, 'the room socket let go of its listeners');
  assert.equal(socket.listeners('voice-existing-users').length, 0);
  seams.silentVoiceRejoin();
  await flush();
  assert.equal(layer.captures.length, 0, 'no silent retry of a refused microphone');
  part('voice-join').click();
  await flush();
  assert.ok(engines.get('lobby')?.inVoice);
  assert.equal(part('voice-join').style.display, 'none');
  assert.deepEqual(socket.emitted.filter((x) => ['request-voice-users', 'request-online-users'].includes(x.event)).map((x) => x.event),
    ['request-voice-users', 'request-online-users']);
});

test('reconnection: a silent drop rejoins on connect; a resumed engine asks for the roster; a failed resume refreshes', async () => {
  const e = await inVoice();
  seams.dropVoiceSilently();
  assert.equal(e.inVoice, false);
  assert.equal(e.pendingReconnect, true);
  assert.equal(socket.emitted.filter((x) => x.event === 'voice-leave').length, 0, 'the server is not told');
  const joins = () => socket.emitted.filter((x) => x.event === 'voice-join').length;
  seams.resumeVoiceEngines({ reconnection: true });
  await flush();
  assert.equal(joins(), 2);
  assert.equal(e.inVoice, true);

  const resumed = seams.resumeVoiceEngines({ reconnection: true });
  await flush();
  socket.emitted.filter((x) => x.event === 'voice-resume').at(-1).ack({ ok: true, users: [user(2)] });
  await resumed;
  assert.equal(socket.emitted.at(-1).event, 'request-voice-users');

  const failed = seams.resumeVoiceEngines({ reconnection: true });
  await flush();
  socket.emitted.filter((x) => x.event === 'voice-resume').at(-1).ack({ ok: false });
  await tick(300);
  await failed;
  assert.equal(socket.emitted.filter((x) => x.event === 'voice-leave').length, 1, 'refreshed: left');
  assert.equal(joins(), 3, 'and joined again');
  assert.notEqual(engines.get('lobby'), e);
});

test('shortcuts: Ctrl+L locks the focused room and, pressed again, releases it; Alt+R refreshes it with a notice', async () => {
  const e = await inVoice();
  rooms.active = 'lobby';
  const key = (k, extra) => document.body.dispatchEvent(new window.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  key('l', { ctrlKey: true });
  await flush();
  assert.equal(socket.emitted.filter((x) => x.event === 'mic-claim-ownership').length, 1);
  assert.equal(e.isMicOwner(), true);
  // The lock reads USED and is disabled while the user holds the mic; Ctrl+L still lets the mic go.
  mock.timers.tick(80);
  assert.equal(part('sb-lock').disabled, true);
  key('l', { ctrlKey: true });
  await flush();
  assert.deepEqual([socket.emitted.filter((x) => x.event === 'lower-hand').length, e.isMicOwner()], [1, false]);
  key('r', { altKey: true, repeat: true });
  assert.equal(notifications.list.length, 0);
  key('r', { altKey: true });
  assert.deepEqual(notifications.list.map((n) => n.message), ['Refreshing voice…']);
});

test('settings hooks: the settings button opens "Audio & Video Settings"; settings reach every room in voice', async () => {
  assert.equal(openAvSettingsWindow(), false, 'no window factory');
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  part('sb-settings').click();
  const made = await hub.waitForCall('plugin:webview|create_webview_window');
  const o = made.args.options;
  assert.deepEqual([o.label, o.url, o.title, o.width, o.height, o.minWidth, o.minHeight, o.decorations, o.transparent, o.shadow,
    o.resizable, o.center, o.focus], ['avsettings-main', 'av-settings.html', 'Audio & Video Settings', 780, 560, 520, 420, false,
    false, true, true, true, true]);
  assert.equal(openSoundCardWindow(), true);
  const card = await hub.waitFor(() => hub.callsOf('plugin:webview|create_webview_window').find((c) => c.args.options.label === 'avsettings-soundcard'));
  assert.deepEqual([card.args.options.url, card.args.options.title, card.args.options.width, card.args.options.height],
    ['sound-card.html', 'Sound Card', 440, 680]);
  useFramework(null);

  const e = await inVoice();
  const got = [];
  e.switchOutputDevice = (v) => got.push(['out', v]);
  e.switchInputDevice = (v) => got.push(['in', v]);
  e.setCamResolution = (v) => got.push(['cam', v]);
  e.setScreenResolution = (v) => got.push(['screen', v]);
  e.setScreenFrameRate = (v) => got.push(['fps', v]);
  localStorage.setItem('zomel_input_device', 'mic-2');
  const warn = mock.method(console, 'warn', () => {});
  e.switchCamDevice = () => { throw new Error('no camera'); };
  for (const [k, v] of [['zomel_output_device', 'spk'], ['zomel_input_device', 'mic-2'], ['zomel_audio_processing', 'voice'],
    ['zomel_cam_res', '720'], ['zomel_cam_res', '1080'], ['zomel_screen_res', 'source'], ['zomel_screen_res', ''],
    ['zomel_screen_res', '1080'], ['zomel_screen_fps', 'x'], ['zomel_screen_fps', '15'], ['zomel_cam_device', 'c'], ['other', 1]]) {
    window.__avSettingsApply(k, v);
  }
  await flush();
  assert.deepEqual(got, [['out', 'spk'], ['in', 'mic-2'], ['in', 'mic-2'], ['cam', 720], ['cam', 480], ['screen', 0], ['screen', 720],
    ['screen', 1080], ['fps', 30], ['fps', 15]]);
  assert.ok(warn.mock.calls.some((c) => c.arguments[0] === '[RoomVoice] Applying zomel_cam_device failed:'));
  warn.mock.restore();
  assert.equal(avSettingsApply, window.__avSettingsApply);
});

test('the media permission is asked once and kept; a refusal is logged and asked again', async () => {
  const { mediaPermission } = await import('../../web/native/voice/media-permission.js');
  const { fw, hub } = frameworkDouble({ commands: { grant_media_permissions: reject('denied') } });
  useFramework(fw);
  const warn = mock.method(console, 'warn', () => {});
  await mediaPermission();
  assert.ok(warn.mock.calls.some((c) => c.arguments[0] === '[RoomVoice] grant_media_permissions failed:'));
  hub.command('grant_media_permissions', false);
  const kept = mediaPermission();
  assert.equal(mediaPermission(), kept);
  await kept;
  await mediaPermission();
  assert.equal(hub.callsOf('grant_media_permissions').length, 2);
  assert.deepEqual(hub.callsOf('grant_media_permissions')[0].args, { origin: 'http://127.0.0.1' });
  warn.mock.restore();
});

test('Enter closes the room emoji picker through its own close, so its button opens it again', () => {
  const picker = part('emoji-picker');
  part('emoji-btn').click();
  assert.ok(picker.style.display !== 'none' && picker.children.length, 'open');
  const enter = new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
  document.body.dispatchEvent(enter);
  assert.ok(enter.defaultPrevented, 'the key is taken');
  assert.deepEqual([picker.style.display, picker.children.length], ['none', 0]);
  part('emoji-btn').click();
  assert.ok(picker.style.display !== 'none' && picker.children.length, 'the next press opens it');
});

test('volume: one room\'s popup closes when another\'s opens; volume and speaker mute stay in reach while nobody holds the mic', async () => {
  await inVoice();
  const onScreen = (el) => { for (let n = el; n; n = n.parentElement) if (n.style?.display === 'none') return false; return true; };
  assert.equal(part('sb-mic-level').style.display, 'none', 'no meter without a mic holder');
  assert.ok(onScreen(part('sb-vol-toggle')) && onScreen(part('sb-mute-btn')), 'the volume and the speaker mute are there');
  clientState.channels.push({ code: 'music', name: 'Music Lounge', is_member: true, voice_enabled: 1 });
  showRoomWindow(clientState.channels[1], []);
  part('sb-vol-toggle').click();
  assert.ok(part('sb-vol-container').classList.contains('visible'));
  $('room-float-sb-vol-toggle-music').click();
  assert.deepEqual([part('sb-vol-container').classList.contains('visible'), $('room-float-sb-vol-container-music').classList.contains('visible')],
    [false, true], 'one popup at a time');
});

test('a snatch the server refuses to end, asked by a settings change, is left armed without an unhandled rejection', async () => {
  const e = await inVoice();
  const armed = e.jumpActivate();
  socket.emitted.find((x) => x.event === 'jump_activate').ack({ ok: true });
  await armed;
  const unhandled = [];
  const note = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', note);
  try {
    event('room:settings_updated', { settings: { snatch_enabled: 0 } });
    const leave = socket.emitted.find((x) => x.event === 'jump_deactivate');
    assert.ok(leave, 'the room switched snatching off: the snatch is left');
    leave.ack({ ok: false, error: 'Not now' });
    await flush();
    await new Promise((r) => setImmediate(r));
    assert.equal(e.isJumpActivated(), true, 'still armed');
    assert.deepEqual(unhandled, []);
  } finally {
    process.off('unhandledRejection', note);
  }
});

test('the painted voice buttons carry their state in their titles; a title of none is painted empty', async () => {
  const e = await inVoice();
  const titles = () => ['sb-selfmute', 'sb-raise'].map((p) => part(p).title);
  event('voice-users-update', { users: users(1, 2), micOwnerId: 2, timestamp: 1 });
  assert.deepEqual(titles(), ['Mute your microphone', 'RAISE']);
  assert.deepEqual(['sb-lock', 'sb-jump'].map((p) => [part(p).textContent, part(p).disabled]), [['🎙️ LOCK', false], ['⚡ SNATCH', false]]);
  e.isHandRaised = true;
  e.isMuted = true;
  event('voice-users-update', { users: users(1, 2), micOwnerId: 2, timestamp: 2 });
  assert.deepEqual(titles(), ['Unmute your microphone', 'LOWER']);
  assert.equal(part('sb-raise').textContent, '✋ LOWER');
  socket.fire('mic-owner-changed', { channelCode: 'lobby', newOwner: 1 });
  await flush();
  assert.deepEqual([part('sb-raise').textContent, part('sb-raise').title, part('sb-raise').disabled], ['🎤 HAS MIC', '', true]);
  assert.deepEqual(['sb-lock', 'sb-jump'].map((p) => part(p).textContent), ['🎙️ USED', 'Release Mic']);
  assert.equal(part('sb-leave').disabled, false, 'Refresh stays usable');
  assert.deepEqual(['sb-lock', 'sb-jump'].map((p) => part(p).title), ['Lock the mic', 'Take the mic'], 'the page\'s own titles where the state has none');
});
