// The room's camera and screen controls and the camera relay's main side, over the framework double,
// a fake engine and fake media: camera messages, button states, the camera count, live screens and
// their picker, the low-end limit on camera windows, viewers, and relays that follow a camera.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { FakePeerConnection, FakeStream, FakeTrack, fakeMediaLayer, resetFakes, sdp } from './support/fake-rtc.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { camRelaySource, endRoomRelays, relays, startCamRelay } from '../../web/native/media/cam-relay.js';
import { refreshLiveScreens, viewScreenPressed } from '../../web/native/media/live-screens.js';
import { cameraErrorText, openMemberCamera, refreshRoomVideo, toggleCamera } from '../../web/native/media/room-video.js';
import { viewersData } from '../../web/native/media/room-viewers.js';
import { viewerRows } from '../../web/native/media/viewers-popout.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { useMedia } from '../../web/native/voice/media.js';
import { applyVoiceUsers, setCamUser, voiceRoster } from '../../web/native/voice/voice-roster.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

const defaults = keepSeams();
const ROOM = `<!DOCTYPE html><html><body><div id="room-float-modal-lobby">
  <span id="room-float-camera-count-lobby" style="display:none"><span class="room-float-chip-value">0</span></span>
  <button id="room-float-tb-cam-lobby">📷</button><button id="room-float-tb-screen-lobby">🖥️</button>
  <button id="room-float-tb-view-screen-lobby" style="display:none">👁️</button>
  <div id="room-float-menubar-lobby"><button data-action="toggle-camera"></button><button data-action="toggle-screen"></button>
  <button data-action="change-screen-source"></button><button data-action="change-screen-area"></button></div></div></body></html>`;

let hub;
function world({ engine = null, windows = [] } = {}) {
  installDom({ html: ROOM });
  resetClientState();
  resetNotifications();
  resetFakes();
  useMedia(fakeMediaLayer(document));
  const d = frameworkDouble();
  hub = d.hub;
  for (const label of windows) hub.windows.set(label, { label });
  useFramework(d.fw);
  clientState.me = { id: 2, username: 'river' };
  provide({ ...defaults, roomVoiceEngine: () => engine });
  applyVoiceUsers('lobby', { users: [{ id: 1, username: 'demo', display_name: 'Demo' }, { id: 2, username: 'river' },
    { id: 3, username: 'sky', display_name: '<i>Sky</i>' }] }, 2);
  return { engine };
}

function fakeEngine(extra = {}) {
  return { localUserId: 2, isWebcamActive: false, isScreenSharing: false, screenSharers: new Map(), webcamUsers: new Set(),
    rtcConfig: { iceServers: [] }, lastCamError: null, startWebcam: async () => false, stopWebcam() { this.isWebcamActive = false; },
    ...extra };
}

beforeEach(() => mock.timers.enable({ apis: ['setTimeout', 'setInterval'] }));
afterEach(() => {
  mock.timers.reset();
  useFramework(undefined);
  useMedia(null);
});

const label = () => document.querySelector('#room-float-tb-cam-lobby .room-toolbar-label')?.textContent;
const lastNotice = () => (notifications.list[0] ? `${notifications.list[0].title}: ${notifications.list[0].message}` : null);

test('camera messages by error name and platform; the button while starting, on and off', async () => {
  const table = [
    ['NotAllowedError', 'macos', 'Camera access is blocked. Allow Quelvane in System Settings ▸ Privacy & Security ▸ Camera.'],
    ['NotAllowedError', 'other', 'Camera access is blocked. Allow camera access for apps in Windows Settings ▸ Privacy & security ▸ Camera.'],
    ['NotFoundError', 'other', 'No camera was found on this computer.'],
    ['OverconstrainedError', 'other', 'No camera was found on this computer.'],
    ['NotReadableError', 'other', 'Your camera is busy. Close other apps using it, then try again.'],
    ['AbortError', 'other', 'Couldn’t start your camera.'],
  ];
  for (const [name, platform, text] of table) assert.equal(cameraErrorText({ name }, platform), text, `${name} on ${platform}`);

  world();
  await toggleCamera('lobby');
  assert.equal(lastNotice(), 'Notice: Wait for voice to connect first.');

  let release;
  const e = fakeEngine({ startWebcam: () => new Promise((r) => { release = r; }) });
  world({ engine: e });
  const starting = toggleCamera('lobby');
  assert.equal(label(), 'Starting…');
  assert.ok(document.getElementById('room-float-tb-cam-lobby').classList.contains('is-starting'));
  assert.equal(document.getElementById('room-float-tb-cam-lobby').title, 'Starting your camera…');
  await toggleCamera('lobby');
  e.isWebcamActive = true;
  release(true);
  await starting;
  assert.equal(label(), 'Stop Camera');
  assert.equal(document.querySelector('[data-action="toggle-camera"]').textContent, '📷 Stop Camera');
  assert.ok(voiceRoster('lobby').camUsers.has(2));
  assert.equal(document.getElementById('room-float-camera-count-lobby').textContent, '📷 1');
  await toggleCamera('lobby');
  assert.equal(label(), 'Camera');
  assert.equal(document.getElementById('room-float-tb-cam-lobby').title, 'Turn your camera on');
  assert.equal(document.getElementById('room-float-camera-count-lobby').style.display, 'none');

  const failing = fakeEngine({ lastCamError: { name: 'NotReadableError' } });
  world({ engine: failing });
  await toggleCamera('lobby');
  assert.equal(lastNotice(), 'Error: Your camera is busy. Close other apps using it, then try again.');
  assert.equal(label(), 'Camera');
});

