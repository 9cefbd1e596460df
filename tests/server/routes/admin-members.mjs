// The members directory's server side: "get-all-members" with the caller's rights, the watch of
// members' rooms, "admin-member-profile", ban, unban, delete, removal from a channel (adding is
// "invite-to-channel" of routes/room-manage.mjs) and password changes, every one through the rights
// check and acting on the seeded state.
import { seedAdmin } from '../seed/admin.mjs';
import { allowed, holds, isStaff, outranks, refusedAck, DENIED } from '../admin-rights.mjs';
import { socketsOf, userById } from '../people-store.mjs';

export function register(ctx) {
  const { state } = ctx;
  state.deletedUsers = [];
  state.memberWatchers = new Set();  // socket ids
  if (ctx.seeded) seedAdmin(state);
  const me = (s) => s.data.user;
  const channelsOf = (u) => (Array.isArray(u.channelIds) ? u.channelIds : []);
  const topChannels = () => state.channels.filter((c) => !c.is_dm);
  const roomsOf = (u) => {
    const codes = new Set();
    for (const s of socketsOf(ctx, u.id)) for (const c of state.openRooms?.get(s.id) || []) codes.add(c);
    return [...codes].map((c) => ({ name: state.channels.find((x) => x.code === c)?.name || c }));
  };

  const record = (viewer, u) => {
    const online = socketsOf(ctx, u.id).length > 0 && u.status !== 'invisible' && !u.banned;
    const out = { id: u.id, username: u.username, displayName: u.displayName, avatar: u.avatar ?? null,
      avatarShape: u.avatarShape || 'circle', isAdmin: !!u.isAdmin, roles: (u.roles || []).map((r) => ({ name: r.name, color: r.color, level: r.level })),
      subColor: u.subColor ?? null, subLabel: u.subLabel ?? null, subTier: u.subTier ?? null, online, banned: !!u.banned,
      createdAt: u.createdAt ?? null, statusText: u.statusText || '', channels: channelsOf(u).length,
      channelList: channelsOf(u).map((id) => ({ id, name: state.channels.find((c) => c.id === id)?.name || String(id) })),
      currentRooms: online ? roomsOf(u) : [] };
    if (viewer.isAdmin) out.qvBalance = Number(state.wallets.get(u.id)?.coins) || 0;
    if (viewer.isAdmin || holds(viewer, 'view_network_info')) Object.assign(out, { ip: u.ip || '', mac: u.mac || '', country: u.country || null });
    return out;
  };
  const perms = (u) => ({ isAdmin: !!u.isAdmin, canChangePassword: !!u.isAdmin, canPromote: holds(u, 'promote_user') || holds(u, 'manage_roles'),
    canKick: holds(u, 'kick_user'), canBan: holds(u, 'ban_user'), canViewProfile: isStaff(u) || holds(u, 'view_all_members') });
  const canList = (u) => allowed(u, 'view_all_members') || (Number(u?.effectiveLevel) || 0) >= 25;

  ctx.onEvent('get-all-members', (s) => {
    const u = me(s);
    if (!canList(u)) return refusedAck();
    return { members: [...state.users.values()].filter((x) => !x.deleted).map((x) => record(u, x)), callerPerms: perms(u),
      allChannels: topChannels().map((c) => ({ id: c.id, name: c.name, parentId: c.parent_id ?? null })) };
  });
  ctx.onEvent('watch-member-rooms', (s) => { if (canList(me(s))) state.memberWatchers.add(s.id); });
  ctx.onEvent('unwatch-member-rooms', (s) => { state.memberWatchers.delete(s.id); });

  const watchers = () => [...ctx.io.of('/').sockets.values()].filter((x) => state.memberWatchers.has(x.id));
  const tellWatchers = (event, payload) => { for (const w of watchers()) w.emit(event, payload); };
  // A member's rooms change when a room window opens or closes; watchers hear the new list.
  const lastRooms = new Map();
  const checkRooms = (u) => setImmediate(() => {
    if (!u) return;
    const rooms = roomsOf(u);
    const key = JSON.stringify(rooms);
    if (lastRooms.get(u.id) === key) return;
    lastRooms.set(u.id, key);
    tellWatchers('member-rooms-changed', { userId: u.id, rooms });
  });
  ctx.onEventFilter((s, event) => {
    if (event === 'request-online-users' || event === 'leave-room-modal') checkRooms(me(s));
    return null;
  });
  ctx.onConnection((socket) => socket.on('disconnect', () => { state.memberWatchers.delete(socket.id); checkRooms(me(socket)); }));

  ctx.onEvent('admin-member-profile', (s, p) => {
    const u = me(s);
    const target = userById(state, p?.userId);
    if (!(isStaff(u) || holds(u, 'view_all_members'))) return refusedAck();
    if (!target) return { error: 'User not found' };
    const base = record(u, target);
    const services = state.adminSubs.filter((x) => x.user_id === target.id && (!x.expires_at || Date.parse(x.expires_at) > Date.now()))
      .map((x) => ({ name: x.tier, color: null, type: x.sub_type || 'user', room: null, expiresAt: x.expires_at }));
    return { profile: { ...base, status: target.status, bio: target.bio || '', isBot: !!target.isBot,
      banned: target.banned ? { at: target.banned.bannedAt, by: target.banned.by || null, reason: target.banned.reason || '' } : false,
      lastLogin: target.lastLogin || null, friends: state.friendships.filter((f) => f.status === 'accepted' && (f.a === target.id || f.b === target.id)).length,
      giftsSent: target.giftsSent || 0, giftsReceived: target.giftsReceived || 0, email: u.isAdmin ? target.email || '' : undefined,
      twoFactor: !!target.totp, isPrivate: !!target.profilePrivate, dmFriendsOnly: !!target.dmFriendsOnly, services } };
  });

  const actOn = (s, p, perm, fn) => {
    const u = me(s);
    const target = userById(state, p?.userId ?? p?.targetUserId);
    if (!target) { s.emit('error-msg', 'User not found'); return { success: false, error: 'User not found' }; }
    if (!allowed(u, perm, target)) { s.emit('error-msg', DENIED); return refusedAck(); }
    return fn(u, target);
  };
  const audit = (actor, action, category, severity, target, metadata = {}) => state.audit.unshift({ id: state.audit.length + 1,
    action, category, severity, actor_name: actor.username, target_user_name: target?.username || null, target_channel_name: null,
    ip_address: '127.0.0.1', created_at: new Date().toISOString(), metadata });

  ctx.onEvent('ban-user', (s, p) => actOn(s, p, 'ban_user', (u, t) => {
    const reason = String(p.reason || '').slice(0, 200);
    t.banned = { reason, bannedAt: new Date().toISOString(), by: u.username };
    audit(u, 'ban_user', 'moderation', 'warning', t, { reason });
    for (const x of socketsOf(ctx, t.id)) { x.emit('banned', { reason }); x.disconnect(); }
    tellWatchers('user-ban-changed', { userId: t.id, banned: true });
    return { success: true };
  }));
  ctx.onEvent('unban-user', (s, p) => actOn(s, p, 'ban_user', (u, t) => {
    delete t.banned;
    audit(u, 'unban_user', 'moderation', 'info', t);
    tellWatchers('user-ban-changed', { userId: t.id, banned: false });
    s.emit('admin-success', `${t.username} unbanned.`);
    return { success: true };
  }));
  ctx.onEvent('delete-user', (s, p) => actOn(s, p, null, (u, t) => {
    if (!u.isAdmin) { s.emit('error-msg', DENIED); return refusedAck(); }
    state.users.delete(t.username);
    state.deletedUsers.unshift({ display_name: t.displayName, username: t.username, reason: String(p.reason || '') || 'Removed',
      deleted_at: new Date().toISOString() });
    audit(u, 'delete_user', 'user_mgmt', 'critical', t, { reason: p.reason });
    for (const x of socketsOf(ctx, t.id)) { x.emit('force-logout', { reason: 'account_deleted' }); x.disconnect(); }
    tellWatchers('user-deleted', { userId: t.id });
    return { success: true };
  }));
  ctx.onEvent('remove-from-channel', (s, p) => {
    const u = me(s);
    const t = userById(state, p?.userId);
    if (!t) return { error: 'User not found' };
    if (!allowed(u, 'kick_user', t)) return { error: DENIED };
    if (!channelsOf(t).some((id) => String(id) === String(p.channelId))) return { error: 'Not a member of that channel' };
    t.channelIds = channelsOf(t).filter((id) => String(id) !== String(p.channelId));
    return { success: true };
  });

  ctx.route('POST', '/api/admin-change-password', ({ req, json }) => {
    const u = ctx.bearer(req)?.user;
    if (!u) return { status: 401, body: { error: 'Authentication required' } };
    const t = userById(state, json?.userId);
    if (!u.isAdmin || !t || !outranks(u, t)) return { status: 403, body: { error: DENIED } };
    const pw = typeof json.newPassword === 'string' ? json.newPassword : '';
    if (pw.length < 8) return { status: 400, body: { error: 'Password must be at least 8 characters' } };
    t.password = pw;
    return { body: { success: true } };
  });

  ctx.commands.auditEntry = audit;
  ctx.commands.tellMemberWatchers = tellWatchers;
}
