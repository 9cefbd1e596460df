// Ending the session in every window when the server no longer takes the token: the main window
// signs out (and with it closes the pop-outs and releases the sign-in lock); a pop-out asks it to,
// since signing out on its own would release the lock while the main window stays signed in.
import { seams } from '../core/seams.js';
import { emitTo, hasFramework, listen } from '../host/framework.js';
import { token } from '../net/api.js';
import { isPopout } from '../host/window-kind.js';

export const SESSION_ENDED = 'quelvane-session-ended';

export function endSessionEverywhere() {
  if (isPopout()) return emitTo('main', SESSION_ENDED, {});
  return seams.signOut({ forced: true });
}

// The main window's listener; a pop-out never signs out for another window.
export function startSessionEnded() {
  if (isPopout() || !hasFramework()) return Promise.resolve(() => {});
  return listen(SESSION_ENDED, () => {
    if (token()) return seams.signOut({ forced: true });
    return undefined;
  });
}
