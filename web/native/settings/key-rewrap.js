// After a password change the encrypted-message key backup on the server is wrapped again with the
// new password, or other devices could no longer take the key over; every window that keeps the old
// wrap secret is handed the new one. Only a backup the server holds is wrapped again: a password
// change makes no key pair and uploads none where there was no backup.
import { seams } from '../core/seams.js';
import { keyStore } from '../host/key-store.js';
import { broadcastWrap } from '../session/broadcasts.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';

export const REWRAP_FAILED = 'Your password changed, but the backup of your encryption key could not be updated. ' +
  'Your other devices may not read encrypted messages until you sign in on them again.';

// True when there was nothing to do or the backup was re-wrapped; false (with a warning) otherwise.
export async function rewrapKeyBackup(currentPassword, newPassword) {
  const E2E = keyStore();
  const me = clientState.me;
  if (typeof E2E !== 'function' || !me?.username) return true;
  try {
    const instance = seams.e2eInstance() || new E2E(me.username);
    const [oldWrap, newWrap] = await Promise.all([E2E.deriveWrappingKey(currentPassword), E2E.deriveWrappingKey(newPassword)]);
    if ((await instance.reWrapKey(clientState.socket, newWrap, oldWrap)) === false) throw new Error('the backup was not re-wrapped');
    await broadcastWrap(newWrap, me.username);
    return true;
  } catch (e) {
    console.warn('[E2E] key backup not re-wrapped after the password change:', e?.message || String(e));
    notice(REWRAP_FAILED, 'warning');
    return false;
  }
}
