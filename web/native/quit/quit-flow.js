// QuitFlow: what closing the main window means (hide to the tray, or ask to quit), and the quit itself:
// rooms left, the server told, the sign-in lock released, then the shell asked to end the process.
// Room pop-outs leave their room on "app-quit-cleanup" and report back before they go. The cleanup is
// the main window's: the settings window, updating from its App section, asks the main window for it.
import { provide, seams } from '../core/seams.js';
import { currentWindow, emit, emitTo, hasFramework, invoke, listen, trayAvailable } from '../host/framework.js';
import { api, token } from '../net/api.js';
import { sendChannelLeaveBeacon } from '../net/channel-leave.js';
import { closeConnection, isConnected, request } from '../net/socket.js';
import { visibleRoomCodes } from '../rooms/index.js';
import { isPopout } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { prefOn } from '../state/storage.js';
import { QUIT_CLEANUP, ROOM_LEAVE_MS, ROOM_LEFT } from '../windows/quit-rooms.js';
import { showFailedOffer } from '../update/update-gate.js';
import { isRecord } from '../util/records.js';
import { allWindows, quiet } from '../windows/window-factory.js';
import { sleep } from '../util/dom.js';

export const QUIT_REQUESTED = 'quit-requested';
export const CLEANUP_LIMIT_MS = 2000;
// A pop-out asks the main window for the cleanup ({ label }), the main window answers that pop-out
// once it is done ({}), and a pop-out whose update failed after it says so ({ offer, failure }).
export const CLEANUP_ASKED = 'app-quit-cleanup-asked';
export const CLEANUP_DONE = 'app-quit-cleanup-done';
export const QUIT_FAILED = 'app-quit-failed';
// How long a pop-out waits for the main window's answer: the cleanup's own limit and the way there and back.
const ASK_LIMIT_MS = CLEANUP_LIMIT_MS + 1000;
const TRAY_KEY = 'zomel_minimize_to_tray';

const signedIn = () => !!clientState.me && !!token();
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
  await Promise.race([sleep(ROOM_LEAVE_MS), new Promise((resolve) => {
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
  return Promise.race([cleanupSteps().catch((e) => console.error(e)), sleep(CLEANUP_LIMIT_MS)]);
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

// A pop-out's cleanup: the main window runs it for the whole client, this window waits for its answer.
async function askCleanup() {
  const label = currentWindow()?.label;
  if (!hasFramework() || typeof label !== 'string' || !label) return;
  let answered;
  const done = new Promise((resolve) => { answered = resolve; });
  const unlisten = await listen(CLEANUP_DONE, () => answered());
  try {
    await emitTo('main', CLEANUP_ASKED, { label });
    await Promise.race([done, sleep(ASK_LIMIT_MS)]);
  } finally {
    unlisten();
  }
}

// A pop-out's process goes on after the cleanup: the main window signs out, which closes this window,
// and shows the update that failed with its failure in its own offer.
function tellQuitFailed({ offer, failure } = {}) {
  return emitTo('main', QUIT_FAILED, { offer: isRecord(offer) ? offer : null, failure: typeof failure === 'string' ? failure : '' });
}

async function onQuitFailedElsewhere(p) {
  await afterQuitFailed();
  if (!isRecord(p?.offer) || typeof p.failure !== 'string' || !p.failure) return;
  showFailedOffer(p.offer, p.failure);
  invoke('show_main_window').catch(() => {});
}

export function startQuitFlow() {
  if (isPopout()) {
    provide({ quitCleanup: askCleanup, afterQuitFailed: tellQuitFailed });
    return;
  }
  provide({ closeMainWindow, quitCleanup, afterQuitFailed });
  if (!hasFramework()) return;
  const win = currentWindow();
  quiet(() => win?.onCloseRequested((e) => {
    e.preventDefault();
    closeMainWindow();
  }));
  listen(QUIT_REQUESTED, () => quitSequence());
  listen(ROOM_LEFT, (e) => { if (typeof e?.payload?.label === 'string') onRoomLeft(e.payload.label); });
  listen(CLEANUP_ASKED, async (e) => {
    const label = e?.payload?.label;
    if (typeof label !== 'string' || !label || label === 'main') return;
    await quitCleanup();
    await emitTo(label, CLEANUP_DONE, {});
  });
  listen(QUIT_FAILED, (e) => onQuitFailedElsewhere(e?.payload));
}
