// The Socket.IO handshake: the client's auth fields are checked, and tests can refuse every
// handshake with a text of their choosing or drop connected clients as a lost network would.
const UUID = /^[0-9a-f-]{36}$/i;

export function handshakeError(auth, state) {
  if (state.script.refuse) return state.script.refuse;
  if (!auth || !auth.token) return 'Authentication required';
  if (!state.userByToken(auth.token)) return 'Invalid token';
  if (auth.isNative !== true || typeof auth.sessionId !== 'string' || !UUID.test(auth.sessionId) ||
      typeof auth.deviceId !== 'string' || !Array.isArray(auth.macAddresses)) {
    return 'Invalid handshake';
  }
  return null;
}

export function register(ctx) {
  ctx.onHandshake((socket) => handshakeError(socket.handshake.auth, ctx.state));
  ctx.onConnection((socket) => {
    socket.data.user = ctx.state.userByToken(socket.handshake.auth.token);
  });
  Object.assign(ctx.commands, {
    // text: the connect error every following handshake gets; null lets them through again.
    refuse(text) { ctx.state.script.refuse = text || null; },
    // Cuts the transport under the client, which then reconnects by itself.
    drop() {
      for (const socket of ctx.io.of('/').sockets.values()) socket.conn.close();
    },
    connectedSockets() { return [...ctx.io.of('/').sockets.values()]; },
  });
}
