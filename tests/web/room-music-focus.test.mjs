// Only the focused room is heard: two floating rooms of the main window share music, and each room's
// player frame is told its volume as the focus moves, by the rooms' and the music's own providers; the
// sharer line names the sharer in the member's colour.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../web/native/rooms/room-manage-events.js';
import { bringRoomToFront, closeAllRoomWindows, showRoomWindow, toggleRoomMinimized } from '../../web/native/rooms/room-window.js';
import { startMusic } from '../../web/native/music/music.js';
import { flush } from './support/wait.mjs';

const SERVER = 'http://chat.test';

// A room's player page as it hears its commands: the volume and mute it was last given.
function playerPage(code) {
  const frame = document.querySelector(`#room-float-music-embed-${code} iframe`);
  assert.ok(frame, `${code} has a player frame`);
  const heard = { volume: null, muted: null };
  frame.contentWindow.postMessage = (msg) => {
    if (msg?.cmd === 'volume') heard.volume = msg.volume;
    if (msg?.cmd === 'mute') heard.muted = true;
    if (msg?.cmd === 'unmute') heard.muted = false;
  };
  frame.dispatchEvent(new window.Event('load'));
  window.dispatchEvent(new window.MessageEvent('message', { source: frame.contentWindow, origin: SERVER,
    data: { type: 'dj-player', event: 'ready', ver: 2 } }));
  return heard;
}

test('the room brought to the front is heard; the one left behind and a minimised one are silent', async () => {
  installDom();
  const { fw } = frameworkDouble({ label: 'main' });
  useFramework(fw);
  ServerPicker.base = SERVER;
  localStorage.setItem('zomel_music_volume', '60');
  const socket = new FakeSocket(SERVER, {});
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true, topic: '' },
    { code: 'music', name: 'Music Lounge', is_member: true, topic: '' }];
  socket.connected = true;
  clientState.socket = socket;
  startRooms();
  startRoomManagement();
  startMusic();
  await flush();
  for (const ch of clientState.channels) showRoomWindow(ch, []);
  const players = {};
  for (const [code, id] of [['lobby', 'qvHarbour01'], ['music', 'qvNeonTide1']]) {
    runFeatures('music-shared', { channelCode: code, trackId: 1, url: `https://youtu.be/${id}`, title: id, userId: 2, username: 'river',
      syncState: { isPlaying: true, positionSeconds: 0, durationSeconds: 200, updatedAt: Date.now() } }, socket);
    players[code] = playerPage(code);
  }
  // The sharer line names the sharer in the member's own name colour: the role's, without a subscription colour.
  runFeatures('online-users', { channelCode: 'lobby', users: [{ id: 2, username: 'river', role: { name: 'Tanod', color: '#9b59b6' } }] }, socket);
  runFeatures('music-shared', { channelCode: 'lobby', trackId: 2, url: 'https://youtu.be/qvHarbour02', title: 'Next', userId: 2,
    username: 'river' }, socket);
  players.lobby = playerPage('lobby');
  const sharer = document.querySelector('#room-float-music-sharer-lobby .room-float-music-sharer-name');
  assert.deepEqual([sharer.textContent, sharer.style.color], ['river', 'rgb(155, 89, 182)']);
  const heard = () => Object.fromEntries(Object.entries(players).map(([c, p]) => [c, [p.volume, p.muted]]));
  assert.deepEqual(heard(), { lobby: [0, true], music: [60, false] }, 'the room shown last is the focused one');

  bringRoomToFront('lobby');
  assert.deepEqual(heard(), { lobby: [60, false], music: [0, true] }, 'the focus moved to Lobby');

  toggleRoomMinimized('lobby');
  assert.deepEqual(heard(), { lobby: [0, true], music: [0, true] }, 'a minimised room is not heard');
  toggleRoomMinimized('lobby');
  assert.deepEqual(heard(), { lobby: [60, false], music: [0, true] }, 'restored, it is the focused room again');
  for (const code of Object.keys(players)) runFeatures('music-stopped', { channelCode: code }, socket);
  closeAllRoomWindows();
  useFramework(null);
});
