// Seed data of the test server's people: the demo and river friendship, profiles and reports.
import { ensurePeople } from './people-store.mjs';

export function seedPeople(state) {
  ensurePeople(state);
  const user = (name) => state.users.get(name);
  Object.assign(user('demo'), { bio: '', avatarShape: 'circle', createdAt: '2024-01-08T10:00:00.000Z' });
  Object.assign(user('river'), { bio: 'Plays bass in the lobby.', avatarShape: 'circle', createdAt: '2024-03-14T18:30:00.000Z' });
  Object.assign(user('admin'), { bio: '', avatarShape: 'circle', createdAt: '2023-11-01T09:00:00.000Z' });
  state.friendships.push({ a: user('demo').id, b: user('river').id, status: 'accepted', requester: user('demo').id });
  state.reportsCount.set(user('admin').id, 2);
}
