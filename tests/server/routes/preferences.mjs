// Server-side preferences per user: "set-preference" { key, value } keeps a text, "get-preferences"
// answers with "preferences" holding every kept key ("default_room_settings" is "{}" until saved).
export function register(ctx) {
  const { state } = ctx;
  state.preferences = new Map();  // user id -> { key: value }
  const of = (user) => {
    if (!state.preferences.has(user.id)) state.preferences.set(user.id, {});
    return state.preferences.get(user.id);
  };

  ctx.onEvent('set-preference', (s, p) => {
    if (typeof p?.key !== 'string' || !/^[a-z_]{1,64}$/.test(p.key) || typeof p.value !== 'string' || p.value.length > 10000) {
      return { success: false, error: 'Invalid preference' };
    }
    of(s.data.user)[p.key] = p.value;
    return { success: true };
  });

  ctx.onEvent('get-preferences', (s) => {
    s.emit('preferences', { default_room_settings: '{}', ...of(s.data.user) });
  });

  Object.assign(ctx.commands, {
    preferencesOf: (username) => ({ ...of(state.users.get(username)) }),
  });
}