test('sharing shows the change items; live screens read one name or a count, and the picker follows the sharers', () => {
  const e = fakeEngine({ isScreenSharing: true });
  world({ engine: e });
  refreshRoomVideo('lobby');
  const item = (a) => document.querySelector(`[data-action="${a}"]`);
  assert.equal(item('toggle-screen').textContent, '🖥️ Stop Sharing');
  assert.equal(item('change-screen-source').style.display, '');
  e.isScreenSharing = false;
  refreshRoomVideo('lobby');
  assert.equal(item('toggle-screen').textContent, '🖥️ Share Screen');
  assert.equal(item('change-screen-area').style.display, 'none');

  const button = document.getElementById('room-float-tb-view-screen-lobby');
  assert.equal(button.style.display, 'none');
  e.screenSharers.set(3, '');
  e.screenSharers.set(2, 'river');
  refreshLiveScreens('lobby');
  assert.equal(button.querySelector('.room-view-screen-label').textContent, "View <i>Sky</i>'s screen", 'the roster\'s name, as text');
  assert.equal(button.querySelector('i'), null);
  assert.equal(button.dataset.screenCount, '1');
  e.screenSharers.set(1, 'demo');
  refreshLiveScreens('lobby');
  assert.equal(button.title, 'Live Screens (2)');
  viewScreenPressed('lobby');
  const rows = () => [...document.querySelectorAll('.room-screen-picker-popup .room-screen-picker-row')].map((r) => r.dataset.userId);
  assert.deepEqual(rows(), ['3', '1']);
  assert.equal(document.querySelector('.room-screen-picker-popup').getAttribute('role'), 'menu');
  e.screenSharers.delete(3);
  refreshLiveScreens('lobby');
  assert.deepEqual(rows(), ['1'], 'an open picker is rebuilt');
  e.screenSharers.delete(1);
  refreshLiveScreens('lobby');
  assert.equal(document.querySelector('.room-screen-picker-popup'), null, 'and closed when nobody shares');
  assert.equal(button.style.display, 'none');
});

test('low-end mode opens at most two other users\' camera windows; the own one does not count', async () => {
  world({ engine: fakeEngine(), windows: ['cam-lobby-1', 'cam-lobby-3', 'cam-lobby-2'] });
  localStorage.setItem('zomel_low_end_active', 'true');
  assert.equal(await openMemberCamera('lobby', 4), null);
  assert.equal(lastNotice(), 'Notice: Low-end PC mode: close a camera window to open another (max 2).');
  assert.equal(hub.callsOf('plugin:webview|create_webview_window').length, 0);
  await openMemberCamera('lobby', 3);
  await flush();
  assert.equal(notifications.list.length, 1, 'the one asked for is not counted');
  assert.ok(hub.calls.some((c) => c.args?.label === 'cam-lobby-3'), 'its open window comes forward');

  world({ engine: fakeEngine(), windows: ['cam-lobby-1', 'cam-lobby-2'] });
  localStorage.setItem('zomel_low_end_active', 'true');
  await openMemberCamera('lobby', 3, 'Sky');
  await flush();
  const [made] = hub.callsOf('plugin:webview|create_webview_window');
  assert.equal(made.args.options.title, "Sky's Camera");
});

