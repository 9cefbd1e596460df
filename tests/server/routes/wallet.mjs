// The wallet and the shop: the balance and its history, buying subscriptions with the pills' prices
// (room kinds need rights), every "my-*" record, the badge and highlight shown, and the test door
// /__test/wallet that sets a wallet silently (or with a push).
import { findChannel, mayManageRoom } from '../channel-store.mjs';
import {
  catalogueEntry, ensureEconomy, extended, SERVICES_OFF_TEXT, servicesOff, SHOP_MULTIPLIER, sendSubscriptions, sendWallet, shopPrice,
  spend, subsOf, walletOf,
} from '../economy-store.mjs';
import { sendTo } from '../people-store.mjs';

// subType -> catalogue list and the record it fills.
const KINDS = {
  user: { list: 'user', slot: 'user', event: 'my-subscription' },
  room: { list: 'room', slot: 'room', event: 'my-room-subscription', room: true },
  crown: { list: 'crown', slot: 'crown', event: 'my-crown-subscription' },
  room_crown: { list: 'crown', slot: 'roomCrown', event: 'my-room-crown-subscription', room: true },
  badge: { list: 'badge', slot: 'badges', event: 'my-badge-subscriptions', many: true },
  id: { list: 'id', slot: 'ids', event: 'my-id-subscriptions', many: true, once: true },
  highlight: { list: 'highlight', slot: 'highlights', event: 'my-highlight-subscriptions', many: true },
  voicerec: { list: 'voicerec', slot: 'voiceRecording', event: 'my-voicerec-subscription' },
  soundfx: { list: 'soundfx', slot: 'soundEffects', event: 'my-soundfx-subscription' },
  gif: { list: 'gif', slot: 'gif', event: 'my-gif-subscription' },
  namecolor: { list: 'namecolor', nameColour: true },
};

// A name-colour plan bought: the tier's palette and rules, the colour kept when the tier stays.
function grantNameColour(state, userId, entry, months) {
  const before = state.nameColours.get(userId) || null;
  const record = extended(before, String(entry.id), 30 * months, {
    palette: Array.isArray(entry.palette) ? entry.palette : [], freePick: entry.freePick !== false, perkTier: entry.perkTier ?? null,
  });
  if (before?.tier !== record.tier) Object.assign(record, { color: null, recent: before?.recent || [], animate: false });
  state.nameColours.set(userId, record);
  return record;
}

export const PURCHASE_KINDS = Object.keys(KINDS);

const months = (v) => (Object.hasOwn(SHOP_MULTIPLIER, Number(v)) ? Number(v) : 1);

