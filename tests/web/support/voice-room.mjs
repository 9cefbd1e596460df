// A room window "lobby" on the main page (or in the room's own pop-out, `url` its address), ready to
// join voice, for the voice panel's tests: fresh client state and notices, the ICE answer, fake media,
// the session, the user, the room and the shared socket given. Returns the fake media layer. Also the
// socket that answers the controls, and the page of the controls' tests built on both.
import { mock } from 'node:test';
import { installDom } from './dom.mjs';
import { FakeSocket } from './fake-socket.mjs';
import { frameworkDouble } from './framework.mjs';
import { fakeMediaLayer, resetFakes } from './fake-rtc.mjs';
import { iceRoute, resetIce } from './voice.mjs';
import { useFramework } from '../../../web/native/host/framework.js';
import { rooms } from '../../../web/native/rooms/room-registry.js';
import { closeAllRoomWindows, showRoomWindow } from '../../../web/native/rooms/room-window.js';
import { clientState, resetClientState } from '../../../web/native/state/client-state.js';
import { resetNotifications } from '../../../web/native/state/notifications.js';
import { useMedia } from '../../../web/native/voice/media.js';
import { publishVoiceHooks } from '../../../web/native/voice/voice-hooks.js';

export function voiceRoomPage(socket, me = { id: 1, username: 'demo', display_name: 'Demo' }, { url } = {}) {
  installDom(url ? { url } : {});
  resetClientState();
  resetNotifications();
  resetIce();
  iceRoute();
  resetFakes();
  const layer = fakeMediaLayer(document);
  useMedia(layer);
  sessionStorage.setItem('zomel_token', 'tok');
  clientState.me = me;
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true, voice_enabled: 1 }];
  clientState.socket = socket;
  publishVoiceHooks();
  showRoomWindow(clientState.channels[0], []);
  return layer;
}

// The shared socket, answering the acknowledged requests of the voice controls as the server does:
// answers[event] is the acknowledgement ({ later: ms, answer } comes that much later).
export class AnsweringSocket extends FakeSocket {
  constructor() {
    super('http://127.0.0.1', {});
    this.connected = true;
    this.answers = { 'mic-claim-ownership': { ok: true }, 'raise-hand': { ok: true }, 'lower-hand': { ok: true },
      jump_activate: { ok: true }, jump_deactivate: { ok: true }, jump_release_mic: { ok: true } };
  }

  emit(event, ...args) {
    super.emit(event, ...args);
    const sent = this.emitted.at(-1);
    const a = this.answers[event];
    if (!sent.ack || a === undefined) return this;
    if (a?.later) setTimeout(() => sent.ack(a.answer), a.later);
    else queueMicrotask(() => sent.ack(a));
    return this;
  }
}

// The voice controls in use: the room's window afresh on the fake clock, the framework double, the
// answering socket, the room focused and animation frames on the clock; `url` as voiceRoomPage's.
// Returns { socket, layer, hub }.
export function voiceControlsPage({ url } = {}) {
  closeAllRoomWindows();
  mock.timers.reset();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  const socket = new AnsweringSocket();
  const layer = voiceRoomPage(socket, { id: 1, username: 'demo', display_name: 'Demo', effectiveLevel: 10 }, { url });
  globalThis.requestAnimationFrame = window.requestAnimationFrame = (cb) => setTimeout(() => cb(Date.now()), 0);
  rooms.active = 'lobby';
  return { socket, layer, hub };
}
