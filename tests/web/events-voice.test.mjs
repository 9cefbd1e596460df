// The voice panel of an open room follows the server's events on the window's socket: camera marks on
// the stage, and the panel drawn again when the room's members or the mic's lock change.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { fakeMediaLayer, resetFakes } from './support/fake-rtc.mjs';
import { iceRoute, resetIce, user } from './support/voice.mjs';
import { serverSocket } from './support/server-events.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { resetNotifications } from '../../web/native/state/notifications.js';
import { useMedia } from '../../web/native/voice/media.js';
import { startVoice } from '../../web/native/voice/voice-events.js';
import { publishVoiceHooks } from '../../web/native/voice/voice-hooks.js';
import { voiceRoster } from '../../web/native/voice/voice-roster.js';
import { flush } from './support/wait.mjs';

installDom();
startRooms();
startVoice();

const list = () => document.getElementById('room-float-voice-users-lobby');
const host = () => list().querySelector('.pod-host');
const camera = () => !!host()?.querySelector('.voice-cam-mark');
let socket;
const push = (event, payload) => socket.fire(event, { channelCode: 'lobby', ...payload });

beforeEach(() => {
  installDom();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
  resetClientState();
  resetNotifications();
  resetIce();
  iceRoute();
  resetFakes();
  useMedia(fakeMediaLayer(document));
  useFramework(null);
  sessionStorage.setItem('zomel_token', 'tok');
  clientState.me = { id: 1, username: 'demo', display_name: 'Demo' };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true, voice_enabled: 1 }];
  socket = serverSocket();
  publishVoiceHooks();
  showRoomWindow(clientState.channels[0], []);
  push('voice-users-update', { users: [user(1), user(2), user(3)], micOwnerId: 2, timestamp: 1 });
});
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
});

test('camera marks on the stage: the room\'s camera list, then one camera starting and stopping', () => {
  assert.equal(camera(), false);
  push('active-webcam-users', { users: [{ id: 2 }] });
  assert.equal(camera(), true);
  push('webcam-stopped', { userId: 2 });
  assert.equal(camera(), false);
  push('webcam-started', { userId: '2' });
  assert.equal(camera(), true);
  push('webcam-started', { channelCode: 'music', userId: 3 });
  assert.equal(camera(), true, 'another room\'s camera changes nothing here');
});

// The members of the room changed: the panel is drawn again from the roster of that moment.
for (const event of ['online-users', 'room-modal-online-users']) {
  test(`"${event}" draws the voice panel again`, () => {
    voiceRoster('lobby').micOwnerId = 3;
    assert.equal(host().dataset.userId, '2');
    push(event, { users: [user(1), user(2), user(3)] });
    assert.equal(host().dataset.userId, '3');
  });
}

// The mic was locked or unlocked: every room in voice draws its panel again.
for (const event of ['mic-locked', 'mic-unlocked']) {
  test(`"${event}" draws the panel of a room in voice again`, async () => {
    const e = await seams.joinRoomVoice('lobby');
    assert.ok(e, 'joined');
    socket.fire('voice-existing-users', { channelCode: 'lobby', users: [user(1), user(2), user(3)], micOwnerId: 2 });
    await flush();
    voiceRoster('lobby').micOwnerId = 3;
    assert.equal(host().dataset.userId, '2');
    socket.fire(event, { channelCode: 'lobby', userId: 3 });
    assert.equal(host().dataset.userId, '3');
  });
}
