// Ending the session in every window when the server no longer takes the token: the main window
// signs out (and with it closes the pop-outs and releases the sign-in lock); a pop-out asks it to,
// since signing out on its own would release the lock and empty the main window's session while the
// main window stays on its home screen.
import { seams } from '../core/seams.js';
import { emitTo, hasFramework, listen } from '../host/framework.js';
import { token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { isPopout } from '../host/window-kind.js';
import { clearSignOutNotes, markMaintenance, rememberBan, signOut } from './sign-out.js';

export const SESSION_ENDED = 'quelvane-session-ended';

function takeNotes({ maintenance = false, ban = null } = {}) {
  if (maintenance) markMaintenance();
  if (ban && typeof ban === 'object') rememberBan(ban);
}

// notes: { maintenance, ban } for the notice after the sign-out. verify: only this window's own
// handshake was refused, which proves nothing about the token the main window holds: the main
// window asks the server about its own (the channel list, whose 401 ends the session) and stays
// signed in when that is taken.
export function endSessionEverywhere({ verify = false, ...notes } = {}) {
  if (isPopout()) return emitTo('main', SESSION_ENDED, verify ? { verify: true } : notes);
  takeNotes(notes);
  return signOut({ forced: true });
}

let checking = null;
async function checkOwnSession() {
  try {
    await seams.loadChannelsHttp();
  } finally {
    checking = null;
  }
}

// The main window's listener; a pop-out never signs out for another window.
export function startSessionEnded() {
  if (isPopout() || !hasFramework()) return Promise.resolve(() => {});
  return listen(SESSION_ENDED, (e) => {
    if (!token()) return undefined;
    const asked = e?.payload && typeof e.payload === 'object' ? e.payload : {};
    if (asked.verify) return (checking ||= checkOwnSession());
    clearSignOutNotes();
    return endSessionEverywhere({ maintenance: asked.maintenance === true, ban: asked.ban });
  });
}

// The server ends the session: maintenance or a deleted account ("force-logout", the table passes on
// only those reasons) and a live ban sign out without a server logout, in every window through the
// main one.
export function startServerSignOuts() {
  onServerEvent('force-logout', (p) => endSessionEverywhere(p.reason === 'gatekeeper' ? { maintenance: true } : { ban: { deleted: true } }));
  onServerEvent('banned', (p) => endSessionEverywhere({ ban: { live: true, reason: typeof p?.reason === 'string' ? p.reason : '' } }));
}
