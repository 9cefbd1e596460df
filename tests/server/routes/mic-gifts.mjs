// Gifts to a room's speaker on the test server: "mic-gift-send" from the Mic Gifts manager's catalogue,
// checked against the room the sender views, the mic (or the camera) the target holds and the wallet,
// then paid, shown to the room as "mic-gift-fx" and a gift line, and written to the room's log.
import { findChannel } from '../channel-store.mjs';
import { displayCoins, spend, walletOf } from '../economy-store.mjs';
import { storeMessage } from '../message-store.mjs';
import { logRoom } from '../room-admin-store.mjs';
import { socketsOf, userById } from '../people-store.mjs';
import { roomKey } from './rooms.mjs';
import { voiceRoom } from './voice.mjs';

const FX_FIELDS = ['giftId', 'name', 'emoji', 'iconUrl', 'fxAnimate', 'fxConfetti', 'fxSize', 'fxDuration'];

export function register(ctx) {
  const { state } = ctx;
  const shownName = (u) => u.displayName || u.username;
  const viewing = (user, code) => socketsOf(ctx, user.id).some((s) => state.openRooms?.get(s.id)?.has(code));
  // The live catalogue is the manager's list less the gifts it switched off.
  const giftOf = (id) => (state.adminGifts || []).find((g) => g.enabled !== false && String(g.id) === String(id)) || null;

  // Why the target cannot take a gift from this source now, or null.
  function targetRefusal(code, targetId, source) {
    if (source === 'camera') return (ctx.commands.camerasOn?.(code) || []).includes(targetId) ? null : 'not_on_camera';
    const vr = voiceRoom(state, code);
    if (vr.micOwnerId === null) return 'no_mic_owner';
    const guest = vr.coMic.ownerId === vr.micOwnerId && vr.coMic.userIds.includes(targetId);
    return targetId === vr.micOwnerId || guest ? null : 'target_changed';
  }

  ctx.onEvent('mic-gift-send', (s, p) => {
    const user = s.data.user;
    const code = typeof p?.code === 'string' ? p.code : '';
    const room = findChannel(state, code);
    if (!room || room.is_dm || !viewing(user, code)) return { ok: false, reason: 'not_viewing' };
    const target = Number.isSafeInteger(p?.targetUserId) ? userById(state, p.targetUserId) : null;
    const gift = giftOf(p?.giftId);
    if (!target) return { ok: false, reason: 'error', message: 'That user is not here.' };
    if (!gift) return { ok: false, reason: 'error', message: 'That gift is not available.' };
    const source = p?.source === 'camera' ? 'camera' : 'mic';
    const refusal = targetRefusal(code, target.id, source);
    if (refusal) return { ok: false, reason: refusal };
    const cost = Number(gift.cost);
    if (!spend(ctx, user, cost, `Mic gift: ${gift.name} to ${shownName(target)}`)) {
      return { ok: false, reason: 'insufficient', need: cost, have: displayCoins(walletOf(state, user.id)) };
    }

    const fx = Object.fromEntries(FX_FIELDS.map((k) => [k, k === 'giftId' ? gift.id : gift[k]]));
    ctx.io.to(roomKey(code)).emit('mic-gift-fx', { channelCode: code, ...fx, source, fromUserId: user.id, fromName: shownName(user),
      targetUserId: target.id, targetName: shownName(target) });
    const message = storeMessage(state, user, code, `🎁 ${shownName(user)} sent ${gift.name} to ${shownName(target)}!`, undefined,
      { system: true, gift_event: true, mic_gift: fx });
    ctx.io.to(roomKey(code)).emit('new-message', { channelCode: code, message });
    logRoom(state, room, user, 'mic_gift_send', { target, category: 'gifts',
      metadata: { giftEmoji: gift.emoji || '', giftName: gift.name, costQV: cost, source } });
    return { ok: true, name: gift.name, cost };
  });
}
