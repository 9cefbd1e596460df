// The shop's Gift Room tab: a room colour or crown bought for another member's room, confirmed,
// sent and awaited for 9 s; the first answer for this room and tier ends the wait.
import { catalogLookup, crownName } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { capitalise } from '../util/capitalise.js';
import { firstAnswer } from './shop-buy.js';
import { payButton, subTabs } from './shop-cards.js';
import { activeEntries } from './shop-model.js';

const GIFT_ROOM_WAIT_MS = 9000;
const KINDS = {
  color: { list: 'room', word: 'color', emit: 'gift-room-color' },
  crown: { list: 'crown', word: 'crown', emit: 'gift-room-crown' },
};

// Rooms a gift can go to: not conversations, and made by someone else.
function giftableRooms(me = clientState.me) {
  return clientState.channels.filter((c) => c && typeof c === 'object' && !c.is_dm && c.code &&
    String(c.created_by ?? '') !== String(me?.id ?? ''));
}

function roomGiftHint(room) {
  if (!room) return '';
  const colour = catalogLookup('room', room.owner_sub_tier)?.name || room.owner_sub_tier || 'None';
  const crown = room.owner_crown_tier ? crownName(room.owner_crown_tier) : 'None';
  return `Current color: ${colour} · Current crown: ${crown}`;
}

// Waits for the server's word on one room gift; resolves with the status text.
export function awaitRoomGift(kindName, target, tier, price) {
  const kind = KINDS[kindName];
  const forTier = (p) => String(p?.tier) === String(tier);
  return firstAnswer([
    [`${kind.emit}-sent`, (p) => (p?.roomCode === target.code && forTier(p)
      ? `✓ ${capitalise(tier)} ${kind.word} gifted to ${target.name || target.code}!` : undefined)],
    [`${kind.emit}-insufficient`, (p) => (forTier(p) ? `✕ Not enough QV — you need ${Number(p?.need) || price} QV` : undefined)],
    ['error-msg', (p) => `✕ ${typeof p === 'string' && p ? p : 'Gift failed. Please try again.'}`],
  ], GIFT_ROOM_WAIT_MS, '✕ Gift timed out — please try again.');
}

export function giftRoomPanel(shop) {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text',
    'Gift a color or crown subscription to another room — it applies for all of that room\'s members.'));
  const rooms = giftableRooms();
  const select = el('select', 'svc-gift-room-select');
  const option = (label, value) => {
    const o = el('option', '', label);
    o.value = value;
    return o;
  };
  select.append(option('Choose a room…', ''));
  for (const r of rooms) select.append(option(r.name || r.code, r.code));
  const hint = el('div', 'svc-gift-room-hint', rooms.length ? 'Select a room to see its current color & crown.'
    : 'No other rooms available to gift to yet.');
  const status = el('div', 'svc-gift-room-status');
  select.addEventListener('change', () => {
    const room = rooms.find((r) => r.code === select.value);
    hint.textContent = room ? roomGiftHint(room) : 'Select a room to see its current color & crown.';
  });
  const [tabs, body] = subTabs(shop, [['color', '🎨 Color'], ['crown', '👑 Crown']], 'color', (which) => {
    const grid = el('div', 'svc-grid');
    for (const entry of activeEntries(KINDS[which].list)) {
      const card = el('div', 'svc-card svc-gift-room-card');
      card.dataset.tier = String(entry.id);
      card.append(el('div', 'svc-item-name', entry.name || entry.id));
      const pay = payButton({ tier: entry.id, subType: `gift-${which}`, cost: entry.cost_qv, action: 'Gift', name: entry.name,
        label: '🎁 ', cls: 'svc-gift-room-btn' });
      pay.addEventListener('click', (e) => {
        e.stopPropagation();
        const target = rooms.find((r) => r.code === select.value);
        if (target) shop.giftRoom(which, entry, target, pay, status);
      });
      card.append(pay);
      grid.append(card);
    }
    return grid;
  });
  panel.append(select, hint, tabs, body, status);
  return panel;
}

export const ROOM_GIFT_KINDS = KINDS;
