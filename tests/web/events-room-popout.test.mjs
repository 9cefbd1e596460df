// A room pop-out starts from its first channel list: the server's "channels-list" on the window's
// socket names the window after the room and joins it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { until } from './support/wait.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { rooms } from '../../web/native/rooms/room-registry.js';

installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
const { fw, hub } = frameworkDouble({ label: 'room-lobby' });
useFramework(fw);
startRooms();

test('the first "channels-list" names the window and joins the room', async () => {
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  const socket = serverSocket();
  const asked = () => socket.emitted.filter((e) => e.event === 'request-online-users').map((e) => e.payload);
  const lobby = { id: 10, code: 'lobby', name: 'The Lobby', is_member: true };
  socket.fire('channels-list', [lobby]);
  await until(() => asked().length === 1, 'the room asked for');
  assert.deepEqual(asked(), [{ code: 'lobby' }]);
  await until(() => hub.callsOf('plugin:window|set_title', 'room-lobby').length === 1, 'the title set');
  assert.equal(hub.callsOf('plugin:window|set_title', 'room-lobby')[0].args.value, 'The Lobby');
  socket.fire('room-modal-online-users', { channelCode: 'lobby', users: [{ id: 1, username: 'demo' }] });
  await until(() => rooms.states.get('lobby')?.visible === true, 'the room shown');
});
