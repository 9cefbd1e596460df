// A room window "lobby" on the main page (or in the room's own pop-out, `url` its address), ready to
// join voice, for the voice panel's tests: fresh client state and notices, the ICE answer, fake media,
// the session, the user, the room and the shared socket given. Returns the fake media layer.
import { installDom } from './dom.mjs';
import { fakeMediaLayer, resetFakes } from './fake-rtc.mjs';
import { iceRoute, resetIce } from './voice.mjs';
import { showRoomWindow } from '../../../web/native/rooms/room-window.js';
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
