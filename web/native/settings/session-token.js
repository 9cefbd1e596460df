// A fresh session token from an account change (password, two-factor): stored in this window,
// presented at the next reconnect and handed to every other window with the session.
import { setHandshakeToken } from '../net/socket.js';
import { broadcastSession } from '../session/session-sync.js';
import { clientState } from '../state/client-state.js';
import { session } from '../state/storage.js';

export function adoptSessionToken(t) {
  if (typeof t !== 'string' || !t) return false;
  session.set('zomel_token', t);
  setHandshakeToken(t);
  broadcastSession(t, clientState.me);
  return true;
}
