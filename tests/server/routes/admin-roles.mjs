// Roles on the test server: the assignment centre's data, "assign-role" and "revoke-role" (never at
// or above the caller's level, never with permissions the caller lacks), and the Role Manager's list.
import { SEED_ROLES } from '../seed/admin.mjs';
import { allowed, holds, levelOf, outranks, refusedAck, refusedRoute, DENIED } from '../admin-rights.mjs';
import { sendTo, userById } from '../people-store.mjs';

const ADMIN_ONLY = ['transfer_admin', 'manage_roles', 'manage_server', 'delete_channel'];

export function register(ctx) {
  const { state } = ctx;
  state.roles = ctx.seeded ? SEED_ROLES.map((r) => ({ ...r, permissions: [...r.permissions] })) : [];
  let nextRoleId = 100;
  const me = (s) => s.data.user;
  const canAssign = (u) => allowed(u, 'promote_user') || allowed(u, 'manage_roles');
  const permsOf = (u) => (u.isAdmin ? ['*'] : (u.permissions || []).map((p) => (typeof p === 'string' ? p : p?.name)).filter(Boolean));

  // The effective level and permissions follow the member's server-wide roles.
  const recompute = (u) => {
    if (u.isAdmin) return;
    if (u.baseLevel === undefined) u.baseLevel = (u.roles || []).length ? 10 : Number(u.effectiveLevel) || 10;
    const server = (u.roles || []).filter((r) => r.channel_id === null || r.channel_id === undefined);
    u.effectiveLevel = Math.max(u.baseLevel, ...server.map((r) => Number(r.level) || 0));
    u.permissions = [...new Set(server.flatMap((r) => r.permissions || []))];
  };
  const tellUpdated = (u) => sendTo(ctx, u.id, 'roles-updated', { roles: u.roles, effectiveLevel: u.effectiveLevel, permissions: u.permissions });

  ctx.onEvent('get-role-assignment-data', (s) => {
    const u = me(s);
    if (!canAssign(u)) return refusedAck();
    const mine = new Set(u.channelIds || []);
    const users = [...state.users.values()].filter((t) => outranks(u, t) &&
      (u.isAdmin || (t.channelIds || []).some((id) => mine.has(id))));
    return {
      users: users.map((t) => ({ id: t.id, username: t.username, displayName: t.displayName, avatar: t.avatar ?? null,
        avatarShape: t.avatarShape || 'circle', serverLevel: levelOf(t),
        currentRoles: (t.roles || []).map((r) => ({ role_id: r.id, name: r.name, color: r.color, level: r.level,
          channel_id: r.channel_id ?? null, permissions: r.permissions || [] })) })),
      channels: state.channels.filter((c) => !c.is_dm).map((c) => ({ id: c.id, name: c.name, parentId: c.parent_id ?? null })),
      roles: state.roles.map((r) => ({ id: r.id, name: r.name, level: r.level, permissions: r.permissions })),
      userChannelMap: Object.fromEntries(users.map((t) => [t.id, t.channelIds || []])),
      callerIsAdmin: !!u.isAdmin, callerLevel: levelOf(u), callerPerms: permsOf(u),
    };
  });

  ctx.onEvent('assign-role', (s, p) => {
    const u = me(s);
    const t = userById(state, p?.userId);
    const role = state.roles.find((r) => String(r.id) === String(p?.roleId));
    if (!canAssign(u) || !t || !outranks(u, t)) return refusedAck();
    if (!role) return { error: 'Role not found' };
    const level = Number.isInteger(p.customLevel) ? p.customLevel : role.level;
    if (level < 1 || level > 99 || (!u.isAdmin && level >= levelOf(u))) return { error: DENIED };
    const perms = Array.isArray(p.customPerms) ? p.customPerms.filter((x) => typeof x === 'string') : [...role.permissions];
    const mine = permsOf(u);
    if (!u.isAdmin && perms.some((x) => ADMIN_ONLY.includes(x) || (!mine.includes('*') && !mine.includes(x)))) return { error: DENIED };
    const channelId = p.channelId ?? null;
    t.roles = (t.roles || []).filter((r) => (r.channel_id ?? null) !== channelId);
    t.roles.push({ id: role.id, name: role.name, color: role.color, level, channel_id: channelId, permissions: perms });
    recompute(t);
    ctx.commands.auditEntry?.(u, 'assign_role', 'roles', 'info', t, { roleName: role.name, roleLevel: level });
    tellUpdated(t);
    return { success: true };
  });
  ctx.onEvent('revoke-role', (s, p) => {
    const u = me(s);
    const t = userById(state, p?.userId);
    if (!canAssign(u) || !t || !outranks(u, t)) return refusedAck();
    const channelId = p.channelId ?? null;
    const before = (t.roles || []).length;
    t.roles = (t.roles || []).filter((r) => !(String(r.id) === String(p.roleId) && (r.channel_id ?? null) === channelId));
    if (t.roles.length === before) return { error: 'Role not held' };
    recompute(t);
    tellUpdated(t);
    return { success: true };
  });

  // The Role Manager: staff or holders of manage_roles.
  const manage = (s) => allowed(me(s), 'manage_roles');
  const shape = (p) => ({ name: String(p?.name || '').trim().slice(0, 30), level: Number.isInteger(p?.level) ? p.level : 25,
    color: /^#[0-9a-f]{6}$/i.test(p?.color || '') ? p.color : '#888888', autoAssign: !!p?.autoAssign,
    permissions: Array.isArray(p?.permissions) ? p.permissions.filter((x) => typeof x === 'string') : [] });
  ctx.onEvent('get-roles', (s) => (holds(me(s), 'manage_roles') || me(s)?.isDev ? { roles: state.roles } : refusedAck()));
  ctx.onEvent('create-role', (s, p) => {
    if (!manage(s)) return refusedAck();
    const r = shape(p);
    if (!r.name) return { success: false, error: 'Name is required.' };
    if (r.level < 1 || r.level > 99) return { success: false, error: 'Level must be 1-99' };
    state.roles.push({ id: nextRoleId++, ...r });
    return { success: true };
  });
  ctx.onEvent('update-role', (s, p) => {
    if (!manage(s)) return refusedAck();
    const role = state.roles.find((r) => String(r.id) === String(p?.roleId));
    if (!role) return { success: false, error: 'Role not found' };
    const r = shape(p);
    if (!r.name) return { success: false, error: 'Name is required.' };
    Object.assign(role, r);
    return { success: true };
  });
  ctx.onEvent('delete-role', (s, p) => {
    if (!manage(s)) return refusedAck();
    const i = state.roles.findIndex((r) => String(r.id) === String(p?.roleId));
    if (i < 0) return { success: false, error: 'Role not found' };
    state.roles.splice(i, 1);
    return { success: true };
  });
  ctx.onEvent('reset-roles-to-default', (s) => {
    if (!me(s)?.isAdmin) return refusedAck();
    state.roles = SEED_ROLES.map((r) => ({ ...r, permissions: [...r.permissions] }));
    return { success: true };
  });
  ctx.route('GET', '/api/admin/roles', ({ req }) => {
    const u = ctx.bearer(req)?.user;
    if (!u?.isAdmin && !u?.isDev) return refusedRoute();
    return { body: { roles: state.roles.map((r) => ({ id: r.id, name: r.name })) } };
  });
}
