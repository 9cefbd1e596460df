// Signing in and out, two-factor, registration, the username check and the forgotten password.
// Accounts can be banned, disabled or unverified; wrong passwords count down to a rate limit; tests
// script any answer of the sign-in, the two-factor step and the registration through
// state.script.login, .totp and .register ({ status, body } or { status, raw }, or a function of the
// request returning either, or undefined for the normal answer).
import crypto from 'node:crypto';
import { hasTwoFactor, takeSecondFactor } from '../two-factor.mjs';

export const MAX_ATTEMPTS = 5;
export const RETRY_AFTER_S = 90;
const CHALLENGE_MS = 5 * 60 * 1000;
const NAME = /^[a-z0-9](?:[a-z0-9_-]{3,24})[a-z0-9]$/;

export function register(ctx) {
  const { state } = ctx;
  state.script.login = undefined;
  state.script.totp = undefined;
  state.script.register = undefined;
  const scripted = (name, r) => (typeof state.script[name] === 'function' ? state.script[name](r) : state.script[name]);
  state.loginFailures = new Map();  // user name -> wrong passwords in a row
  state.challenges = new Map();     // challenge token -> { username, expiresAt }

  const signedIn = (user) => ({ body: { user: state.publicUser(user), token: state.issueToken(user.username) } });
  const badBody = (json) => !json || typeof json !== 'object';

  ctx.route('POST', '/api/auth/login', (r) => {
    const answer = scripted('login', r);
    if (answer) return answer;
    if (badBody(r.json)) return { status: 400, body: { error: 'Invalid request body' } };
    const user = state.users.get(String(r.json.username || '').toLowerCase());
    if (!user) return { status: 401, body: { error: 'Username is invalid.' } };
    if (user.banned) {
      return { status: 403, body: { error: 'Your account has been suspended.', reason: user.banned.reason, bannedAt: user.banned.bannedAt } };
    }
    if (user.disabled) return { status: 403, body: { error: 'This account is disabled.' } };
    const failures = state.loginFailures.get(user.username) || 0;
    if (failures >= MAX_ATTEMPTS) return { status: 429, body: { error: 'Too many sign-in attempts.', retryAfter: RETRY_AFTER_S } };
    if (r.json.password !== user.password) {
      state.loginFailures.set(user.username, failures + 1);
      const attemptsLeft = MAX_ATTEMPTS - failures - 1;
      if (attemptsLeft <= 0) return { status: 429, body: { error: 'Too many sign-in attempts.', retryAfter: RETRY_AFTER_S } };
      return { status: 401, body: { error: 'Incorrect password.', attemptsLeft } };
    }
    state.loginFailures.delete(user.username);
    if (user.unverified) return { status: 403, body: { error: 'Please verify your account before signing in.' } };
    if (hasTwoFactor(user)) {
      const challengeToken = crypto.randomBytes(16).toString('hex');
      state.challenges.set(challengeToken, { username: user.username, expiresAt: Date.now() + CHALLENGE_MS });
      return { body: { requiresTOTP: true, challengeToken } };
    }
    return signedIn(user);
  });

  ctx.route('POST', '/api/auth/totp/validate', (r) => {
    const { json } = r;
    const answer = scripted('totp', r);
    if (answer) return answer;
    if (badBody(json)) return { status: 400, body: { error: 'Invalid request body' } };
    const challenge = state.challenges.get(json.challengeToken);
    if (!challenge || challenge.expiresAt < Date.now()) {
      state.challenges.delete(json.challengeToken);
      return { status: 401, body: { error: 'Invalid or expired challenge' } };
    }
    const user = state.users.get(challenge.username);
    if (!takeSecondFactor(user, json.code)) return { status: 401, body: { error: 'Invalid code' } };
    state.challenges.delete(json.challengeToken);
    return signedIn(user);
  });

  ctx.route('GET', '/api/auth/check-username', ({ url }) => {
    const name = url.searchParams.get('username') || '';
    if (!NAME.test(name)) return { body: { valid: false, error: 'That username is not allowed.' } };
    if (state.users.has(name)) return { body: { valid: false, error: 'Username is already taken.' } };
    return { body: { valid: true } };
  });

  ctx.route('POST', '/api/auth/register', (r) => {
    const { json } = r;
    const answer = scripted('register', r);
    if (answer) return answer;
    if (badBody(json)) return { status: 400, body: { error: 'Invalid request body' } };
    const username = String(json.username || '');
    const email = String(json.email || '').toLowerCase();
    if (!NAME.test(username)) return { status: 400, body: { error: 'That username is not allowed.', field: 'username' } };
    if (state.users.has(username)) return { status: 409, body: { error: 'Username is already taken.', field: 'username' } };
    if ([...state.users.values()].some((u) => u.email === email)) {
      return { status: 409, body: { error: 'Email is already registered.', field: 'email' } };
    }
    if (!(Number(json.age) >= 18)) return { status: 400, body: { error: 'You must be 18 or older.', field: 'age' } };
    if (json.referrer && !state.users.has(json.referrer)) {
      return { status: 400, body: { error: 'No member has that username.', field: 'referrer' } };
    }
    const id = Math.max(0, ...[...state.users.values()].map((u) => u.id)) + 1;
    const user = { id, username, password: String(json.password || ''), email, displayName: username, isAdmin: false,
      status: 'online', statusText: '', avatar: null, effectiveLevel: 1, roles: [], permissions: [], gender: json.gender };
    state.users.set(username, user);
    return signedIn(user);
  });

  ctx.route('POST', '/api/auth/forgot-password', ({ json }) => {
    if (badBody(json) || !json.username) return { status: 400, body: { error: 'Username is required.' } };
    return { body: { success: true } };
  });

  ctx.route('POST', '/api/auth/logout', ({ req }) => {
    state.tokens.delete(ctx.bearer(req)?.token);
    return { body: { success: true } };
  });

  // Sent as plain text: { token, sessionId }.
  ctx.route('POST', '/api/session-logout', ({ json }) => {
    if (json && typeof json.token === 'string') state.tokens.delete(json.token);
    return { body: { success: true } };
  });
}
