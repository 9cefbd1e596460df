// The Password section: the three fields, their rules, the change request, the new session token
// and the key backup wrapped again with the new password.
import { byId } from '../util/dom.js';
import { accountRequest, failureText, setStatus } from './account-http.js';
import { rewrapKeyBackup } from './key-rewrap.js';
import { adoptSessionToken } from './session-token.js';

export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 128;

// The refusal of the typed values, or null when they may be sent.
export function passwordRefusal(current, next, confirm) {
  if (!current || !next) return 'Current and new password are required.';
  if (next.length < PASSWORD_MIN) return 'New password must be at least 8 characters.';
  if (next.length > PASSWORD_MAX) return 'Password must be 128 characters or fewer.';
  if (next !== confirm) return 'New passwords do not match.';
  return null;
}

let busy = false;

export async function changePassword() {
  if (busy) return;
  const fields = ['current-password', 'new-password', 'confirm-password'].map(byId);
  const status = byId('password-status');
  const button = byId('change-password-btn');
  setStatus(status, '');
  const [current, next, confirm] = fields.map((f) => f?.value ?? '');
  const refusal = passwordRefusal(current, next, confirm);
  if (refusal) {
    setStatus(status, refusal, 'error');
    return;
  }
  busy = true;
  if (button) button.disabled = true;
  try {
    const r = await accountRequest('/api/auth/change-password', { method: 'POST',
      json: { currentPassword: current, newPassword: next } });
    const failed = failureText(r, 'Failed to change password.');
    if (failed) { setStatus(status, failed, 'error'); return; }
    adoptSessionToken(r.body.token);
    await rewrapKeyBackup(current, next);
    for (const f of fields) if (f) f.value = '';
    setStatus(status, 'Password changed successfully.', 'success');
  } finally {
    busy = false;
    if (button) button.disabled = false;
  }
}

export function bindPassword() {
  for (const id of ['current-password', 'new-password', 'confirm-password']) {
    const f = byId(id);
    if (f) f.maxLength = PASSWORD_MAX;
  }
  byId('change-password-btn')?.addEventListener('click', changePassword);
}