test('viewers: the union without duplicates, and only of what is shared', () => {
  const d = (extra) => ({ code: 'lobby', cam: [{ id: 5, username: 'a' }, { id: 6, username: 'b' }], screen: [{ id: 6, username: 'b' },
    { id: 7, username: 'c' }], sharingCam: false, sharingScreen: false, ...extra });
  assert.equal(viewerRows(d()), null);
  assert.deepEqual(viewerRows(d({ sharingCam: true })).map((v) => v.id), [5, 6]);
  assert.deepEqual(viewerRows(d({ sharingCam: true, sharingScreen: true })).map((v) => v.id), [5, 6, 7]);
  world({ engine: fakeEngine({ isWebcamActive: false }) });
  assert.deepEqual(viewersData('lobby'), { code: 'lobby', cam: [], screen: [], sharingCam: false, sharingScreen: false });
});

test('a relay follows its camera: a restart within 6 s keeps it, a lost camera ends it as lost or closed', async () => {
  world({ engine: fakeEngine() });
  startCamRelay();
  await flush();
  const from = (name) => hub.events.filter((e) => e.name === name && e.from === 'main').map((e) => e.payload);
  hub.emit('cam-relay-request', { reqId: 'rnone', code: 'lobby', uid: 1 });
  await flush();
  assert.deepEqual(from('cam-relay-none'), [{ reqId: 'rnone' }]);

  const first = new FakeStream([new FakeTrack('video')]);
  camRelaySource('lobby', 1, first);
  hub.emit('cam-relay-ice', { reqId: 'ra', from: 'popout', candidate: { candidate: 'early' } });
  hub.emit('cam-relay-request', { reqId: 'ra', code: 'lobby', uid: 1 });
  await flush();
  const [pc] = FakePeerConnection.all;
  assert.equal(from('cam-relay-offer')[0].reqId, 'ra');
  assert.equal(pc.senders[0].params.encodings[0].maxBitrate, 2500000);
  hub.emit('cam-relay-ice', { reqId: 'ra', from: 'popout', candidate: { candidate: 'queued' } });
  hub.emit('cam-relay-ice', { reqId: 'ra', from: 'room', candidate: { candidate: 'echo' } });
  hub.emit('cam-relay-answer', { reqId: 'ra', answer: { type: 'answer', sdp: sdp(5) } });
  await flush();
  assert.deepEqual(pc.candidates, [{ candidate: 'queued' }]);

  // The camera restarts within 6 s: the sender switches to the new track.
  camRelaySource('lobby', 1, null);
  mock.timers.tick(5000);
  const second = new FakeStream([new FakeTrack('video')]);
  camRelaySource('lobby', 1, second);
  await flush();
  mock.timers.tick(2000);
  assert.equal(pc.senders[0].track, second.getVideoTracks()[0]);
  assert.deepEqual(from('cam-relay-lost'), []);

  // Gone for 6 s while still on: lost (ask again); gone and off: closed.
  setCamUser('lobby', 1, true);
  camRelaySource('lobby', 1, null);
  mock.timers.tick(5999);
  assert.deepEqual(from('cam-relay-lost'), []);
  mock.timers.tick(1);
  assert.deepEqual(from('cam-relay-lost'), [{ reqId: 'ra' }]);
  assert.equal(relays.size, 0);
  camRelaySource('lobby', 1, second);
  hub.emit('cam-relay-request', { reqId: 'rb', code: 'lobby', uid: 1 });
  await flush();
  setCamUser('lobby', 1, false);
  camRelaySource('lobby', 1, null);
  mock.timers.tick(6000);
  assert.deepEqual(from('cam-relay-closed'), [{ reqId: 'rb' }]);
  camRelaySource('lobby', 1, second);
  hub.emit('cam-relay-request', { reqId: 'rc', code: 'lobby', uid: 1 });
  await flush();
  endRoomRelays('lobby');
  assert.deepEqual(from('cam-relay-lost').at(-1), { reqId: 'rc' });
});

