// The room's music bar and the DJ booth of the music pop-out, joined by the product's own providers:
// while the booth plays and no track is shared, the bar's Next and Stop go to the booth; otherwise
// they act on the shared music as before.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { startMusic } from '../../web/native/music/music.js';
import { openMusicPopout } from '../../web/native/music/music-panel.js';
import { flush, until } from './support/wait.mjs';

function signedIn(socket) {
  resetClientState();
  clientState.me = { id: 1, username: 'demo', isAdmin: true, status: 'online' };
  clientState.channels = [{ code: 'music', name: 'Music Lounge', is_member: true, topic: '' }];
  socket.connected = true;
  clientState.socket = socket;
}

test('the bar sends Next and Stop to the DJ booth only while it plays and no track is shared', async () => {
  installDom();
  const { fw, hub } = frameworkDouble({ label: 'main' });
  useFramework(fw);
  const socket = new FakeSocket('http://127.0.0.1', {});
  signedIn(socket);
  startRooms();
  startMusic();
  await flush();
  showRoomWindow(clientState.channels[0], []);
  const press = (name) => document.getElementById(`room-float-music-${name}-btn-music`).click();
  const djCommands = () => hub.events.filter((e) => e.name === 'music-panel-dj').map((e) => e.payload);
  const sent = () => socket.emitted.map((e) => e.event).filter((e) => e === 'music-finished' || e === 'music-stop');
  const djStatus = (active) => hub.emit('music-panel-action', { code: 'music', action: 'djstatus', data: { active } });

  djStatus(true);
  press('next');
  press('stop');
  assert.deepEqual(djCommands(), [{ code: 'music', cmd: 'next' }, { code: 'music', cmd: 'stop' }]);
  assert.deepEqual(sent(), [], 'the shared music is left alone');

  djStatus(false);
  press('next');
  press('stop');
  assert.equal(djCommands().length, 2, 'a silent booth gets nothing');
  assert.deepEqual(sent(), ['music-finished', 'music-stop'], 'the shared music takes them');

  djStatus(true);
  runFeatures('music-shared', { channelCode: 'music', trackId: 7, url: 'https://youtu.be/qvHarbour01', title: 'Harbour Lights',
    userId: 1, username: 'demo' }, socket);
  press('stop');
  assert.equal(djCommands().length, 2, 'with a shared track the bar stops that track');
  assert.equal(sent().at(-1), 'music-stop');
  closeAllRoomWindows();
  useFramework(null);
});

test("the music pop-out's booth moves on and stops when the room's bar asks, for its own room only", async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=music&code=music' });
  const { fw, hub } = frameworkDouble({ label: 'music-music' });
  useFramework(fw);
  signedIn(new FakeSocket('http://127.0.0.1', {}));
  await openMusicPopout();
  const root = document.getElementById('music-popout-view');
  const nowTitle = () => root.querySelector('.rfm-now-title').textContent;
  root.querySelector('.rfm-search-input').value = 'harbour';
  root.querySelector('.rfm-search-btn').click();
  hub.emit('music-panel-results', { code: 'music', query: 'harbour', offset: 0,
    results: [1, 2].map((n) => ({ videoId: `qvHarbour0${n}`, title: `Harbour ${n}`, channel: 'Tide' })) });
  for (const b of root.querySelectorAll('.rfm-add-btn')) b.click();
  assert.equal(nowTitle(), 'Harbour 1');

  hub.emit('music-panel-dj', { code: 'other', cmd: 'next' });
  assert.equal(nowTitle(), 'Harbour 1', 'another room');
  hub.emit('music-panel-dj', { code: 'music', cmd: 'next' });
  assert.equal(nowTitle(), 'Harbour 2');
  hub.emit('music-panel-dj', { code: 'music', cmd: 'stop' });
  assert.equal(nowTitle(), 'Nothing playing yet');
  const statuses = hub.events.filter((e) => e.name === 'music-panel-action' && e.payload.action === 'djstatus');
  assert.equal(statuses.at(-1).payload.data.active, false, 'the room window hears that the booth stopped');
  useFramework(null);
});

test("a search asked while the music pop-out is still starting goes to the room after the pop-out's hello", async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=music&code=music' });
  const { fw, hub } = frameworkDouble({ label: 'music-music' });
  useFramework(fw);
  signedIn(new FakeSocket('http://127.0.0.1', {}));
  const opening = openMusicPopout();
  const root = document.getElementById('music-popout-view');
  root.querySelector('.rfm-search-input').value = 'harbour';
  root.querySelector('.rfm-search-btn').click();
  await opening;
  const actions = () => hub.events.filter((e) => e.name === 'music-panel-action').map((e) => e.payload.action);
  await until(() => actions().includes('search'), 'the search');
  assert.ok(actions().indexOf('hello') >= 0 && actions().indexOf('hello') < actions().indexOf('search'), actions().join(', '));
  useFramework(null);
});
