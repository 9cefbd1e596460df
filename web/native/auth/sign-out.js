// Signing out, by the user or silently after the server ended the session, and what the sign-in
// screen tells the user afterwards (ban, maintenance or the signed-out notice).
import { seams } from '../core/seams.js';
import { hasFramework, invoke } from '../host/framework.js';
import { forgetWrap } from '../host/key-store.js';
import { api, token } from '../net/api.js';
import { closeConnection } from '../net/socket.js';
import { tabId } from '../net/tab-id.js';
import { broadcastSession } from '../session/session-sync.js';
import { resetClientState } from '../state/client-state.js';
import { resetNotifications } from '../state/notifications.js';
import { session } from '../state/storage.js';
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';
import { closePopouts } from '../windows/popout-windows.js';
import { showSignInScreen } from './auth-screen.js';
import { authNotice, banFallbackText, noticeHandlers, showLoginNotice } from './sign-in.js';

// Set before a silent sign-out so that the sign-in screen shows the matching notice.
const signOutNotes = { maintenance: false, pendingBan: null };

export const markMaintenance = () => { signOutNotes.maintenance = true; };
// ban: { reason, bannedAt, live, deleted, network }
export const rememberBan = (ban) => { signOutNotes.pendingBan = { ...ban }; };

const call = (fn) => { try { return fn(); } catch (e) { console.error(e); return undefined; } };

function focusPassword() {
  byId('login-password')?.focus();
}

function showBan(ban) {
  const N = authNotice();
  if (!N?.forBan) {
    notice(banFallbackText(), 'error');
    return;
  }
  N.forBan(ban, noticeHandlers(byId('login-username')?.value.trim() || ''));
}

function afterSignOutNotice(forced) {
  const ban = signOutNotes.pendingBan;
  const maintenance = signOutNotes.maintenance;
  signOutNotes.pendingBan = null;
  signOutNotes.maintenance = false;
  if (ban) {
    showBan(ban);
  } else if (maintenance) {
    showLoginNotice(503, { code: 'GATEKEEPER', error: 'Server is under Maintenance, Please try again later.' },
      byId('login-username')?.value.trim() || '');
  } else if (forced) {
    const N = authNotice();
    if (!N?.show) {
      notice('Session expired — please sign in again.', 'warning');
      return;
    }
    N.show({ tone: 'info', icon: 'exit', eyebrow: 'Signed out', title: 'Your session has ended',
      message: 'For your security you’ve been signed out. Please sign in again to continue.',
      primary: { label: 'Sign In', action: focusPassword } });
  }
}

// forced: the server ended the session already, so nothing is sent to it.
export async function signOut({ forced = false } = {}) {
  const t = token();
  if (!forced && t) {
    api('/api/session-logout', { method: 'POST', body: JSON.stringify({ token: t, sessionId: tabId() }) }).catch(() => {});
    api('/api/auth/logout', { method: 'POST', auth: true }).catch(() => {});
  }
  // Remote control ends while the socket can still tell the other side.
  call(seams.endRemoteControl);
  closeConnection();
  call(seams.stopGreeting);
  call(seams.closeRoomAndDmWindows);
  resetClientState();
  resetNotifications();
  call(() => globalThis.VuskWhatsNew?.reset?.());
  for (const key of ['zomel_token', 'zomel_user', 'zomel_e2e_wrap']) session.remove(key);
  call(seams.stopE2E);
  call(forgetWrap);
  broadcastSession(null);
  await closePopouts();
  if (hasFramework()) await invoke('release_login_lock').catch(() => {});

  showSignInScreen();
  call(seams.refreshMicNote);
  const password = byId('login-password');
  if (password) password.value = '';
  afterSignOutNotice(forced);
}

// The home screen's log-out button asks first.
async function confirmLogOut() {
  const ok = await dialog({ title: 'Log Out', okLabel: 'Log Out',
    text: 'Are you sure you want to log out? Any open DM, room, and pop-out windows for this account will be closed.' });
  if (ok === true) await signOut({ forced: false });
}

export function bindSignOut() {
  byId('home-logout')?.addEventListener('click', confirmLogOut);
}
