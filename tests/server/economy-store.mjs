// The test server's economy: wallets and their history, spending with the balance taken first, the
// subscription records of each user, durations and prices, the recorded gifts and the rankings.
import crypto from 'node:crypto';
import { sendTo, userById } from './people-store.mjs';

export const DAY_MS = 86400000;

// The catalogue lists beyond the eight every client starts with.
export const PLAN_LISTS = ['voicerec', 'soundfx', 'gif'];

export function ensureEconomy(state) {
  for (const k of PLAN_LISTS) state.services[k] ??= [];
  state.walletHistory ??= new Map();   // user id -> entries, newest first
  state.subscriptions ??= new Map();   // user id -> { user, room, crown, roomCrown, badges, ids, highlights, highlight, ... }
  state.giftLog ??= [];                // { from, to (user ids), kind, tier, duration, cost (coins), at }
  state.nameColours ??= new Map();     // user id -> name-colour state
  state.studioAccess ??= new Set();    // usernames with the Studio
  state.badgeDisplay ??= new Map();    // user id -> shown badge tiers
}

export const walletOf = (state, id) => {
  if (!state.wallets.has(id)) state.wallets.set(id, { balance: 0, coins: 0, conversionRate: 1 });
  return state.wallets.get(id);
};

export const displayCoins = (w) => Math.floor(w.balance / 100) + w.coins;

export const newRef = () => `QV-${crypto.randomBytes(4).toString('hex').toUpperCase()}`;

export function addHistory(state, userId, entry) {
  if (!state.walletHistory.has(userId)) state.walletHistory.set(userId, []);
  state.walletHistory.get(userId).unshift({ ref: '', created_at: new Date().toISOString(), ...entry });
}

export const sendWallet = (ctx, userId) => sendTo(ctx, userId, 'wallet-balance', { ...walletOf(ctx.state, userId) });

// Spends c whole coins: the hundredths of `balance` first, then whole coins (the change goes back to
// `balance`). Returns the purchase record, or null when the wallet cannot pay and nothing was taken.
export function spend(ctx, user, coins, description) {
  const w = walletOf(ctx.state, user.id);
  const need = 100 * coins;
  if (w.balance + 100 * w.coins < need) return null;
  const fromBalance = Math.min(w.balance, need);
  const rest = need - fromBalance;
  const coinsTaken = Math.ceil(rest / 100);
  w.balance = w.balance - fromBalance + (coinsTaken * 100 - rest);
  w.coins -= coinsTaken;
  const ref = newRef();
  addHistory(ctx.state, user.id, { type: 'purchase', amount: -need, balance_after: w.balance + 100 * w.coins, description, ref });
  sendWallet(ctx, user.id);
  return { ref, cost: need };
}

// Months and price factors of the shop's pills, and the gift window's durations.
// A server with its services switched off sells nothing, whatever a client sends.
export const servicesOff = (state) => state.settings.services_enabled !== 'true';
export const SERVICES_OFF_TEXT = 'Subscription services are currently disabled.';

export const SHOP_MULTIPLIER = { 1: 1, 3: 2.7, 6: 5, 9: 7.2, 12: 9 };
export const GIFT_DURATIONS = {
  w1: { num: 7, den: 30, text: '1 week', days: 7 },
  w2: { num: 14, den: 30, text: '2 weeks', days: 14 },
  1: { num: 1, den: 1, text: '1 month', days: 30 },
  3: { num: 3, den: 1, text: '3 months', days: 90 },
  6: { num: 6, den: 1, text: '6 months', days: 180 },
  9: { num: 9, den: 1, text: '9 months', days: 270 },
  12: { num: 12, den: 1, text: '1 year', days: 365 },
};

export const giftPrice = (costQv, d) => Math.max(1, Math.ceil((Number(costQv) || 0) * d.num / d.den));
export const shopPrice = (costQv, months) => Math.round((Number(costQv) || 0) * (SHOP_MULTIPLIER[months] ?? 1));

const isActive = (entry) => entry && entry.active !== false;
export const catalogueEntry = (state, list, id) => (state.services[list] || []).find((e) => isActive(e) && String(e.id) === String(id)) || null;

export function subsOf(state, userId) {
  if (!state.subscriptions.has(userId)) {
    state.subscriptions.set(userId, { user: null, room: null, crown: null, roomCrown: null, badges: [], ids: [], highlights: [],
      highlight: null, voiceRecording: null, soundEffects: null, gif: null });
  }
  return state.subscriptions.get(userId);
}

// A record that runs days longer: from its own expiry when it is still running, else from now.
export function extended(record, tier, days, extra = {}) {
  const from = record && record.tier === tier && Date.parse(record.expires_at) > Date.now() ? Date.parse(record.expires_at) : Date.now();
  return { ...(record && record.tier === tier ? record : {}), ...extra, tier, expires_at: new Date(from + days * DAY_MS).toISOString() };
}

// Every "my-*" record of a user, as "get-my-subscription" answers them.
export function sendSubscriptions(socket, state, userId) {
  const s = subsOf(state, userId);
  const pairs = [['my-subscription', s.user], ['my-room-subscription', s.room], ['my-crown-subscription', s.crown],
    ['my-room-crown-subscription', s.roomCrown], ['my-badge-subscriptions', s.badges], ['my-id-subscriptions', s.ids],
    ['my-highlight-subscriptions', s.highlights], ['my-highlight-subscription', s.highlight],
    ['my-voicerec-subscription', s.voiceRecording], ['my-soundfx-subscription', s.soundEffects], ['my-gif-subscription', s.gif]];
  for (const [event, value] of pairs) socket.emit(event, value);
}

// The patrons of the recorded gifts, best first, in hundredths of a coin.
export function rankings(state) {
  const totals = new Map();
  const add = (id, key, coins) => {
    if (!totals.has(id)) totals.set(id, { spent: 0, received: 0 });
    totals.get(id)[key] += coins * 100;
  };
  for (const g of state.giftLog) {
    add(g.from, 'spent', g.cost);
    add(g.to, 'received', g.cost);
  }
  const patrons = [];
  for (const [id, t] of totals) {
    const u = userById(state, id);
    if (!u) continue;
    const total = t.spent + t.received;
    patrons.push({ user_id: u.id, username: u.username, display_name: u.displayName || u.username, avatar: u.avatar ?? null,
      avatar_shape: u.avatarShape || 'circle', total_qv: total, total_spent: t.spent, total_received: t.received,
      rank_points: total, rank_deduction: 0 });
  }
  patrons.sort((a, b) => b.total_qv - a.total_qv || a.user_id - b.user_id);
  return { patrons };
}

// A gift recorded: the rankings and the patron totals of both users follow it.
export function recordGift(state, gift) {
  state.giftLog.push({ at: Date.now(), ...gift });
  const from = userById(state, gift.from);
  const to = userById(state, gift.to);
  if (from) from.patronSpent = (from.patronSpent || 0) + gift.cost * 100;
  if (to) to.patronReceived = (to.patronReceived || 0) + gift.cost * 100;
}
