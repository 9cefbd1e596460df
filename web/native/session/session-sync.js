// The signed-in session shared between the windows of the application over window
// events; pop-outs ask for it at start and every window follows sign-in, sign-out and renames.
import { seams } from '../core/seams.js';
import { emit, hasFramework, listen } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { setHandshakeToken } from '../net/socket.js';
import { isPopout } from '../host/window-kind.js';
import { clientState, updateMe } from '../state/client-state.js';
import { session } from '../state/storage.js';

export const SESSION_SYNC = 'quelvane-session-sync';
const SESSION_REQUEST = 'quelvane-session-request';
const WAIT_MS = 1500;

let pending = null;  // resolves the wait for the session
let listening = Promise.resolve();

// Sends the session to every window (the sender's own listener sees it too); null when incomplete.
export function broadcastSession(token, user) {
  return emit(SESSION_SYNC, token && user ? { token, user } : null);
}

export function onSessionSync(payload) {
  if (payload && payload.token && payload.user && typeof payload.user === 'object') {
    session.set('zomel_token', payload.token);
    session.set('zomel_user', JSON.stringify(payload.user));
    setHandshakeToken(payload.token);
    const me = clientState.me;
    if (me && String(me.id) === String(payload.user.id)) {
      updateMe(payload.user);
      if (!isPopout()) seams.redrawHome();
    }
  } else {
    session.remove('zomel_token');
    session.remove('zomel_user');
  }
  if (pending) pending();
}

// The main window answers a pop-out that starts without a session.
export function onSessionRequest() {
  if (isPopout()) return;
  const token = session.get('zomel_token');
  const userText = session.get('zomel_user');
  if (!token || !userText) return;
  let user;
  try { user = JSON.parse(userText); } catch { return; }
  broadcastSession(token, user);
}

// Pop-out start: the first session sync or 1.5 s, whichever comes first.
export async function waitForSession(timeoutMs = WAIT_MS) {
  if (!isPopout() || !hasFramework() || session.get('zomel_token')) return;
  await listening;
  await new Promise((resolve) => {
    const timer = setTimeout(done, timeoutMs);
    function done() {
      clearTimeout(timer);
      if (pending === done) pending = null;
      resolve();
    }
    pending = done;
    emit(SESSION_REQUEST, {});
  });
}

export function startSessionSync() {
  // A rename brings a new token: the other windows take it with the new name.
  onServerEvent('renamed', () => {
    if (clientState.me) broadcastSession(session.get('zomel_token'), clientState.me);
  });
  if (!hasFramework()) return listening;
  listening = Promise.all([
    listen(SESSION_SYNC, (e) => onSessionSync(e?.payload)),
    listen(SESSION_REQUEST, () => onSessionRequest()),
  ]);
  return listening;
}
