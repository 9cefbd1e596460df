// __gifHost: what the GIF page scripts may ask of the client (the server, the token, the socket,
// the services window, the browser, posting into a room, the plain confirmation, the page's one
// popup for the pop-over and the stacking order of the settings dialog).
import { seams } from '../core/seams.js';
import { openExternal } from '../host/open-external.js';
import { apiUrl } from '../net/api.js';
import { clientState } from '../state/client-state.js';
import { local, session } from '../state/storage.js';
import { plainConfirm } from '../ui/dialog.js';
import { openPopup } from '../ui/popup.js';
import { overPopoversZ, popoverZ } from '../ui/stacking.js';
import { openServices } from '../windows/openers.js';
import { gifMediaUrl } from '../messages/giphy-hosts.js';

export function sendRoom(code, content) {
  const s = clientState.socket;
  if (!s || !code || !content) return false;
  const payload = { code, content };
  const replyTo = seams.takeRoomReply(code);
  if (replyTo !== null && replyTo !== undefined && replyTo !== '') payload.replyTo = replyTo;
  s.emit('send-message', payload);
  return true;
}

export const gifHost = {
  api: (path) => apiUrl(path),
  token: () => session.get('zomel_token') || local.get('zomel_token') || '',
  socket: () => clientState.socket,
  openServices: () => openServices('', 'gif'),
  openExternal: (url) => openExternal(url),
  sendRoom,
  mediaUrl: gifMediaUrl,
  confirm: (text) => plainConfirm(text),
  // The client's own popup, so that the pop-over is one of the page's: opening it closes any other.
  popup: (el, options) => openPopup(el, { zIndex: popoverZ(), ...options }),
  dialogZ: () => overPopoversZ(),
};

// The GIF page script loads before the client and waits for its host: it starts following the socket
// and the access once told.
export function startGifHost() {
  if (typeof window === 'undefined') return;
  window.__gifHost = gifHost;
  if (typeof window.__gifAccessRefresh === 'function') window.__gifAccessRefresh();
}
