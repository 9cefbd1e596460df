// Profiles: the public profile record, renaming, the bio, avatars (uploaded over HTTP and served back
// by the upload store) and avatar shapes; each change goes to everyone as "user-profile-changed".
import crypto from 'node:crypto';
import { ensurePeople, isOnline, scriptedFailure, sendTo, userById } from '../people-store.mjs';
import { parseMultipart, storeUpload } from './uploads.mjs';

export const AVATAR_MAX_BYTES = 5 * 1024 * 1024;
export const BIO_MAX = 190;
export const NAME_MIN = 5;
export const NAME_MAX = 20;
const SHAPES = ['circle', 'rounded', 'squircle', 'hex', 'diamond', 'square'];
const IMAGE_TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp' };

export function profileRecord(ctx, u) {
  return {
    id: u.id, username: u.username, displayName: u.displayName || u.username, avatar: u.avatar ?? null,
    avatarShape: u.avatarShape || 'circle', status: u.status || 'online', online: isOnline(ctx, u), bio: u.bio || '',
    roles: (u.roles || []).map((r) => ({ name: r.name, color: r.color })), isPrivate: !!u.profilePrivate,
    createdAt: u.createdAt ?? null, subTier: u.subTier ?? null, subColor: u.subColor ?? null,
    patronSpent: u.patronSpent || 0, patronReceived: u.patronReceived || 0, patronRankDeduction: u.patronRankDeduction || 0,
  };
}

export function register(ctx) {
  const { state } = ctx;
  ensurePeople(state);
  state.script.uploadAvatar = undefined;  // a scripted answer { status, body }
  const me = (s) => s.data.user;
  const on = (event, fn) => ctx.onEvent(event, (s, p) => scriptedFailure(s, state, event) || fn(s, p && typeof p === 'object' ? p : {}));
  const changed = (u, fields) => ctx.io.emit('user-profile-changed', { userId: u.id, ...fields });

  on('get-user-profile', (s, p) => {
    const u = userById(state, p.userId);
    if (p.silent) return { username: u ? u.username : null };
    if (u) s.emit('user-profile', profileRecord(ctx, u));
    return undefined;
  });

  // The display name; the new token comes with the answer, as after any change of the name.
  on('rename-user', (s, p) => {
    const u = me(s);
    const name = String(p.username ?? '').trim().replace(/\s+/g, ' ');
    const length = [...name].length;
    if (length < NAME_MIN || length > NAME_MAX) {
      s.emit('error-msg', `Display name must be ${NAME_MIN}–${NAME_MAX} characters`);
      return { success: false };
    }
    u.displayName = name;
    sendTo(ctx, u.id, 'renamed', { token: state.issueToken(u.username), user: { displayName: name } });
    changed(u, { displayName: name, username: u.username });
    return undefined;
  });
  on('remove-display-name', (s) => {
    const u = me(s);
    u.displayName = u.username;
    sendTo(ctx, u.id, 'renamed', { token: state.issueToken(u.username), user: { displayName: null } });
    changed(u, { displayName: u.username, username: u.username });
  });
  on('set-bio', (s, p) => {
    if (typeof p.bio !== 'string') return { success: false };
    me(s).bio = p.bio.slice(0, BIO_MAX);
    changed(me(s), { bio: me(s).bio });
    return undefined;
  });
  on('set-avatar', (s, p) => {
    if (typeof p.url !== 'string' || !p.url) return { success: false };
    me(s).avatar = p.url;
    changed(me(s), { avatar: p.url });
    return undefined;
  });
  on('set-avatar-shape', (s, p) => {
    if (!SHAPES.includes(p.shape)) return { success: false };
    me(s).avatarShape = p.shape;
    changed(me(s), { avatarShape: p.shape });
    return undefined;
  });

  ctx.route('POST', '/api/upload-avatar', ({ req, body }) => {
    if (state.script.uploadAvatar) return state.script.uploadAvatar;
    const u = ctx.bearer(req)?.user;
    if (!u) return { status: 401, body: { error: 'Authentication required' } };
    const file = parseMultipart(body, req.headers['content-type']).find((part) => part.name === 'avatar' && part.filename !== null);
    if (!file) return { status: 400, body: { error: 'No file uploaded' } };
    const ext = IMAGE_TYPES[file.type];
    if (!ext) return { status: 400, body: { error: 'Only images can be uploaded' } };
    if (file.data.length > AVATAR_MAX_BYTES) return { status: 413, body: { error: 'Image too large (max 5 MB)' } };
    return { body: { url: storeUpload(state, `avatar-${crypto.randomBytes(8).toString('hex')}.${ext}`, Buffer.from(file.data), file.type) } };
  });
  ctx.route('POST', '/api/set-avatar-shape', ({ req, json }) => {
    const u = ctx.bearer(req)?.user;
    if (!u) return { status: 401, body: { error: 'Authentication required' } };
    if (!SHAPES.includes(json?.shape)) return { status: 400, body: { error: 'Invalid shape' } };
    u.avatarShape = json.shape;
    return { body: { success: true } };
  });
}
