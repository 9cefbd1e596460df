// Wires the sign-in screen (forms, remembered names, registration, server line) and offers sign-out
// and the notes a silent sign-out needs to the rest of the client.
import { SUPPORT_ADDRESS } from '../config.js';
import { provide } from '../core/seams.js';
import { isPopout } from '../host/window-kind.js';
import { bindFormSwitch } from './auth-screen.js';
import { bindLoginHistory, drawDropdown } from './login-history.js';
import { bindRegistration } from './register.js';
import { bindServerSettings, checkServerStatus } from './server-status.js';
import { bindSignIn, signIn } from './sign-in.js';
import { endSessionEverywhere, startServerSignOuts } from './session-ended.js';
import { bindSignOut, signOut } from './sign-out.js';

export function startAuth() {
  if (globalThis.VuskAuthNotice && typeof globalThis.VuskAuthNotice === 'object') {
    globalThis.VuskAuthNotice.supportAddress = SUPPORT_ADDRESS;
  }
  provide({
    fillRememberedAccounts: drawDropdown,
    checkServerStatus,
    signOut,
    endSession: endSessionEverywhere,
  });
  bindSignOut();
  startServerSignOuts();
  if (isPopout()) return;
  bindFormSwitch({ onTotpBack: () => { signIn.pendingTotp = null; } });
  bindLoginHistory();
  bindSignIn();
  bindRegistration();
  bindServerSettings();
}
