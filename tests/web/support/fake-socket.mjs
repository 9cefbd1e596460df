// A stand-in for the Socket.IO client: records what the client emits and lets tests play the server.
class Emitter {
  constructor() { this.handlers = new Map(); }
  on(event, fn) {
    if (!this.handlers.has(event)) this.handlers.set(event, []);
    this.handlers.get(event).push(fn);
    return this;
  }

  // Like Socket.IO: off() drops every listener, off(event) those of one event, off(event, fn) one.
  off(event, fn) {
    if (event === undefined) this.handlers.clear();
    else if (fn === undefined) this.handlers.delete(event);
    else this.handlers.set(event, (this.handlers.get(event) || []).filter((h) => h !== fn));
    return this;
  }

  listeners(event) { return [...(this.handlers.get(event) || [])]; }
  fire(event, ...args) { for (const fn of [...(this.handlers.get(event) || [])]) fn(...args); }
}

export class FakeSocket extends Emitter {
  constructor(url, opts) {
    super();
    this.url = url;
    this.opts = opts;
    this.auth = opts.auth;
    this.connected = false;
    this.emitted = [];      // { event, payload, ack }
    this.connectCalls = 0;
    this.disconnectCalls = 0;
    this.io = new Emitter();
  }

  emit(event, ...args) {
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    this.emitted.push({ event, payload: args[0], ack });
    return this;
  }

  connect() { this.connectCalls += 1; return this; }
  disconnect() {
    this.disconnectCalls += 1;
    const was = this.connected;
    this.connected = false;
    if (was) this.fire('disconnect', 'io client disconnect');
    return this;
  }

  // The server's side.
  serverConnect() { this.connected = true; this.fire('connect'); }
  serverDrop(reason = 'transport close') { this.connected = false; this.fire('disconnect', reason); }
  events() { return this.emitted.map((e) => e.event); }
}

// Installs a global io() that makes FakeSockets; returns the list they land in.
export function installFakeIo() {
  const sockets = [];
  globalThis.io = (url, opts) => {
    const s = new FakeSocket(url, opts);
    sockets.push(s);
    return s;
  };
  return sockets;
}
