// The window's connected socket with the global event table registered on it, as the client's start
// leaves it: a test sends a server event with socket.fire(name, payload), the way the server does.
import { FakeSocket } from './fake-socket.mjs';
import { registerEventTable } from '../../../web/native/net/events/table.js';
import { clientState } from '../../../web/native/state/client-state.js';

// opts: the socket's options, as the client makes them ({ auth: { token } }).
export function serverSocket(url = 'http://127.0.0.1', opts = {}) {
  const socket = new FakeSocket(url, opts);
  socket.connected = true;
  clientState.socket = socket;
  registerEventTable(socket);
  return socket;
}
