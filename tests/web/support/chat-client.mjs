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

// A round trip on the socket: the server has dealt with what the socket sent before, and what it sent
// the socket before its answer has arrived.
export const roundTrip = (c) => c.timeout(10000).emitWithAck('ping-check');

// The payloads of `event` the socket heard, up to one more round trip.
export async function heardSoFar(c, event) {
  await roundTrip(c);
  return c.heard.filter(([e]) => e === event).map(([, p]) => p);
}

// A connected client that tests await events of: next(event, pred) takes the first matching event
// not taken before (fails after 3 s); settled(event) lists those heard within one more round trip.
// open (a Set) collects it until close().
export async function peerAs(srv, username, open = new Set()) {
  const socket = await connectAs(srv, username);
  open.add(socket);
  const got = socket.heard;
  const taken = new Set();
  const waiters = [];
  const take = (i) => { taken.add(i); return got[i][1]; };
  socket.onAny((event, payload) => {
    const w = waiters.find((x) => x.event === event && x.pred(payload));
    if (w) { waiters.splice(waiters.indexOf(w), 1); w.resolve(take(got.length - 1)); }
  });
  return {
    socket, got,
    next(event, pred = () => true) {
      const i = got.findIndex(([e, p], at) => !taken.has(at) && e === event && pred(p));
      if (i >= 0) return Promise.resolve(take(i));
      return new Promise((resolve, reject) => {
        const w = { event, pred, resolve };
        waiters.push(w);
        setTimeout(() => { if (waiters.includes(w)) { waiters.splice(waiters.indexOf(w), 1); reject(new Error(`no ${event} for ${username}`)); } }, 3000);
      });
    },
    settled: (event) => heardSoFar(socket, event),
    close() { open.delete(socket); socket.close(); },
  };
}

// The next event of that name (with the payload passing `pick`), failing after ten seconds.
export const nextEvent = (c, event, pick = () => true) => new Promise((resolve, reject) => {
  const timer = setTimeout(() => { c.off(event, on); reject(new Error(`no ${event}`)); }, 10000);
  const on = (p) => { if (!pick(p)) return; clearTimeout(timer); c.off(event, on); resolve(p); };
  c.on(event, on);
});

// c in a room as the client enters it: the room's online users asked and answered (which puts c in the
// room), then with voice the room's voice joined, resolving with the "voice-existing-users" heard. c is a
// client of connectAs or a peer of peerAs (whose events it takes, as peer.next does).
export async function enterRoom(c, { code = 'lobby', voice = false } = {}) {
  const socket = c.socket ?? c;
  const next = (event) => (c.next ? c.next(event) : nextEvent(socket, event));
  const online = next('room-modal-online-users');
  socket.emit('request-online-users', { code });
  await online;
  if (!voice) return undefined;
  const existing = next('voice-existing-users');
  socket.emit('voice-join', { code });
  return existing;
}
