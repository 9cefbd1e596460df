// Seed data of the test server's administration: roles, members' network facts, deleted users,
// audit entries over three days, subscriptions, GCash payments, wallets, a gift and two sounds.
const DAY = 86400000;

export const SEED_ROLES = [
  { id: 1, name: 'Moderator', level: 40, color: '#3498db', autoAssign: false,
    permissions: ['kick_user', 'mute_user', 'ban_user', 'view_all_members'] },
  { id: 2, name: 'Helper', level: 20, color: '#2ecc71', autoAssign: false, permissions: ['upload_files'] },
];

const ACTIONS = [['ban_user', 'moderation', 'warning'], ['login', 'auth', 'info'], ['assign_role', 'roles', 'info'],
  ['delete_message', 'content', 'info'], ['create_channel', 'channels', 'info'], ['delete_user', 'user_mgmt', 'critical'],
  ['login_failed', 'auth', 'warning'], ['kick_user', 'moderation', 'info']];

export function seedAdmin(state, now = Date.now()) {
  const u = (n) => state.users.get(n);
  state.users.set('warden', { id: 6, username: 'warden', password: 'warden1234', displayName: 'Warden', isAdmin: false,
    status: 'online', statusText: '', avatar: null, effectiveLevel: 40, roles: [{ ...SEED_ROLES[0], channel_id: null }],
    permissions: [...SEED_ROLES[0].permissions], createdAt: new Date(now - 40 * DAY).toISOString() });
  state.users.set('keeper', { id: 7, username: 'keeper', password: 'keeper1234', displayName: 'Keeper', isAdmin: false,
    status: 'online', statusText: '', avatar: null, effectiveLevel: 40, roles: [{ ...SEED_ROLES[0], channel_id: null }],
    permissions: [...SEED_ROLES[0].permissions], createdAt: new Date(now - 20 * DAY).toISOString() });
  state.users.set('sprout', { id: 8, username: 'sprout', password: 'sprout1234', displayName: 'Sprout', isAdmin: false,
    status: 'online', statusText: 'new here', avatar: null, effectiveLevel: 10, roles: [], permissions: [],
    createdAt: new Date(now - 3 * DAY).toISOString() });
  const facts = {
    demo: ['203.0.113.5', 'aa:bb:cc:00:00:01', { name: 'Philippines', code: 'PH', city: 'Manila', flag: '🇵🇭' }, [10]],
    river: ['203.0.113.6', 'aa:bb:cc:00:00:02', { name: 'Norway', code: 'NO', city: 'Oslo', flag: '🇳🇴' }, [10, 11]],
    admin: ['198.51.100.1', '', { name: 'Chile', code: 'CL', city: 'Santiago', flag: '🇨🇱' }, [10, 11]],
    banned: ['192.0.2.9', '', null, []],
    sprout: ['192.0.2.10', '', { name: 'Japan', code: 'JP', city: 'Osaka', flag: '🇯🇵' }, [10]],
  };
  for (const [name, [ip, mac, country, channels]] of Object.entries(facts)) {
    Object.assign(u(name), { ip, mac, country, channelIds: channels });
  }
  for (const name of ['secure', 'warden', 'keeper']) Object.assign(u(name), { ip: '192.0.2.20', mac: '', country: null, channelIds: [10] });
  u('banned').createdAt = u('banned').createdAt || new Date(now - 100 * DAY).toISOString();
  u('secure').createdAt = u('secure').createdAt || new Date(now - 90 * DAY).toISOString();

  state.deletedUsers = [
    { display_name: 'Gone Guy', username: 'goneguy', reason: 'Self-deleted', deleted_at: new Date(now - 5 * DAY).toISOString() },
    { display_name: '', username: 'spammer9', reason: 'Spam', deleted_at: new Date(now - 2 * DAY).toISOString() },
  ];
  state.audit = [];
  for (let i = 0; i < 60; i += 1) {
    const [action, category, severity] = ACTIONS[i % ACTIONS.length];
    state.audit.push({ id: i + 1, action, category, severity, actor_name: i % 3 ? 'admin' : 'warden',
      target_user_name: i % 2 ? 'river' : 'demo', target_channel_name: category === 'channels' ? 'Lobby' : null,
      ip_address: '198.51.100.1', created_at: new Date(now - Math.floor(i * (3 * DAY) / 60)).toISOString(),
      metadata: { reason: i % 4 === 0 ? `Reason ${i}` : undefined, durationMinutes: action === 'kick_user' ? 10 : undefined,
        roleName: action === 'assign_role' ? 'Helper' : undefined, roleLevel: action === 'assign_role' ? 20 : undefined } });
  }
  state.adminSubs = [
    { user_id: 2, username: 'river', sub_type: 'user', tier: 'silver', expires_at: null },
    { user_id: 1, username: 'demo', sub_type: 'user', tier: 'gold', expires_at: new Date(now + 7 * DAY - 60000).toISOString() },
    { user_id: 8, username: 'sprout', tier: 'silver', expires_at: new Date(now - DAY).toISOString() },
    { user_id: 2, username: 'river', sub_type: 'room', tier: 'stage', expires_at: new Date(now + 40 * DAY).toISOString() },
    { user_id: 1, username: 'demo', sub_type: 'crown', tier: 'gold', expires_at: null },
  ];
  state.gcash = [
    { ref_code: 'GC-1001', username: 'demo', tier: 'gold', sub_type: 'user', status: 'submitted', gcash_ref: '9001',
      amount_php: 199, created_at: new Date(now - DAY).toISOString() },
    { ref_code: 'GC-1002', username: 'river', tier: 'silver', sub_type: 'user', status: 'approved', gcash_ref: '9002',
      amount_php: 99, created_at: new Date(now - 2 * DAY).toISOString() },
  ];
  // Wallets of the accounts seeded here only: other features seed the older accounts' wallets.
  state.wallets.set(7, { balance: 98765, coins: 900, conversionRate: 1 });
  state.wallets.set(8, { balance: 500, coins: 40, conversionRate: 1 });
  if (!state.gifts.some((g) => g.id === 'rose')) {
    state.gifts.push({ id: 'rose', name: 'Rose', emoji: '🌹', iconUrl: null, cost: 10, enabled: true, isSystem: true,
      fxAnimate: true, fxConfetti: true, fxSize: 100, fxDuration: 5 });
  }
}
