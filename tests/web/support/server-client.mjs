// Real Socket.IO clients of the test chat server, signed in as a seeded user, and waits on what they hear.
import { io as ioClient } from 'socket.io-client';

// A connected client of srv as that user; c.got lists every event it heard.
export async function serverClient(srv, username) {
  const auth = { token: srv.state.issueToken(username), sessionId: crypto.randomUUID(), isNative: true,
    deviceId: crypto.randomUUID(), macAddresses: [] };
  const c = ioClient(srv.url, { transports: ['websocket'], auth, reconnection: false, forceNew: true });
  c.got = [];
  c.onAny((event, payload) => c.got.push([event, payload]));
  await new Promise((resolve, reject) => { c.once('connect', resolve); c.once('connect_error', reject); });
  return c;
}

// The next event of that name (with the payload passing `pick`), failing after two seconds.
export const next = (c, event, pick = () => true) => new Promise((resolve, reject) => {
  const timer = setTimeout(() => { c.off(event, on); reject(new Error(`no ${event}`)); }, 2000);
  const on = (p) => { if (!pick(p)) return; clearTimeout(timer); c.off(event, on); resolve(p); };
  c.on(event, on);
});

// A round trip after `event` shows that the server has dealt with it.
export const settled = (c) => c.timeout(2000).emitWithAck('ping-check');
