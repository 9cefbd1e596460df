// The administration panel's server side: stored settings and their broadcast, the gatekeeper,
// bans and deleted users, account creation, clean-up, the server icon, version statistics and forced
// updates, and the TURN relay settings ("env" values until saved).
import crypto from 'node:crypto';
import { allowed, isStaff, refusedAck, refusedRoute, DENIED } from '../admin-rights.mjs';
import { parseMultipart, storeUpload } from './uploads.mjs';

const CONTROL = /[\u0000-\u001f\u007f]/;
const ICON_MAX = 2 * 1024 * 1024;
// The first bytes of each accepted picture type.
export function imageType(bytes) {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (bytes.length >= 8 && bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'image/png';
  if (bytes.length >= 6 && /^GIF8[79]a$/.test(bytes.subarray(0, 6).toString('latin1'))) return 'image/gif';
  if (bytes.length >= 12 && bytes.subarray(0, 4).toString('latin1') === 'RIFF' && bytes.subarray(8, 12).toString('latin1') === 'WEBP') return 'image/webp';
  return null;
}

export function register(ctx) {
  const { state } = ctx;
  state.gatekeeper = [];
  state.turn = { db: {}, env: { urls: 'turn:127.0.0.1:3478', username: 'relay', password: 'env-pass', secret: '' } };
  state.script.turnTestFields = undefined;
  const me = (s) => s.data.user;
  const admin = (s) => !!me(s)?.isAdmin;
  const adminError = (s) => { s.emit('admin-error', DENIED); return undefined; };
  const userOf = (req) => ctx.bearer(req)?.user;

  ctx.onEvent('update-server-setting', (s, p) => {
    if (!isStaff(me(s))) return refusedAck();
    if (typeof p?.key !== 'string' || !/^[a-z0-9_]{1,64}$/.test(p.key)) return { success: false, error: 'Invalid setting' };
    const value = String(p.value ?? '');
    const failing = state.script.failSettings?.[p.key];
    if (failing) return { success: false, error: failing };
    state.settings[p.key] = value;
    ctx.io.emit('server-setting-changed', { key: p.key, value });
    return { success: true };
  });

  ctx.onEvent('get-gatekeeper', (s) => (admin(s) ? s.emit('gatekeeper-list', state.gatekeeper) : adminError(s)));
  ctx.onEvent('gatekeeper-user-search', (s, p) => {
    if (!admin(s)) return adminError(s);
    const q = String(p?.query || '').trim().toLowerCase();
    const users = [...state.users.values()].filter((u) => q && u.username.toLowerCase().includes(q)).slice(0, 10)
      .map((u) => ({ username: u.username, invited: state.gatekeeper.some((g) => g.username === u.username) }));
    const delay = state.script.gatekeeperDelay?.(q) || 0;
    setTimeout(() => s.emit('gatekeeper-user-search-results', { query: p?.query ?? '', users }), delay);
    return undefined;
  });
  ctx.onEvent('gatekeeper-invite-add', (s, p) => {
    if (!admin(s)) return adminError(s);
    const name = String(p?.username || '').trim().slice(0, 26);
    if (name && !state.gatekeeper.some((g) => g.username === name)) state.gatekeeper.push({ username: name });
    s.emit('gatekeeper-list', state.gatekeeper);
    return undefined;
  });
  ctx.onEvent('gatekeeper-invite-remove', (s, p) => {
    if (!admin(s)) return adminError(s);
    state.gatekeeper = state.gatekeeper.filter((g) => g.username !== p?.username);
    s.emit('gatekeeper-list', state.gatekeeper);
    return undefined;
  });
  ctx.onEvent('get-bans', (s) => {
    if (!allowed(me(s), 'ban_user')) return adminError(s);
    s.emit('ban-list', [...state.users.values()].filter((u) => u.banned).map((u) => ({ user_id: u.id, username: u.username,
      reason: u.banned.reason || '', created_at: u.banned.bannedAt })));
    return undefined;
  });
  ctx.onEvent('get-deleted-users', (s) => (isStaff(me(s)) ? s.emit('deleted-users-list', state.deletedUsers) : adminError(s)));
  ctx.onEvent('admin-check-username', (s, p) => {
    if (!isStaff(me(s))) return adminError(s);
    const name = String(p?.username || '');
    s.emit('admin-username-availability', { username: name,
      available: ![...state.users.keys()].some((k) => k.toLowerCase() === name.toLowerCase()) });
    return undefined;
  });
  ctx.onEvent('admin-create-account', (s, p) => {
    if (!isStaff(me(s))) return adminError(s);
    const name = String(p?.username || '').trim();
    const pw = String(p?.password || '');
    if (!name || name.length > 50 || CONTROL.test(name)) { s.emit('admin-error', 'Username is invalid.'); return undefined; }
    if (state.users.has(name)) { s.emit('admin-error', 'Username is already taken.'); return undefined; }
    if (pw.length < 8 || pw.length > 128) { s.emit('admin-error', 'Password must be 8-128 characters.'); return undefined; }
    const id = 1000 + state.users.size;
    state.users.set(name, { id, username: name, password: pw, displayName: name, isAdmin: false, status: 'offline',
      statusText: '', avatar: null, effectiveLevel: 10, roles: [], permissions: [], email: String(p.email || ''),
      age: Number.isInteger(p.age) ? p.age : null, createdAt: new Date().toISOString(), channelIds: [] });
    s.emit('account-created', { username: name });
    return undefined;
  });
  ctx.onEvent('run-cleanup-now', (s) => { if (!admin(s)) return adminError(s); state.cleanupRuns = (state.cleanupRuns || 0) + 1; return undefined; });

  ctx.route('POST', '/api/upload-server-icon', ({ req, body }) => {
    const u = userOf(req);
    if (!u?.isAdmin) return refusedRoute();
    const part = parseMultipart(body, req.headers['content-type']).find((x) => x.name === 'image');
    if (!part) return { status: 400, body: { error: 'No image' } };
    if (part.data.length > ICON_MAX) return { status: 413, body: { error: 'Image is larger than 2 MB' } };
    const type = imageType(part.data);
    if (!type) return { status: 400, body: { error: 'Not an image' } };
    return { body: { url: storeUpload(state, `icon-${Date.now()}.${type.split('/')[1]}`, part.data, type) } };
  });

  const adminRoute = (fn) => (args) => (userOf(args.req)?.isAdmin ? fn({ ...args, user: userOf(args.req) }) : refusedRoute());
  ctx.route('GET', '/api/admin/version-info', adminRoute(() => ({ body: { serverVersion: '3.2.0',
    minVersion: state.settings.min_client_version || '3.0.0', totalConnected: ctx.io.of('/').sockets.size,
    byVersion: [{ version: '3.2.0', count: ctx.io.of('/').sockets.size }] } })));
  ctx.route('POST', '/api/admin/min-version', adminRoute(({ json }) => {
    if (!/^\d+\.\d+\.\d+$/.test(String(json?.minVersion || ''))) return { status: 400, body: { error: 'Invalid version' } };
    state.settings.min_client_version = json.minVersion;
    return { body: { success: true } };
  }));
  ctx.route('POST', '/api/admin/force-update', adminRoute(({ json }) => {
    const sockets = [...ctx.io.of('/').sockets.values()];
    const targets = json?.targetUserId ? sockets.filter((x) => x.data.user?.username === json.targetUserId) : sockets;
    state.forcedUpdates = [...(state.forcedUpdates || []), json];
    for (const x of targets) x.emit('force-update', { updateType: json.updateType, message: json.message });
    return { body: { recipients: targets.length } };
  }));

  const turnView = () => {
    const field = (k) => (state.turn.db[k] !== undefined ? { value: state.turn.db[k], source: 'db' }
      : state.turn.env[k] ? { value: state.turn.env[k], source: 'env' } : { value: '', source: 'none' });
    const secretish = (k) => {
      const f = field(k);
      return { configured: !!f.value, preview: f.value ? `${f.value.slice(0, 2)}…` : '', source: f.source };
    };
    const secret = field('secret').value;
    const password = field('password').value;
    return { fields: { urls: field('urls'), username: field('username'), password: secretish('password'), secret: secretish('secret') },
      relayActive: !!field('urls').value && (!!secret || !!password), mode: secret ? 'secret' : 'static' };
  };
  ctx.route('GET', '/api/admin/turn', adminRoute(() => ({ body: turnView() })));
  ctx.route('POST', '/api/admin/turn', adminRoute(({ json }) => {
    const fields = json?.fields && typeof json.fields === 'object' ? json.fields : {};
    for (const k of ['urls', 'username', 'password', 'secret']) if (typeof fields[k] === 'string') state.turn.db[k] = fields[k];
    for (const k of Array.isArray(json?.clear) ? json.clear : []) delete state.turn.db[k];
    return { body: { ok: true } };
  }));
  ctx.route('POST', '/api/admin/turn/test', adminRoute(({ json }) => {
    const f = { ...(json?.fields || {}) };
    const pick = (k) => (f[k] ? f[k] : state.turn.db[k] ?? state.turn.env[k] ?? '');
    const urls = String(pick('urls')).split(',').map((x) => x.trim()).filter(Boolean);
    if (!urls.length) return { status: 400, body: { error: 'No TURN URL configured' } };
    const secret = pick('secret');
    let username = pick('username');
    let credential = pick('password');
    if (secret) {
      username = `${Math.floor(Date.now() / 1000) + 3600}:probe`;
      credential = crypto.createHmac('sha1', secret).update(username).digest('base64');
    }
    return { body: { iceServers: [{ urls, username, credential }], urls, mode: secret ? 'secret' : 'static' } };
  }));
  ctx.commands.failSetting = (key, text) => { state.script.failSettings = { ...(state.script.failSettings || {}), [key]: text }; };
  ctx.commands.clearFailedSettings = () => { state.script.failSettings = {}; };
}
