// The role assignment centre's rules without the page: scopes, pending edits, what is current,
// selected and preset, the level bounds, the permission grid and what Save sends.
import { hasPermission, levelOf } from '../state/user-rights.js';

export const PERMISSIONS = ['edit_own_messages', 'delete_own_messages', 'delete_message', 'delete_lower_messages',
  'pin_message', 'archive_messages', 'kick_user', 'mute_user', 'ban_user', 'rename_channel', 'rename_sub_channel',
  'set_channel_topic', 'manage_sub_channels', 'create_channel', 'create_channel_x1', 'create_channel_x3',
  'create_channel_x5', 'create_channel_x10', 'create_temp_channel', 'upload_files', 'use_voice', 'use_tts',
  'manage_webhooks', 'mention_everyone', 'view_history', 'view_all_members', 'view_network_info', 'manage_emojis',
  'manage_soundboard', 'manage_services', 'manage_music_queue', 'promote_user', 'transfer_admin', 'manage_roles',
  'manage_server', 'delete_channel', 'edit_username', 'announcement', 'custom_channel_code', 'change_login_username'];
export const ADMIN_ONLY = ['transfer_admin', 'manage_roles', 'manage_server', 'delete_channel'];

export const permissionLabel = (name) => name.split('_').map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join(' ');

export const SERVER = 'server';
const scopeKey = (userId, scope) => (scope === SERVER ? SERVER : `${userId}:${scope}`);
// Server-wide edits are kept per user too, so two users' server-wide edits never meet.
export const editKey = (userId, scope) => (scope === SERVER ? `${userId}:${SERVER}` : scopeKey(userId, scope));
const channelOf = (scope) => (scope === SERVER ? null : scope);
const same = (a, b) => String(a) === String(b);

export const list = (v) => (Array.isArray(v) ? v : []);

export function rolesInScope(user, scope) {
  const want = channelOf(scope);
  return list(user?.currentRoles).filter((r) => r && (want === null
    ? r.channel_id === null || r.channel_id === undefined
    : r.channel_id !== null && r.channel_id !== undefined && same(r.channel_id, want)));
}

export const roleById = (data, id) => list(data?.roles).find((r) => r && same(r.id, id)) || null;

export function currentRole(user, scope) {
  const r = rolesInScope(user, scope)[0];
  return r || null;
}

// The role the configuration shows: the pending assign's, none for a pending revoke, else the current.
export function selectedRole(data, user, scope, edit) {
  if (edit?.action === 'assign') return roleById(data, edit.roleId);
  if (edit?.action === 'revoke') return null;
  const cur = currentRole(user, scope);
  return cur ? (roleById(data, cur.role_id) || { id: cur.role_id, name: cur.name, level: cur.level, permissions: cur.permissions }) : null;
}

// The caller as the answer describes them, in the shape of a user record.
const callerOf = (data) => ({ isAdmin: !!data?.callerIsAdmin, effectiveLevel: data?.callerLevel,
  permissions: data?.callerPerms });

export const maxLevel = (data) => (data?.callerIsAdmin ? 99 : Math.max(1, levelOf(callerOf(data)) - 1));

export function offeredRoles(data) {
  const lvl = levelOf(callerOf(data));
  return list(data?.roles).filter((r) => r && r.id !== undefined && (data?.callerIsAdmin || (Number(r.level) || 0) < lvl));
}

export function clampLevel(value, max) {
  const n = Math.floor(Number(value));
  if (!Number.isFinite(n) || String(value).trim() === '') return 1;
  return Math.min(max, Math.max(1, n));
}

const isCurrent = (user, scope, role) => !!role && !!currentRole(user, scope) && same(currentRole(user, scope).role_id, role.id);

export function levelValue(data, user, scope, edit) {
  const role = selectedRole(data, user, scope, edit);
  if (!role) return null;
  if (edit?.action === 'assign' && edit.level !== undefined && edit.level !== null) return edit.level;
  if (isCurrent(user, scope, role)) return Number(currentRole(user, scope).level) || Number(role.level) || 1;
  return Number(role.level) || 1;
}

export function permChecked(name, data, user, scope, edit) {
  if (edit?.action === 'assign' && Array.isArray(edit.customPerms)) return edit.customPerms.includes(name);
  const role = selectedRole(data, user, scope, edit);
  if (!role) return false;
  if (isCurrent(user, scope, role)) return list(currentRole(user, scope).permissions).includes(name);
  return list(role.permissions).includes(name);
}

