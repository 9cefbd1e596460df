// A shared track's outside player that never says it is ready: the server's player page gives way to
// the embed after its unanswered greetings, and an embed or audio widget still silent 10 s later is
// given up, leaving the bar without a player; the music pop-out's DJ booth gives its player up alike.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { startMusic } from '../../web/native/music/music.js';
import { openMusicPopout } from '../../web/native/music/music-panel.js';
import { HELLO_LIMIT, HELLO_MS } from '../../web/native/media/player.js';
import { PLAYER_READY_MS } from '../../web/native/music/room-music.js';

const SERVER = 'http://chat.test';
const frames = () => [...document.querySelectorAll('#room-float-music-embed-lobby iframe')].map((f) => new URL(f.src).pathname);

test('a player page, embed or widget that never gets ready leaves the bar without a player', async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const { fw } = frameworkDouble({ label: 'room-lobby' });
  useFramework(fw);
  ServerPicker.base = SERVER;
  const socket = new FakeSocket(SERVER, {});
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true, topic: '' }];
  socket.connected = true;
  clientState.socket = socket;
  startRooms();
  startMusic();
  showRoomWindow(clientState.channels[0], []);
  const share = (url) => runFeatures('music-shared', { channelCode: 'lobby', trackId: 1, url, title: 'Song', userId: 2, username: 'river',
    syncState: { isPlaying: true, positionSeconds: 0, durationSeconds: 60, updatedAt: Date.now() } }, socket);
  const play = () => document.getElementById('room-float-music-playpause-btn-lobby');

  share('https://youtu.be/qvHarbour01');
  assert.deepEqual(frames(), ['/dj-player.html']);
  document.querySelector('#room-float-music-embed-lobby iframe').dispatchEvent(new window.Event('load'));
  mock.timers.tick(HELLO_MS * HELLO_LIMIT);
  assert.deepEqual(frames(), ['/__media/embed/qvHarbour01'], 'the unanswered page gives way to the embed');
  mock.timers.tick(PLAYER_READY_MS - 1);
  assert.equal(frames().length, 1, 'the embed has its time');
  mock.timers.tick(1);
  assert.deepEqual(frames(), [], 'then the bar is left without a player');
  assert.equal(play().textContent, '▶');
  play().click();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'music-control'), [], 'a press plays nothing and reports nothing');

  share('https://soundcloud.com/test-tones/harbour');
  assert.deepEqual(frames(), ['/__media/widget']);
  mock.timers.tick(PLAYER_READY_MS);
  assert.deepEqual(frames(), [], 'the widget too');
  assert.equal(document.getElementById('room-float-music-bar-lobby').style.display, 'flex', 'the bar stays with its title');

  runFeatures('music-stopped', { channelCode: 'lobby' }, socket);
  closeAllRoomWindows();
  mock.timers.reset();
  useFramework(null);
});

test("the DJ booth's player: the page, then the embed, given up 10 s after it; the next track makes a new one", async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=music&code=music' });
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const { fw, hub } = frameworkDouble({ label: 'music-music' });
  useFramework(fw);
  ServerPicker.base = SERVER;
  resetClientState();
  clientState.me = { id: 1, username: 'demo', isAdmin: true, status: 'online' };
  clientState.channels = [{ code: 'music', name: 'Music Lounge', is_member: true, topic: '' }];
  await openMusicPopout();
  const root = document.getElementById('music-popout-view');
  const booth = () => [...document.querySelectorAll('#room-dj-iframe-music')].map((f) => new URL(f.src).pathname);
  root.querySelector('.rfm-search-input').value = 'harbour';
  root.querySelector('.rfm-search-btn').click();
  hub.emit('music-panel-results', { code: 'music', query: 'harbour', offset: 0,
    results: [1, 2].map((n) => ({ videoId: `qvHarbour0${n}`, title: `Harbour ${n}`, channel: 'Tide' })) });
  const [first, second] = root.querySelectorAll('.rfm-add-btn');
  first.click();
  second.click();
  assert.deepEqual(booth(), ['/dj-player.html']);
  document.getElementById('room-dj-iframe-music').dispatchEvent(new window.Event('load'));
  mock.timers.tick(HELLO_MS * HELLO_LIMIT);
  assert.deepEqual(booth(), ['/__media/embed/qvHarbour01'], 'the unanswered page gives way to the embed');
  mock.timers.tick(PLAYER_READY_MS - 1);
  assert.equal(booth().length, 1, 'the embed has its time');
  mock.timers.tick(1);
  assert.deepEqual(booth(), [], 'then the booth is left without a player');
  assert.deepEqual([root.querySelector('.rfm-now-title').textContent, root.querySelector('.rfm-play-btn').title], ['Harbour 1', 'Play']);
  root.querySelector('.rfm-next-btn').click();
  assert.deepEqual(booth(), ['/dj-player.html'], 'the next track tries a player of its own');
  root.querySelector('.rfm-djstop-btn').click();
  mock.timers.reset();
  useFramework(null);
});
