// Ending the session in every window when the server no longer takes the token: the main window
// signs out (and with it closes the pop-outs and releases the sign-in lock); a pop-out asks it to,
// since signing out on its own would release the lock and empty the main window's session while the
// main window stays on its home screen.
import { seams } from '../core/seams.js';
import { emitTo, hasFramework, listen } from '../host/framework.js';
import { token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { isPopout } from '../host/window-kind.js';
import { markMaintenance, rememberBan, signOut } from './sign-out.js';

export const SESSION_ENDED = 'quelvane-session-ended';

// The notes of the reports under check: the sign-out that a refused check leads to shows them.
let reported = null;

const banOf = (notes) => (notes?.ban && typeof notes.ban === 'object' ? notes.ban : null);

function takeNotes(notes) {
  if (notes.maintenance === true || reported?.maintenance) markMaintenance();
  const ban = banOf(notes) || banOf(reported);
  if (ban) rememberBan(ban);
}

// notes: { maintenance, ban } for the notice after the sign-out.
export function endSessionEverywhere(notes = {}) {
  if (isPopout()) {
    const ban = banOf(notes);
    return emitTo('main', SESSION_ENDED, { ...(notes.maintenance === true ? { maintenance: true } : {}), ...(ban ? { ban } : {}) });
  }
  takeNotes(notes);
  return signOut({ forced: true });
}

// What another window reports says nothing of the token this window holds (a pop-out's own
// handshake, its own record, or a message no server sent): the main window asks the server about its
// own with the channel list, whose refusal ends the session; anything else leaves it signed in.
let checking = null;
async function checkOwnSession() {
  try {
    await seams.loadChannelsHttp();
  } finally {
    checking = null;
    reported = null;
  }
}

function noteReport(asked) {
  reported = { maintenance: !!reported?.maintenance || asked.maintenance === true, ban: banOf(asked) || banOf(reported) };
}

// The main window's listener; a pop-out never signs out for another window.
export function startSessionEnded() {
  if (isPopout() || !hasFramework()) return Promise.resolve(() => {});
  return listen(SESSION_ENDED, (e) => {
    if (!token()) return undefined;
    noteReport(e?.payload && typeof e.payload === 'object' ? e.payload : {});
    return (checking ||= checkOwnSession());
  });
}

// The server ends the session: maintenance or a deleted account ("force-logout", the table passes on
// only those reasons) and a live ban sign out without a server logout, in every window through the
// main one.
export function startServerSignOuts() {
  onServerEvent('force-logout', (p) => endSessionEverywhere(p.reason === 'gatekeeper' ? { maintenance: true } : { ban: { deleted: true } }));
  onServerEvent('banned', (p) => endSessionEverywhere({ ban: { live: true, reason: typeof p?.reason === 'string' ? p.reason : '' } }));
}