export function register(ctx) {
  const { state } = ctx;
  ensureEconomy(state);
  const me = (s) => s.data.user;
  const on = (event, fn) => ctx.onEvent(event, (s, p) => fn(s, p && typeof p === 'object' ? p : {}));

  on('get-wallet-balance', (s) => { s.emit('wallet-balance', { ...walletOf(state, me(s).id) }); });
  on('get-wallet-history', (s) => { s.emit('wallet-history', state.walletHistory.get(me(s).id) || []); });
  on('get-my-subscription', (s) => { sendSubscriptions(s, state, me(s).id); });

  on('wallet-buy-subscription', (s, p) => {
    const u = me(s);
    if (servicesOff(state)) {
      s.emit('error-msg', SERVICES_OFF_TEXT);
      return undefined;
    }
    const kind = KINDS[p.subType];
    const entry = kind && catalogueEntry(state, kind.list, p.tier);
    if (!entry) { s.emit('error-msg', 'That item is not available.'); return undefined; }
    const room = kind.room ? findChannel(state, p.roomCode) : null;
    if (kind.room && (!room || room.is_dm || !mayManageRoom(u, room))) {
      s.emit('error-msg', 'You can only buy this for a room you own.');
      return undefined;
    }
    const m = kind.once ? 1 : months(p.months);
    const cost = kind.once ? Math.round(Number(entry.cost_qv) || 0) : shopPrice(entry.cost_qv, m);
    const paid = spend(ctx, u, cost, `${entry.name} (${p.subType})`);
    if (!paid) { s.emit('wallet-insufficient', { costQV: cost }); return undefined; }
    if (kind.nameColour) {
      const record = grantNameColour(state, u.id, entry, m);
      const w = walletOf(state, u.id);
      sendTo(ctx, u.id, 'wallet-purchase-success', { balance: w.balance, coins: w.coins, tier: entry.id, subType: p.subType, months: m,
        cost: paid.cost, expiresAt: record.expires_at, ref: paid.ref });
      sendTo(ctx, u.id, 'my-namecolor', record);
      return undefined;
    }
    const subs = subsOf(state, u.id);
    const extra = { ...(room ? { roomCode: room.code } : {}), ...(entry.color ? { color: entry.color } : {}) };
    let record;
    if (kind.once) {
      record = { tier: entry.id, purchased_at: new Date().toISOString() };
      subs[kind.slot] = [...subs[kind.slot].filter((r) => r.tier !== entry.id), record];
    } else if (kind.many) {
      record = extended(subs[kind.slot].find((r) => r.tier === entry.id), entry.id, 30 * m, extra);
      subs[kind.slot] = [...subs[kind.slot].filter((r) => r.tier !== entry.id), record];
    } else {
      record = extended(subs[kind.slot], entry.id, 30 * m, extra);
      subs[kind.slot] = record;
    }
    if (p.subType === 'highlight' && !subs.highlight) subs.highlight = record;
    const w = walletOf(state, u.id);
    sendTo(ctx, u.id, 'wallet-purchase-success', { balance: w.balance, coins: w.coins, tier: entry.id, subType: p.subType, months: m,
      cost: paid.cost, expiresAt: record.expires_at ?? null, ref: paid.ref });
    sendTo(ctx, u.id, kind.event, subs[kind.slot]);
    if (p.subType === 'highlight') sendTo(ctx, u.id, 'my-highlight-subscription', subs.highlight);
    if (p.subType === 'user') ctx.io.emit('user-sub-updated', { userId: u.id, subTier: entry.id, subColor: entry.color ?? null });
    return undefined;
  });

  on('set-highlight-display', (s, p) => {
    const subs = subsOf(state, me(s).id);
    const owned = subs.highlights.find((r) => r.tier === p.tier && Date.parse(r.expires_at) > Date.now());
    if (!owned) { s.emit('error-msg', 'You do not own that highlight.'); return undefined; }
    subs.highlight = owned;
    sendTo(ctx, me(s).id, 'my-highlight-subscription', owned);
    ctx.io.emit('user-highlight-updated', { userId: me(s).id, tier: owned.tier });
    return undefined;
  });
  // The badges held reach a window at connection, as the settings window needs them from the start.
  ctx.onConnection((socket) => {
    const u = socket.data.user || state.userByToken(socket.handshake.auth?.token);
    const held = u ? subsOf(state, u.id).badges : [];
    if (held.length) socket.emit('my-badge-subscriptions', held);
  });
  on('set-badge-display', (s, p) => {
    const owned = new Set(subsOf(state, me(s).id).badges.filter((r) => !r.expires_at || Date.parse(r.expires_at) > Date.now())
      .map((r) => String(r.tier)));
    const wanted = Array.isArray(p.badges) ? p.badges.map(String) : null;
    if (!wanted || wanted.some((t) => !owned.has(t))) return { success: false, error: 'You do not hold that badge.' };
    const badges = wanted.slice(0, 1);
    state.badgeDisplay.set(me(s).id, badges);
    sendTo(ctx, me(s).id, 'badge-display-updated', { badges });
    return { success: true };
  });

  // Tests read and set wallets here; a set is silent unless `push` asks for "wallet-balance".
  const byName = (name) => (typeof name === 'string' ? state.users.get(name) || null : null);
  ctx.route('GET', '/__test/wallet', ({ url }) => {
    const u = byName(url.searchParams.get('username'));
    if (!u) return { status: 404, body: { error: 'no such user' } };
    const w = walletOf(state, u.id);
    return { body: { balance: w.balance, coins: w.coins } };
  });
  ctx.route('POST', '/__test/wallet', ({ json }) => {
    const u = byName(json?.username);
    if (!u) return { status: 404, body: { error: 'no such user' } };
    const w = walletOf(state, u.id);
    for (const k of ['balance', 'coins']) if (Number.isInteger(json[k]) && json[k] >= 0) w[k] = json[k];
    if (json.push) sendWallet(ctx, u.id);
    return { body: { balance: w.balance, coins: w.coins } };
  });
  ctx.commands.setWallet = (username, wallet) => {
    const u = byName(username);
    if (u) Object.assign(walletOf(state, u.id), wallet);
  };
}
