// The shop's tier panels: user tiers (with the name-colour cards and panel of the Color Studio),
// room tiers for the services room, and personal and room crowns with their priority.
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { iconText, shortDate } from './elements.js';
import { featureList, needButtons, payButton, priceLine, stateButton, subTabs, tierHead } from './shop-cards.js';
import { activeEntries, canPay, isRunning } from './shop-model.js';

const UNLIMITED = 999999;
const subs = () => clientState.subscriptions;
const expiresText = (record) => (record?.expires_at && shortDate(record.expires_at) ? `Expires ${shortDate(record.expires_at)}` : '');

function roomLimitText(limit) {
  const n = limit === undefined || limit === null || limit === '' ? 1 : Number(limit) || 1;
  if (n >= UNLIMITED) return '🏠 Join or own unlimited rooms';
  return `🏠 Join or own up to ${n} room${n === 1 ? '' : 's'} at once`;
}

const ladderOf = (shop, id) => shop.bridge?.call('_ncLadder', 'user', id) || { state: 'open', label: '' };

// The button of a user or room tier card.
function tierAction(shop, kind, entry) {
  const cost = Number(entry.cost_qv) || 0;
  const record = kind === 'user' ? subs().user : subs().room;
  const forThisRoom = kind !== 'room' || !record?.roomCode || record.roomCode === shop.room;
  const running = isRunning(record) && forThisRoom;
  if (running && String(record.tier) === String(entry.id)) {
    const expiry = expiresText(record);
    return [stateButton(`${iconText(entry.badge)} Active${expiry ? ` — ${expiry}` : ''}`.trim())];
  }
  const ladder = kind === 'user' ? ladderOf(shop, entry.id) : { state: 'open' };
  if (ladder.state === 'locked') return [stateButton(`🔒 ${ladder.label}`, 'Only a higher tier can replace your current one')];
  if (running && ladder.state !== 'upgrade') return [stateButton('Already subscribed')];
  if (canPay(cost)) {
    return [payButton({ tier: entry.id, subType: kind, cost, action: ladder.state === 'upgrade' ? 'Upgrade' : 'Get', name: entry.name })];
  }
  return needButtons(cost);
}

function tierCard(shop, kind, entry) {
  const card = el('div', 'svc-card svc-tier-card');
  card.dataset.tier = String(entry.id);
  let capacity;
  if (kind === 'room') {
    capacity = `👥 ${Number(entry.maxUsers) >= UNLIMITED || !entry.maxUsers ? 'Unlimited' : Number(entry.maxUsers)}`;
  } else {
    const limit = entry.roomOwnerLimit === undefined || entry.roomOwnerLimit === null ? 1 : Number(entry.roomOwnerLimit) || 1;
    capacity = `🏠 ${limit >= UNLIMITED ? 'Unlimited' : limit}`;
  }
  card.append(tierHead(entry, kind === 'room' ? '#22C55E' : '#8B5CF6', capacity));
  const features = [...(kind === 'user' ? [roomLimitText(entry.roomOwnerLimit)] : []),
    ...(Array.isArray(entry.features) ? entry.features : [])];
  card.append(featureList(features), priceLine(entry.cost_qv));
  const actions = el('div', 'svc-card-actions');
  actions.append(...tierAction(shop, kind, entry));
  card.append(actions);
  return card;
}

export function userPanel(shop) {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text', 'Stand out with a colored nickname and exclusive in-room features.'));
  const options = { catalog: clientState.serviceCatalog, balance: clientState.wallet.balance + 100 * clientState.wallet.coins,
    enabled: shop.enabled };
  const ncPanel = shop.bridge?.call('_ncServicesPanelHtml', options);
  if (ncPanel) panel.insertAdjacentHTML('beforeend', ncPanel);
  const grid = el('div', 'svc-grid');
  for (const entry of activeEntries('user')) grid.append(tierCard(shop, 'user', entry));
  const ncCards = shop.bridge?.call('_ncTierCardsHtml', options);
  if (ncCards) grid.insertAdjacentHTML('beforeend', ncCards);
  panel.append(grid);
  return panel;
}

export function roomPanel(shop) {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text', 'Give your room a distinctive color glow, expanded capacity, and more. Applies to this room.'));
  const grid = el('div', 'svc-grid');
  for (const entry of activeEntries('room')) grid.append(tierCard(shop, 'room', entry));
  panel.append(grid);
  return panel;
}

function crownAction(shop, roomKind, entry) {
  const cost = Number(entry.cost_qv) || 0;
  const record = roomKind ? subs().roomCrown : subs().crown;
  if (isRunning(record) && String(record.tier) === String(entry.id)) {
    const expiry = expiresText(record);
    return [stateButton(`👑 Active${expiry ? ` — ${expiry}` : ''}`)];
  }
  if (isRunning(record)) return [stateButton('Already subscribed')];
  if (roomKind && !shop.rights) return [stateButton('Own a room to apply')];
  if (canPay(cost)) return [payButton({ tier: entry.id, subType: roomKind ? 'room_crown' : 'crown', cost, action: 'Get', name: entry.name })];
  return needButtons(cost, false);
}

function crownCards(shop, roomKind) {
  const grid = el('div', 'svc-grid');
  const crowns = activeEntries('crown');
  crowns.forEach((entry, i) => {
    const card = el('div', 'svc-card svc-crown-card');
    card.dataset.tier = String(entry.id);
    card.append(tierHead(entry, '#FFD700', `#${crowns.length - i} Priority`));
    if (!roomKind) card.append(el('div', 'svc-card-note', 'Personal crown display'));
    if (entry.description) card.append(el('div', 'svc-card-desc', entry.description));
    card.append(priceLine(entry.cost_qv));
    const actions = el('div', 'svc-card-actions');
    actions.append(...crownAction(shop, roomKind, entry));
    card.append(actions);
    grid.append(card);
  });
  return grid;
}

export function crownPanel(shop) {
  const panel = el('div', 'svc-panel');
  panel.append(...subTabs(shop, [['room', '🏠 Room'], ['user', '👤 User']], 'user', (which) => {
    const part = el('div', 'svc-sub-panel');
    if (which === 'room') {
      part.append(el('p', 'svc-panel-text',
        'Crowns appear alongside room names and rank rooms in the browser — highest tier listed first.'));
      if (!shop.rights) part.append(el('p', 'svc-panel-note', 'Create a room and open Services from within it to apply a crown to your room.'));
    } else {
      part.append(el('p', 'svc-panel-text', 'Add a personal crown that displays next to your name in chat and voice.'));
    }
    part.append(crownCards(shop, which === 'room'));
    return part;
  }));
  return panel;
}