export function permDisabled(name, data, hasRole) {
  if (!hasRole) return true;
  if (data?.callerIsAdmin) return false;
  if (ADMIN_ONLY.includes(name)) return true;
  return !hasPermission(callerOf(data), name);
}

const shownPerms = (data, user, scope, edit) => PERMISSIONS.filter((p) => permChecked(p, data, user, scope, edit));

// The role select: '' is "-- No Role --". Returns the new edit, or null for none.
export function chooseRole(data, user, scope, roleId, previous) {
  if (roleId === '' || roleId === null || roleId === undefined) {
    const ids = rolesInScope(user, scope).map((r) => r.role_id);
    return ids.length ? { action: 'revoke', revokeRoleIds: ids } : null;
  }
  const role = roleById(data, roleId);
  if (!role) return previous || null;
  return { action: 'assign', roleId: role.id, level: clampLevel(role.level, maxLevel(data)),
    customPerms: [...list(role.permissions)], applyToSubs: previous?.action === 'assign' ? !!previous.applyToSubs : false };
}

// A level or permission change makes an assign edit with what is shown when none exists yet.
export function ensureAssign(data, user, scope, edit) {
  if (edit?.action === 'assign') return { ...edit, customPerms: [...list(edit.customPerms)] };
  const role = selectedRole(data, user, scope, edit);
  if (!role) return null;
  return { action: 'assign', roleId: role.id, level: levelValue(data, user, scope, edit),
    customPerms: shownPerms(data, user, scope, edit), applyToSubs: false };
}

export const subChannels = (data, channelId) => list(data?.channels).filter((c) => c && c.parentId !== null &&
  c.parentId !== undefined && same(c.parentId, channelId));

// Channel entries for a user: "Server-wide" for administrators, then top-level channels (all of them
// for administrators) each followed by its sub-channels under the same rule.
export function channelEntries(data, user) {
  const out = [];
  if (data?.callerIsAdmin) out.push({ scope: SERVER, name: 'Server-wide', sub: false });
  const mine = new Set(list(data?.userChannelMap?.[user?.id]).map(String));
  const allowed = (c) => data?.callerIsAdmin || mine.has(String(c.id));
  for (const c of list(data?.channels)) {
    if (!c || c.id === undefined || (c.parentId !== null && c.parentId !== undefined)) continue;
    if (!allowed(c)) continue;
    out.push({ scope: String(c.id), name: c.name, sub: false });
    for (const s of subChannels(data, c.id)) if (allowed(s)) out.push({ scope: String(s.id), name: s.name, sub: true });
  }
  return out;
}

export function scopeLabel(data, user, scope, edit) {
  if (edit?.action === 'revoke') return 'revoked';
  if (edit?.action === 'assign') return `${roleById(data, edit.roleId)?.name ?? ''} ✎`;
  return rolesInScope(user, scope).map((r) => r.name).join(', ');
}

// pending: Map editKey -> { userId, scope, edit }. Returns the requests Save sends: [event, payload].
export function saveRequests(data, pending) {
  const all = new Map(pending);
  for (const [, p] of pending) {
    if (p.edit.action !== 'assign' || !p.edit.applyToSubs || p.scope === SERVER) continue;
    for (const s of subChannels(data, p.scope)) {
      const k = editKey(p.userId, String(s.id));
      if (!all.has(k)) all.set(k, { userId: p.userId, scope: String(s.id), edit: { ...p.edit, applyToSubs: false } });
    }
  }
  const out = [];
  for (const [, p] of all) {
    const channelId = p.scope === SERVER ? null : (Number.isFinite(Number(p.scope)) ? Number(p.scope) : p.scope);
    if (p.edit.action === 'revoke') {
      for (const roleId of list(p.edit.revokeRoleIds)) out.push(['revoke-role', { userId: p.userId, roleId, channelId }]);
    } else {
      const perms = list(p.edit.customPerms);
      out.push(['assign-role', { userId: p.userId, roleId: p.edit.roleId, channelId, customLevel: p.edit.level,
        customPerms: perms.length ? perms : null }]);
    }
  }
  return out;
}