test('the viewers pop-out asks at once, after 300 ms and 900 ms, draws what the room window answers, and closes by its button', async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=viewers&code=lobby' });
  resetClientState();
  const d = frameworkDouble({ label: 'viewers-lobby' });
  useFramework(d.fw);
  clientState.channels = [{ code: 'music', name: 'Music' }, { code: 'lobby', name: 'The Lobby' }];
  const { openViewersView } = await import('../../web/native/media/viewers-popout.js');
  openViewersView();
  await flush();
  assert.equal(document.title, 'The Lobby', 'the window reads its room');
  const asks = () => d.hub.events.filter((e) => e.name === 'room-viewers-request').length;
  const body = () => document.querySelector('#viewers-popout-view .svm-body');
  assert.equal(body().textContent, 'Loading…');
  assert.equal(asks(), 1);
  mock.timers.tick(300);
  assert.equal(asks(), 2);
  mock.timers.tick(600);
  assert.equal(asks(), 3);
  assert.ok(d.hub.events.filter((e) => e.name === 'room-viewers-request').every((e) => e.payload?.code === 'lobby'), 'each asks for its room');
  assert.equal(document.querySelector('#viewers-popout-view .svm-title').textContent, 'Viewers');
  const data = (extra) => d.hub.emit('room-viewers-data', { code: 'lobby', cam: [], screen: [], sharingCam: false,
    sharingScreen: false, ...extra });
  data({ code: 'music', sharingCam: true });
  await flush();
  assert.equal(body().textContent, 'Loading…', 'another room\'s data is not ours');
  data({});
  await flush();
  assert.equal(body().textContent, 'Not sharing');
  data({ sharingScreen: true });
  await flush();
  assert.equal(body().textContent, 'No viewers');
  data({ sharingCam: true, cam: [{ id: 5, username: '<b>x</b>', subColor: '#ff0000' }, { id: 6, username: '', roleColor: 'red;x' }] });
  await flush();
  const rows = [...body().querySelectorAll('.svm-row')];
  assert.deepEqual(rows.map((r) => r.textContent), ['<b>x</b>', 'User']);
  assert.equal(rows[0].style.color, 'rgb(255, 0, 0)');
  assert.equal(rows[1].style.color.includes('red;'), false, 'colours pass the check');
  // Its close button, by its id, closes the window.
  const close = document.getElementById('viewers-popout-close');
  assert.equal(close?.title, 'Close');
  close.click();
  await d.hub.waitForCall('plugin:window|close', { label: 'viewers-lobby' });
});

test('the live-screens picker: Watch opens that screen and closes it, the button again, a press outside or Escape closes it', async () => {
  const e = fakeEngine();
  world({ engine: e });
  applyVoiceUsers('lobby', { users: [{ id: 1, username: 'demo' }, { id: 2, username: 'river' },
    { id: 3, username: 'sky', display_name: '<i>Sky</i>', subColor: '#12ab34' }] }, 2);
  e.screenSharers.set(3, '');
  e.screenSharers.set(1, 'demo');
  refreshLiveScreens('lobby');
  const picker = () => document.querySelector('.room-screen-picker-popup');
  const opened = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options.label);
  const press = (el) => el.dispatchEvent(new window.MouseEvent('pointerdown', { bubbles: true }));
  viewScreenPressed('lobby');
  assert.ok(picker());
  const names = [...picker().querySelectorAll('.room-view-screen-name')];
  assert.deepEqual(names.map((n) => [n.textContent, n.style.color]), [['<i>Sky</i>', 'rgb(18, 171, 52)'], ['demo', '']],
    'each name in its member colour, or none');
  assert.deepEqual([picker().querySelector('.room-screen-picker-title').textContent,
    [...picker().querySelectorAll('.room-screen-picker-row')].map((r) => r.textContent)],
  ['Live Screens', ['<i>Sky</i>LIVEWatch', 'demoLIVEWatch']]);
  press(picker().querySelector('.room-screen-picker-title'));
  press(document.getElementById('room-float-tb-view-screen-lobby'));
  assert.ok(picker(), 'a press inside or on the button leaves it open');
  [...picker().querySelectorAll('.room-screen-picker-watch')][1].click();
  await flush();
  assert.equal(picker(), null);
  assert.deepEqual(opened(), ['screen-lobby-1']);
  assert.equal(hub.callsOf('plugin:webview|create_webview_window')[0].args.options.title, "demo's screen");
  viewScreenPressed('lobby');
  viewScreenPressed('lobby');
  assert.equal(picker(), null, 'the button again closes it');
  viewScreenPressed('lobby');
  picker().querySelector('.room-screen-picker-close').click();
  assert.equal(picker(), null, 'its ✕ closes it');
  viewScreenPressed('lobby');
  press(picker().querySelector('.room-screen-picker-title'));
  assert.ok(picker(), 'the pickers closed before leave no watcher behind');
  press(document.body);
  assert.equal(picker(), null, 'a press outside closes it');
  viewScreenPressed('lobby');
  const escape = new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  document.getElementById('room-float-tb-view-screen-lobby').dispatchEvent(escape);
  assert.deepEqual([picker(), escape.defaultPrevented], [null, true], 'Escape closes it, and nothing else takes the key');
  e.screenSharers.delete(1);
  refreshLiveScreens('lobby');
  viewScreenPressed('lobby');
  await flush();
  assert.equal(picker(), null, 'one sharer: no picker');
  assert.deepEqual(opened(), ['screen-lobby-1', 'screen-lobby-3']);
});
