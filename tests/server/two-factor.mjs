// Two-factor codes of the test server: real authenticator codes (one step either side) for
// accounts with a secret, the seeded fixed code for the "secure" account, single-use backup codes.
import * as OTPAuth from 'otpauth';
import crypto from 'node:crypto';

export const BACKUP_CODES = 8;
export const RECOVERY_CODES = 10;

export function totpFor(secretBase32, username = 'user') {
  return new OTPAuth.TOTP({ issuer: 'Quelvane', label: username, algorithm: 'SHA1', digits: 6, period: 30,
    secret: OTPAuth.Secret.fromBase32(secretBase32) });
}

export const newSecret = () => new OTPAuth.Secret({ size: 20 }).base32;

export function authenticatorCodeMatches(user, code) {
  const text = String(code ?? '');
  if (!/^\d{6}$/.test(text)) return false;
  if (user.totpSecret) return totpFor(user.totpSecret, user.username).validate({ token: text, window: 1 }) !== null;
  return typeof user.totp === 'string' && text === user.totp;
}

// Codes like "ABCD-EFGH": eight letters and digits without look-alikes.
export function codeList(n) {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  return Array.from({ length: n }, () => {
    const bytes = crypto.randomBytes(8);
    const chars = [...bytes].map((b) => alphabet[b % alphabet.length]).join('');
    return `${chars.slice(0, 4)}-${chars.slice(4)}`;
  });
}

// An authenticator code or an unused backup code (which is used up); false otherwise.
export function takeSecondFactor(user, code) {
  if (authenticatorCodeMatches(user, code)) return true;
  const list = user.backupCodes || [];
  const at = list.indexOf(String(code ?? '').trim().toUpperCase());
  if (at < 0) return false;
  list.splice(at, 1);
  return true;
}

export const hasTwoFactor = (user) => !!(user.totpSecret || user.totp);
