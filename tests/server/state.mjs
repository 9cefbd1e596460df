// In-memory state of the test chat server, with seeded demo data. Tests change it freely.
export function createState({ seed = true } = {}) {
  const state = {
    // Answers that tests script; routes read them on every request.
    script: {},
    users: new Map(),
  };
  if (seed) {
    state.users.set('demo', { id: 1, username: 'demo', password: 'demo1234', displayName: 'Demo' });
  }
  return state;
}
