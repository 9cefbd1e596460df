// Seed data of the test server's room management: every room's switches (all on),
// its role lists, a restriction, a ban and a kick, and a short log.
import { roomAdmin } from './room-admin-store.mjs';

const AT = '2026-03-04T12:00:00.000Z';

export function seedRoomAdmin(state) {
  const user = (name) => state.users.get(name);
  const lobby = state.channels.find((c) => c.code === 'lobby');
  for (const ch of state.channels) {
    const a = roomAdmin(state, ch.code);
    a.logs.push({ id: 1, action: 'create_channel', category: 'channels', severity: 'info', actor_name: ch.creator_username || 'admin',
      target_user_name: null, target_channel_id: ch.id, target_channel_name: ch.name, metadata: { isPrivate: !!ch.is_private },
      created_at: AT });
  }
  if (!lobby) return;
  const a = roomAdmin(state, 'lobby');
  // secure (two-factor) keeps the lobby as its Tanod and may not use a camera there.
  a.enforcers = [user('secure').id];
  a.restrictions.set(String(user('secure').id), { voice: false, text: false, camera: true });
  a.bans = [{ user_id: user('banned').id, username: 'banned', banned_by_name: 'admin', reason: 'Spamming the lobby', created_at: AT }];
  a.kicks = [{ user_id: user('secure').id, username: 'secure', banned_by_name: 'admin', reason: null, created_at: AT }];
  a.logs.push({ id: 2, action: 'room_ban_user', category: 'moderation', severity: 'warning', actor_name: 'admin',
    target_user_name: 'banned', target_channel_id: lobby.id, target_channel_name: lobby.name,
    metadata: { reason: 'Spamming the lobby' }, created_at: AT });
}
