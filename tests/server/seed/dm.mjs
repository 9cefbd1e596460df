// Seed of direct messages and personal lists: a demo–river conversation with two older messages
// (their friendship is in the people seed), demo's block of banned, two reports by demo, and Lobby a favourite of demo.
export const DEMO_RIVER = 'dm-demo-river';

export function seedDirectMessages(state, store) {
  const demo = state.users.get('demo');
  const river = state.users.get('river');
  const conv = state.openConversation(demo, river, { code: DEMO_RIVER });
  const hour = 3600 * 1000;
  const now = Date.now();
  store(river, conv.code, 'Hey demo, are you around?', new Date(now - 26 * hour).toISOString());
  store(demo, conv.code, 'Yes! Back in a bit.', new Date(now - 25 * hour).toISOString());
  conv.listedBy.add(river.id);
  for (const u of [demo, river]) {
    conv.reads.set(u.id, conv.latestMessageId);
    conv.unread.set(u.id, 0);
  }

  state.blocks.set(demo.id, new Set([state.users.get('banned').id]));
  state.reports.push(
    { id: 1, reporter_id: demo.id, type: 'user', category: 'spam', reason: 'Sends the same link again and again',
      target_user_name: 'banned', target_channel_name: null, status: 'open', action_taken: null,
      created_at: new Date(now - 2 * hour).toISOString() },
    { id: 2, reporter_id: demo.id, type: 'room', category: 'inappropriate', reason: 'Topic is offensive',
      target_user_name: null, target_channel_name: 'Music Lounge', status: 'resolved', action_taken: 'dismiss',
      created_at: new Date(now - 3 * 24 * hour).toISOString() },
  );
  state.favourites.set(demo.id, new Set(['lobby']));
}
