// The account's own settings: privacy over the socket (badges are the economy's), the password, two-factor
// authentication with real codes, recovery codes, the data export and deleting the account.
// Scriptable: state.script.exportAnswer ('no-header', 'error', 'hang' or { filename }) and
// state.script.selfDelete ({ error } answered without success).
import QRCode from 'qrcode';
import { sendTo, socketsOf } from '../people-store.mjs';
import {
  BACKUP_CODES, RECOVERY_CODES, authenticatorCodeMatches, codeList, hasTwoFactor, newSecret, totpFor,
} from '../two-factor.mjs';

const PRIVACY = { dm_friends_only: 'dmFriendsOnly', profile_private: 'profilePrivate', dm_calls_off: 'dmCallsOff' };
const PASSWORD_MIN = 8;
const PASSWORD_MAX = 128;

export function register(ctx) {
  const { state } = ctx;
  state.script.exportAnswer = undefined;
  state.script.selfDelete = undefined;
  for (const user of state.users.values()) {
    user.dmFriendsOnly ??= false;
    user.profilePrivate ??= false;
  }
  // Badge holdings and the badge shown are the economy's (routes/wallet.mjs): the administrator holds "star".

  const unauthorised = { status: 401, body: { error: 'Unauthorized' } };
  const guarded = (fn) => (r) => {
    const who = ctx.bearer(r.req);
    if (!who) return unauthorised;
    return fn({ ...r, ...who });
  };
  const passwordOk = (user, json) => json && typeof json.password === 'string' && json.password === user.password;

  ctx.onEvent('update-user-privacy-setting', (s, p) => {
    const field = PRIVACY[p?.key];
    if (!field || typeof p.value !== 'boolean') return { success: false, error: 'Invalid setting' };
    s.data.user[field] = p.value;
    sendTo(ctx, s.data.user.id, 'user-privacy-setting-updated', { key: p.key, value: p.value });
    return { success: true };
  });

  ctx.route('POST', '/api/auth/change-password', guarded(({ json, user, token }) => {
    if (!json || typeof json.currentPassword !== 'string' || typeof json.newPassword !== 'string') {
      return { status: 400, body: { error: 'Current and new password are required.' } };
    }
    if (json.currentPassword !== user.password) return { status: 401, body: { error: 'Current password is incorrect.' } };
    if (json.newPassword.length < PASSWORD_MIN || json.newPassword.length > PASSWORD_MAX) {
      return { status: 400, body: { error: 'Password must be 8 to 128 characters.' } };
    }
    user.password = json.newPassword;
    state.tokens.delete(token);
    return { body: { success: true, token: state.issueToken(user.username) } };
  }));

  ctx.route('GET', '/api/auth/totp/status', guarded(({ user }) => ({
    body: { enabled: hasTwoFactor(user), backupCodesRemaining: (user.backupCodes || []).length },
  })));

  ctx.route('POST', '/api/auth/totp/setup', guarded(async ({ user }) => {
    if (hasTwoFactor(user)) return { status: 400, body: { error: 'Two-factor authentication is already on.' } };
    user.totpPending = newSecret();
    const uri = totpFor(user.totpPending, user.username).toString();
    return { body: { qrDataUrl: await QRCode.toDataURL(uri), base32Secret: user.totpPending } };
  }));

  ctx.route('POST', '/api/auth/totp/verify-setup', guarded(({ json, user }) => {
    if (!user.totpPending) return { status: 400, body: { error: 'Start the setup first.' } };
    if (!authenticatorCodeMatches({ totpSecret: user.totpPending, username: user.username }, json?.code)) {
      return { status: 400, body: { error: 'Invalid code.' } };
    }
    user.totpSecret = user.totpPending;
    delete user.totpPending;
    user.backupCodes = codeList(BACKUP_CODES);
    return { body: { success: true, backupCodes: [...user.backupCodes] } };
  }));

  ctx.route('POST', '/api/auth/totp/disable', guarded(({ json, user }) => {
    if (!passwordOk(user, json)) return { status: 401, body: { error: 'Incorrect password.' } };
    delete user.totpSecret;
    delete user.totp;
    user.backupCodes = [];
    return { body: { success: true } };
  }));

  ctx.route('POST', '/api/auth/totp/regenerate-backup', guarded(({ json, user }) => {
    if (!passwordOk(user, json)) return { status: 401, body: { error: 'Incorrect password.' } };
    if (!hasTwoFactor(user)) return { status: 400, body: { error: 'Two-factor authentication is off.' } };
    user.backupCodes = codeList(BACKUP_CODES);
    return { body: { backupCodes: [...user.backupCodes] } };
  }));

  ctx.route('GET', '/api/auth/recovery-codes/status', guarded(({ user }) => ({
    body: { remaining: Array.isArray(user.recoveryCodes) ? user.recoveryCodes.length : null },
  })));

  ctx.route('POST', '/api/auth/recovery-codes/generate', guarded(({ json, user }) => {
    if (!passwordOk(user, json)) return { status: 401, body: { error: 'Incorrect password.' } };
    user.recoveryCodes = codeList(RECOVERY_CODES);
    return { body: { codes: [...user.recoveryCodes] } };
  }));

  ctx.route('GET', '/api/account/export', guarded(({ user }) => {
    const scripted = state.script.exportAnswer;
    if (scripted === 'hang') return 'hang';
    if (scripted === 'error') return { status: 500, body: { error: 'Export is unavailable right now.' } };
    const body = JSON.stringify({
      exportedAt: new Date().toISOString(),
      account: state.publicUser(user),
      friends: (state.friendships || []).filter((f) => f.a === user.id || f.b === user.id),
      notifications: state.notifications.get(user.id) || [],
    }, null, 2);
    const headers = { 'Content-Type': 'application/json', 'Access-Control-Expose-Headers': 'Content-Disposition' };
    if (scripted !== 'no-header') {
      const filename = scripted?.filename ?? `quelvane-data-${user.username}.json`;
      headers['Content-Disposition'] = `attachment; filename="${filename}"`;
    }
    return { status: 200, headers, raw: body };
  }));

  ctx.onEvent('self-delete-account', (s, p) => {
    if (state.script.selfDelete) return state.script.selfDelete;
    const user = s.data.user;
    if (!user || typeof p?.password !== 'string' || p.password !== user.password) {
      return { success: false, error: 'Incorrect password.' };
    }
    state.users.delete(user.username);
    for (const [t, name] of state.tokens) if (name === user.username) state.tokens.delete(t);
    for (const other of socketsOf(ctx, user.id)) {
      if (other.id === s.id) continue;
      other.emit('force-logout', { reason: 'account_deleted' });
    }
    return { success: true };
  });
}
