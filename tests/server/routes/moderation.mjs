// What the user menu's administrator tools ask of the server, answered from the seeded data (its room
// moderation is routes/room-manage.mjs, mic.mjs and voice.mjs). Every acknowledged answer can be scripted: commands.scriptAnswer(event, answer) makes
// that event answer `answer` (or answer(payload) when it is a function) until answerNormally().
import { seedColourHoldings } from '../seed/moderation.mjs';

const CONTROL = /[\u0000-\u001f\u007f]/;
const RECORDED_EVENTS = ['create-private-room', 'admin-rename-user'];

export function register(ctx) {
  const { state } = ctx;
  state.colourHoldings = new Map();
  state.script.answers = new Map();
  if (ctx.seeded) seedColourHoldings(state);

  const userById = (id) => [...state.users.values()].find((u) => String(u.id) === String(id)) || null;
  const admin = (s) => !!s.data.user?.isAdmin;
  const answer = (event, fn) => ctx.onEvent(event, (s, p) => {
    const scripted = state.script.answers.get(event);
    if (scripted !== undefined) return typeof scripted === 'function' ? scripted(p) : scripted;
    return fn(s, p && typeof p === 'object' ? p : {});
  });
  const holdingsOf = (id) => state.colourHoldings.get(Number(id)) ||
    { user: null, namecolor: null, highlights: [], rooms: [] };

  answer('admin-get-user-colors', (s, p) => {
    if (!admin(s)) return { error: 'Not authorized' };
    if (!userById(p.userId)) return { error: 'User not found' };
    return { success: true, holdings: holdingsOf(p.userId) };
  });
  answer('admin-revoke-color', (s, p) => {
    if (!admin(s)) return { error: 'Not authorized' };
    const h = holdingsOf(p.userId);
    if (p.kind === 'all') Object.assign(h, { user: null, namecolor: null, highlights: [], rooms: [] });
    else if (p.kind === 'user' || p.kind === 'namecolor') h[p.kind] = null;
    else if (p.kind === 'highlight') h.highlights = h.highlights.filter((x) => x.tier !== p.tier);
    else if (p.kind === 'room') h.rooms = h.rooms.filter((x) => String(x.room_id) !== String(p.roomId));
    else return { error: 'Unknown color kind' };
    state.colourHoldings.set(Number(p.userId), h);
    return { success: true, message: p.kind === 'all' ? 'All colors revoked.' : 'Color revoked.', holdings: h };
  });
  answer('admin-rename-username', (s, p) => {
    const me = s.data.user;
    const target = userById(p.userId);
    const name = typeof p.newUsername === 'string' ? p.newUsername.trim() : '';
    if (!me?.isAdmin && !(me?.permissions || []).includes('change_login_username')) return { error: 'Not authorized' };
    if (!target) return { error: 'User not found' };
    if (p.password !== me.password) return { error: 'Incorrect password' };
    if (!name || name.length > 26 || CONTROL.test(name)) return { error: 'Invalid username' };
    if ([...state.users.keys()].some((k) => k.toLowerCase() === name.toLowerCase())) return { error: 'That username is already taken' };
    const old = target.username;
    state.users.delete(old);
    target.username = name;
    state.users.set(name, target);
    for (const [token, username] of state.tokens) if (username === old) state.tokens.set(token, name);
    return { success: true, username: name, displayName: target.displayName };
  });
  answer('admin-add-wallet-currency', (s, p) => {
    if (!admin(s)) return { error: 'Not authorized' };
    const amount = Number(p.amount);
    const coins = p.currency === 'coins';
    const [lo, hi] = coins ? [-10000000, 10000000] : [1, 1000000];
    if (!Number.isInteger(amount) || amount < lo || amount > hi || amount === 0) return { error: 'Invalid amount' };
    const target = userById(p.userId);
    if (!target) return { error: 'User not found' };
    const wallet = state.wallets.get(target.id) || { balance: 0, coins: 0, conversionRate: 1 };
    wallet.coins = Math.max(0, (Number(wallet.coins) || 0) + amount);
    state.wallets.set(target.id, wallet);
    return { ok: true, qvBalance: wallet.coins };
  });
  answer('transfer-admin', (s, p) => {
    const me = s.data.user;
    if (!me?.isAdmin) return { error: 'Not authorized' };
    if (p.password !== me.password) return { error: 'Incorrect password' };
    const target = userById(p.userId);
    if (!target || target.id === me.id) return { error: 'User not found' };
    target.isAdmin = true;
    me.isAdmin = false;
    return { success: true };
  });
  // Recorded in the request log like every event; nothing more happens here.
  for (const event of RECORDED_EVENTS) ctx.onEvent(event, () => undefined);

  Object.assign(ctx.commands, {
    scriptAnswer(event, value) { state.script.answers.set(event, value); },
    clearScriptedAnswers() { state.script.answers.clear(); },
  });
}
