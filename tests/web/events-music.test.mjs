// The room's music bar follows the server's music events on the window's socket: the queue's next
// track, a pause and a seek by another member, and the music stopping.
import { test, before, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { startMusic } from '../../web/native/music/music.js';
import { flush } from './support/wait.mjs';

const part = (name) => document.getElementById(`room-float-music-${name}-music`);
let socket;
const push = (event, payload) => socket.fire(event, { channelCode: 'music', ...payload });

installDom();
useFramework(frameworkDouble({ label: 'main' }).fw);
before(async () => {
  startRooms();
  startMusic();
  await flush();
});

beforeEach(() => {
  resetClientState();
  clientState.me = { id: 1, username: 'demo', isAdmin: true, status: 'online' };
  clientState.channels = [{ code: 'music', name: 'Music Lounge', is_member: true, topic: '' }];
  socket = serverSocket();
  showRoomWindow(clientState.channels[0], []);
  push('music-shared', { trackId: 7, url: 'https://youtu.be/qvHarbour01', title: 'Harbour Lights', userId: 2, username: 'river',
    syncState: { isPlaying: true, positionSeconds: 0, updatedAt: Date.now() } });
});
afterEach(() => closeAllRoomWindows());

test('"music-queue-update" shows what plays next', () => {
  push('music-queue-update', { queue: [{ title: 'Tide Song', url: 'https://youtu.be/qvHarbour02' }] });
  assert.equal(part('upnext').textContent, 'Up next: Tide Song');
});

test('"music-control" from another member pauses and plays, and says who', () => {
  assert.equal(part('playpause-btn').textContent, '⏸');
  push('music-control', { action: 'pause', username: 'river' });
  assert.deepEqual([part('playpause-btn').textContent, part('hint').textContent], ['▶', 'river paused playback.']);
  push('music-control', { action: 'play', username: 'river' });
  assert.deepEqual([part('playpause-btn').textContent, part('hint').textContent], ['⏸', 'river resumed playback.']);
});

test('"music-seek" says who moved the track', () => {
  push('music-seek', { positionSeconds: 42, username: 'river' });
  assert.equal(part('hint').textContent, 'river seeked.');
});

test('"music-stopped" takes the bar away', () => {
  assert.notEqual(part('bar').style.display, 'none');
  push('music-stopped', {});
  assert.equal(part('bar').style.display, 'none');
});
