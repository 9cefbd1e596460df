// A Socket.IO client of the test chat server signed in as one of its users, with the handshake the
// application sends, connected once it resolves; heard holds every event it got, in order.
import { io as ioClient } from 'socket.io-client';

export async function connectAs(srv, username) {
  const auth = { token: srv.state.issueToken(username), sessionId: crypto.randomUUID(), isNative: true,
    deviceId: crypto.randomUUID(), macAddresses: [] };
  const socket = ioClient(srv.url, { transports: ['websocket'], auth, reconnection: false, forceNew: true });
  socket.heard = [];
  socket.onAny((event, payload) => socket.heard.push([event, payload]));
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
  return socket;
}

// The next event of that name (with the payload passing `pick`), failing after ten seconds.
export const nextEvent = (c, event, pick = () => true) => new Promise((resolve, reject) => {
  const timer = setTimeout(() => { c.off(event, on); reject(new Error(`no ${event}`)); }, 10000);
  const on = (p) => { if (!pick(p)) return; clearTimeout(timer); c.off(event, on); resolve(p); };
  c.on(event, on);
});
