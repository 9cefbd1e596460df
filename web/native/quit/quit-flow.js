// QuitFlow: what closing the main window means (hide to the tray, or ask to quit), and the quit itself:
// rooms left, the server told, the sign-in lock released, then the shell asked to end the process.
// Room pop-outs leave their room on "app-quit-cleanup" and report back before they go.
import { provide, seams } from '../core/seams.js';
import { currentWindow, emit, hasFramework, invoke, listen, trayAvailable } from '../host/framework.js';
import { api, token } from '../net/api.js';
import { sendChannelLeaveBeacon } from '../net/channel-leave.js';
import { closeConnection, isConnected, request } from '../net/socket.js';
import { visibleRoomCodes } from '../rooms/index.js';
import { isPopout } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { prefOn } from '../state/storage.js';
import { QUIT_CLEANUP, ROOM_LEAVE_MS, ROOM_LEFT } from '../windows/quit-rooms.js';
import { allWindows, quiet } from '../windows/window-factory.js';

export const QUIT_REQUESTED = 'quit-requested';
export const CLEANUP_LIMIT_MS = 2000;
const TRAY_KEY = 'zomel_minimize_to_tray';

const signedIn = () => !!clientState.me && !!token();
const timeout = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Set once a cleanup has signed the account out on the server; the client must not go on as if not.
let cleanedUp = false;

const left = new Set();
let waiting = null;  // { labels, resolve }

function onRoomLeft(label) {
  left.add(label);
  if (waiting && waiting.labels.every((l) => left.has(l))) waiting.resolve();
}

// Resolves when every room pop-out open now has reported its leave, or after the leave wait.
async function roomPopoutsLeft() {
  left.clear();
  const labels = (await allWindows().catch(() => [])).map((w) => w?.label).filter((l) => /^room-/.test(l || ''));
  if (!labels.length) return;
  await Promise.race([timeout(ROOM_LEAVE_MS), new Promise((resolve) => {
    waiting = { labels, resolve };
    if (labels.every((l) => left.has(l))) resolve();
  })]);
  waiting = null;
}

async function cleanupSteps() {
  sendChannelLeaveBeacon();
  const leaves = isConnected() ? visibleRoomCodes().map((code) => request('leave-room-modal', { code }, ROOM_LEAVE_MS)) : [];
  // Listed before the event goes out, so that no pop-out can report before it is waited for.
  const popouts = roomPopoutsLeft();
  await emit(QUIT_CLEANUP, {});
  await Promise.all([...leaves, popouts]);
  if (token()) {
    try { await api('/api/auth/logout', { method: 'POST', auth: true }); } catch { /* ignored */ }
  }
  closeConnection();
  if (hasFramework()) await invoke('release_login_lock').catch(() => {});
}

// At most 2 s whatever the network does; at once when nobody is signed in.
export function quitCleanup() {
  if (!signedIn()) return Promise.resolve();
  cleanedUp = true;
  return Promise.race([cleanupSteps().catch((e) => console.error(e)), timeout(CLEANUP_LIMIT_MS)]);
}

// The process goes on after a cleanup (a failed update or quit): sign out for real.
export async function afterQuitFailed() {
  if (!cleanedUp) return;
  cleanedUp = false;
  if (clientState.me) await seams.signOut({ forced: false });
}

function hideMainWindow() {
  const win = currentWindow();
  if (win) return quiet(() => win.hide());
  return undefined;
}

export async function quitSequence() {
  await quitCleanup();
  if (!hasFramework()) {
    await hideMainWindow();
    await afterQuitFailed();
    return;
  }
  try {
    await invoke('quit_app');
  } catch {
    await hideMainWindow();
    await afterQuitFailed();
  }
}

// The shell's quit question; a question that cannot be asked counts as a yes.
async function quitConfirmed() {
  if (!hasFramework()) return true;
  try {
    return (await invoke('confirm_quit')) === true;
  } catch {
    return true;
  }
}

export async function confirmQuit() {
  if (await quitConfirmed()) return quitSequence();
  return undefined;
}

// The main window's close request and the close buttons of its cards. A desktop without a tray
// has nowhere to keep the application: the close asks to quit, and staying minimises the window,
// where the desktop's window list leads back to it.
export async function closeMainWindow() {
  const win = currentWindow();
  if (!win) return undefined;
  if (!signedIn()) return confirmQuit();
  if (!prefOn(TRAY_KEY)) return confirmQuit();
  if (await trayAvailable()) return hideMainWindow();
  if (await quitConfirmed()) return quitSequence();
  return quiet(() => win.minimize());
}

export function startQuitFlow() {
  if (isPopout()) return;
  provide({ closeMainWindow, quitCleanup, afterQuitFailed });
  if (!hasFramework()) return;
  const win = currentWindow();
  quiet(() => win?.onCloseRequested((e) => {
    e.preventDefault();
    closeMainWindow();
  }));
  listen(QUIT_REQUESTED, () => quitSequence());
  listen(ROOM_LEFT, (e) => { if (typeof e?.payload?.label === 'string') onRoomLeft(e.payload.label); });
}
