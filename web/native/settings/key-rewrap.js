// After a password change the encrypted-message key backup on the server is wrapped again with the
// new password, or other devices could no longer take the key over; every window that keeps the old
// wrap secret is handed the new one. A window without a running encryption instance brings one up
// from the stored pair with the old password's secret.
import { seams } from '../core/seams.js';
import { broadcastWrap } from '../session/broadcasts.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';

export const REWRAP_FAILED = 'Your password changed, but the backup of your encryption key could not be updated. ' +
  'Your other devices may not read encrypted messages until you sign in on them again.';

// True when there was nothing to do or the backup was re-wrapped; false (with a warning) otherwise.
export async function rewrapKeyBackup(currentPassword, newPassword) {
  const E2E = globalThis.QirnChatE2E;
  const me = clientState.me;
  if (typeof E2E !== 'function' || !me?.username) return true;
  try {
    const socket = clientState.socket;
    let instance = seams.e2eInstance();
    if (!instance?.ready) {
      instance = new E2E(me.username);
      const oldWrap = await E2E.deriveWrappingKey(currentPassword);
      if (!(await instance.init(socket, oldWrap))) throw new Error('no key pair to re-wrap');
    }
    const newWrap = await E2E.deriveWrappingKey(newPassword);
    if ((await instance.reWrapKey(socket, newWrap)) === false) throw new Error('the upload failed');
    await broadcastWrap(newWrap, me.username);
    return true;
  } catch (e) {
    console.warn('[E2E] key backup not re-wrapped after the password change:', e?.message || String(e));
    notice(REWRAP_FAILED, 'warning');
    return false;
  }
}
