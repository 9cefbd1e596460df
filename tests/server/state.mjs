// In-memory state of the test chat server, with seeded demo data. Tests change it freely.
import crypto from 'node:crypto';
import { seedEconomy } from './economy-seed.mjs';
import { seedPeople } from './people-seed.mjs';

function seedData(state) {
  state.users.set('demo', { id: 1, username: 'demo', password: 'demo1234', displayName: 'Demo', isAdmin: false,
    status: 'online', statusText: '', avatar: null, effectiveLevel: 10, roles: [], permissions: [] });
  state.users.set('river', { id: 2, username: 'river', password: 'river1234', displayName: 'River', isAdmin: false,
    status: 'online', statusText: 'listening', avatar: null, effectiveLevel: 10, roles: [], permissions: [] });
  state.users.set('admin', { id: 3, username: 'admin', password: 'admin1234', displayName: 'Admin', isAdmin: true,
    status: 'online', statusText: '', avatar: null, effectiveLevel: 100, roles: [], permissions: ['*'] });
  // Two-factor: the authenticator shows 123456; one backup code.
  state.users.set('secure', { id: 4, username: 'secure', password: 'secure1234', displayName: 'Secure', isAdmin: false,
    status: 'online', statusText: '', avatar: null, effectiveLevel: 10, roles: [], permissions: [],
    totp: '123456', backupCodes: ['ABCD-EFGH'] });
  state.users.set('banned', { id: 5, username: 'banned', password: 'banned1234', displayName: 'Banned', isAdmin: false,
    status: 'offline', statusText: '', avatar: null, effectiveLevel: 10, roles: [], permissions: [],
    banned: { reason: 'Spamming the lobby', bannedAt: '2026-03-04T12:00:00.000Z' } });
  // The administrator created Lobby, demo Music Lounge.
  state.channels.push(
    { id: 10, code: 'lobby', name: 'Lobby', is_dm: false, topic: 'Say hello', is_member: true, voice_enabled: 1,
      room_category: 'public', is_private: false, unreadCount: 0, created_by: 3, creator_username: 'admin' },
    { id: 11, code: 'music', name: 'Music Lounge', is_dm: false, topic: '', is_member: false, voice_enabled: 1,
      room_category: 'public', is_private: false, unreadCount: 0, created_by: 1 },
  );
  Object.assign(state.settings, { services_enabled: 'true', dark_theme_enabled: 'true', voice_global_enabled: 'true',
    camera_global_enabled: 'true', max_upload_mb: '10' });
  state.notifications.set(1, [
    { id: 501, type: 'system', title: 'Welcome', message: 'Welcome to Quelvane!', createdAt: new Date(0).toISOString(), readAt: null },
  ]);
  seedPeople(state);
  seedEconomy(state);
}

export function createState({ seed = true } = {}) {
  const state = {
    // Answers that tests script; routes read them on every request.
    script: {},
    users: new Map(),        // username -> user record
    tokens: new Map(),       // bearer token -> username
    channels: [],
    settings: {},
    notifications: new Map(),  // user id -> notification records
    services: { user: [], room: [], crown: [], badge: [], id: [], highlight: [], icon: [], namecolor: [] },
    gifts: [],
    wallets: new Map(),
    // A session token for a user, as a sign-in would hand out.
    issueToken(username) {
      const token = crypto.randomBytes(24).toString('hex');
      state.tokens.set(token, username);
      return token;
    },
    userByToken(token) {
      const name = state.tokens.get(token);
      return name ? state.users.get(name) || null : null;
    },
    // What the server tells clients about a user: never its secrets or moderation records.
    publicUser(user) {
      const { password, totp, backupCodes, banned, disabled, unverified, email, totpSecret, totpPending, recoveryCodes,
        ...rest } = user;
      return rest;
    },
  };
  if (seed) seedData(state);
  return state;
}
