// RoomSocket: one room's view over the shared connection, for the room voice engine: it hears only
// what concerns its room and can let go of all its listeners at once.

// These carry no room: every view hears them as they are.
const ROOMLESS = new Set(['error-msg', 'ping-check', 'disconnect']);

const forRoom = (payload, code) =>
  !!payload && typeof payload === 'object' && (payload.channelCode === code || payload.code === code);

export class RoomSocket {
  // The shared socket is not owned: the view never connects or disconnects it.
  constructor(socket, code) {
    this.socket = socket;
    this.code = code;
    this.listeners = [];  // { event, wrapper }: what is registered on the shared socket
  }

  get connected() {
    return !!this.socket?.connected;
  }

  on(event, handler) {
    const wrapper = ROOMLESS.has(event) ? handler : (payload) => {
      if (forRoom(payload, this.code)) handler(payload);
    };
    this.socket.on(event, wrapper);
    this.listeners.push({ event, wrapper });
    return this;
  }

  // Straight through; callers put the room code in the data themselves.
  emit(event, data, callback) {
    if (typeof data === 'function') return this.socket.emit(event, data);
    if (typeof callback === 'function') return this.socket.emit(event, data, callback);
    return this.socket.emit(event, data);
  }

  // Only this view's own listeners go; the view stays usable.
  cleanup() {
    for (const { event, wrapper } of this.listeners) this.socket.off(event, wrapper);
    this.listeners = [];
  }
}
