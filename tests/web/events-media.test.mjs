// Who watches my camera and my screen: the server's viewer events on the room window's socket reach
// the viewers window as "room-viewers-data", and a screen the server no longer lists is dropped.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRoomViewers } from '../../web/native/media/room-viewers.js';
import { engines } from '../../web/native/voice/engines.js';
import { keepSeams } from './support/seams.mjs';
import { flush } from './support/wait.mjs';

installDom();
const { fw, hub } = frameworkDouble();
useFramework(fw);
startRoomViewers();
keepSeams();

let socket;
let engine;
const push = (event, payload) => socket.fire(event, payload);
const published = () => hub.events.filter((e) => e.name === 'room-viewers-data').map((e) => e.payload);

beforeEach(() => {
  resetClientState();
  clientState.me = { id: 2, username: 'river' };
  // The room's voice engine as the media layer sees it: sharing, with one other member's screen shown.
  const dropped = [];
  engine = { localUserId: 2, isWebcamActive: true, isScreenSharing: true, screenSharers: new Map([[3, {}]]), webcamUsers: new Set(),
    dropped, onScreenStream: (id, stream) => { if (stream === null) dropped.push(id); } };
  engines.set('lobby', engine);
  provide({ roomVoiceEngine: (code) => engines.get(code) || null });
  socket = serverSocket();
  hub.events.length = 0;
});
afterEach(() => engines.delete('lobby'));

test('"webcam-viewers-update" for my camera tells the viewers window who watches; another camera\'s does not', () => {
  push('webcam-viewers-update', { cameraUserId: 5, viewers: [{ id: 9, username: 'nosy' }] });
  assert.deepEqual(published(), []);
  push('webcam-viewers-update', { cameraUserId: 2, viewers: [{ id: 5, username: 'ann', subColor: '#123456' }] });
  assert.deepEqual(published().map((d) => [d.code, d.sharingCam, d.cam.map((v) => [v.id, v.username])]), [['lobby', true, [[5, 'ann']]]]);
});

test('"stream-viewers-update" tells who watches my screen and drops a screen no longer shared', () => {
  push('stream-viewers-update', { channelCode: 'lobby', streams: [{ sharerId: 2, viewers: [{ id: 6, username: 'bo' }] }] });
  assert.deepEqual(published().map((d) => [d.sharingScreen, d.screen.map((v) => v.username)]), [[true, ['bo']]]);
  assert.deepEqual([[...engine.screenSharers.keys()], engine.dropped], [[], [3]]);
});

test('viewers as published: bad entries left out, colours only as text, the own screen kept; the window closes when sharing ends', async () => {
  engine.screenSharers.set(2, {});
  push('stream-viewers-update', { channelCode: 'lobby', streams: [{ sharerId: 2, viewers: [
    { id: 6, username: 'bo', subColor: { evil: 1 }, roleColor: '#abcdef' }, { username: 'no id' }, null, { id: '7', username: 42 }] }] });
  assert.deepEqual(published().at(-1).screen, [
    { id: 6, username: 'bo', subColor: '', roleColor: '#abcdef' }, { id: 7, username: '', subColor: '', roleColor: '' }]);
  push('stream-viewers-update', { channelCode: 'lobby', streams: [{ sharerId: 3, viewers: [] }] });
  assert.deepEqual([...engine.screenSharers.keys()].sort(), [2], 'my own screen is not dropped for going unlisted');
  // Sharing ends: the viewers window goes, once.
  hub.windows.set('viewers-lobby', { label: 'viewers-lobby' });
  Object.assign(engine, { isWebcamActive: false, isScreenSharing: false });
  const closes = () => hub.callsOf('plugin:window|close').filter((c) => c.args?.label === 'viewers-lobby').length;
  push('stream-viewers-update', { channelCode: 'lobby', streams: [] });
  await hub.waitFor(() => closes() === 1, { what: 'the viewers window closed' });
  push('stream-viewers-update', { channelCode: 'lobby', streams: [] });
  await flush();
  assert.equal(closes(), 1);
});

test('the viewers window\'s request is answered by the room window with what it shares, for a room in voice only', async () => {
  push('webcam-viewers-update', { cameraUserId: 2, viewers: [{ id: 5, username: 'ann' }] });
  hub.events.length = 0;
  for (const payload of [{ code: 'elsewhere' }, { code: 5 }, null]) hub.emit('room-viewers-request', payload);
  await flush();
  assert.deepEqual(published(), []);
  hub.emit('room-viewers-request', { code: 'lobby' });
  await flush();
  assert.deepEqual(published().map((d) => [d.code, d.sharingCam, d.cam.map((v) => v.username)]), [['lobby', true, ['ann']]]);
});
