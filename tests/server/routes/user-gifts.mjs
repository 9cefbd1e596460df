// Gifts bought for someone else: the five user gifts (another seeded user, an active tier, a duration
// of the gift window, the client's price), room colours and crowns for another member's room (sold, as
// the shop is, only while the services are on), and the test door GET /__test/gifts with every recorded
// user gift.
import { findChannel } from '../channel-store.mjs';
import {
  catalogueEntry, ensureEconomy, GIFT_DURATIONS, giftPrice, rankings, recordGift, SERVICES_OFF_TEXT, servicesOff, SHOP_MULTIPLIER,
  shopPrice, spend, walletOf, displayCoins,
} from '../economy-store.mjs';
import { otherUser, sendTo, userById } from '../people-store.mjs';

// kind -> catalogue list
export const USER_GIFTS = { color: 'user', badge: 'badge', crown: 'crown', highlight: 'highlight', namecolor: 'namecolor' };
const ROOM_GIFTS = { color: 'room', crown: 'crown' };

const durationOf = (v) => (Object.hasOwn(GIFT_DURATIONS, String(v)) ? String(v) : null);

export function register(ctx) {
  const { state } = ctx;
  ensureEconomy(state);
  const me = (s) => s.data.user;
  const on = (event, fn) => ctx.onEvent(event, (s, p) => fn(s, p && typeof p === 'object' ? p : {}));
  const shownName = (u) => u.displayName || u.username;

  for (const [kind, list] of Object.entries(USER_GIFTS)) {
    on(`gift-user-${kind}`, (s, p) => {
      const from = me(s);
      const to = otherUser(state, from, p.targetUserId);
      const entry = catalogueEntry(state, list, p.tier);
      const key = durationOf(p.duration);
      if (!to) { s.emit('error-msg', 'That user cannot receive gifts.'); return undefined; }
      if (!entry || !key) { s.emit('error-msg', 'That gift is not available.'); return undefined; }
      const d = GIFT_DURATIONS[key];
      const cost = giftPrice(entry.cost_qv, d);
      if (!spend(ctx, from, cost, `Gift: ${entry.name} for ${shownName(to)}`)) {
        s.emit(`gift-${kind}-insufficient`, { need: cost, have: displayCoins(walletOf(state, from.id)) });
        return undefined;
      }
      recordGift(state, { from: from.id, to: to.id, kind, tier: entry.id, duration: /^\d+$/.test(key) ? Number(key) : key, cost });
      const room = typeof p.channelCode === 'string' ? findChannel(state, p.channelCode) : null;
      sendTo(ctx, to.id, `gift-${kind}-received`, { from: shownName(from), fromDm: !!room?.is_dm, tier: entry.id, duration: d.text,
        color: entry.color ?? null });
      ctx.io.emit('rankings-updated', rankings(state));
      return undefined;
    });
  }

  for (const [kind, list] of Object.entries(ROOM_GIFTS)) {
    on(`gift-room-${kind}`, (s, p) => {
      if (servicesOff(state)) {
        s.emit('error-msg', SERVICES_OFF_TEXT);
        return undefined;
      }
      const from = me(s);
      const room = typeof p.roomCode === 'string' ? findChannel(state, p.roomCode) : null;
      const entry = catalogueEntry(state, list, p.tier);
      if (!room || room.is_dm || String(room.created_by) === String(from.id)) {
        s.emit('error-msg', 'Pick another member\'s room to gift.');
        return undefined;
      }
      if (!entry) { s.emit('error-msg', 'That gift is not available.'); return undefined; }
      const months = Object.hasOwn(SHOP_MULTIPLIER, Number(p.duration)) ? Number(p.duration) : 1;
      const cost = shopPrice(entry.cost_qv, months);
      if (!spend(ctx, from, cost, `Room gift: ${entry.name} for ${room.name}`)) {
        s.emit(`gift-room-${kind}-insufficient`, { tier: entry.id, need: cost });
        return undefined;
      }
      s.emit(`gift-room-${kind}-sent`, { roomCode: room.code, tier: entry.id });
      const owner = userById(state, room.created_by);
      if (owner) sendTo(ctx, owner.id, `gift-room-${kind}-received`, { from: shownName(from), tier: entry.id, channelCode: room.code });
      return undefined;
    });
  }

  ctx.route('GET', '/__test/gifts', () => ({
    body: {
      gifts: state.giftLog.map((g) => ({ from: userById(state, g.from)?.username ?? null, to: userById(state, g.to)?.username ?? null,
        kind: g.kind, tier: g.tier, duration: g.duration, cost: g.cost })),
    },
  }));
}
