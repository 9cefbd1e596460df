// The shop's item panels: badges grouped by price (owned, displaying, extend or collect) and the
// special IDs, each bought once at its own price.
import { ID_CONTACT } from '../config.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { iconNode, shortDate } from './elements.js';
import { featureList, needButtons, payButton, priceLine } from './shop-cards.js';
import { activeEntries, canPay, isRunning } from './shop-model.js';

// Entries grouped by cost, cheapest group first, each group in catalogue order.
function byCost(entries) {
  const groups = new Map();
  for (const e of entries) {
    const cost = Number(e.cost_qv) || 0;
    if (!groups.has(cost)) groups.set(cost, []);
    groups.get(cost).push(e);
  }
  return [...groups.entries()].sort((a, b) => a[0] - b[0]);
}

const ownedBadge = (tier) => (Array.isArray(clientState.subscriptions.badges) ? clientState.subscriptions.badges : [])
  .find((r) => r && String(r.tier) === String(tier) && isRunning(r)) || null;
const displayed = (tier) => Array.isArray(clientState.me?.badgeDisplay) && clientState.me.badgeDisplay.map(String).includes(String(tier));

function itemCard(entry, fallbackIcon) {
  const card = el('div', 'svc-card svc-item-card');
  card.dataset.tier = String(entry.id);
  const head = el('div', 'svc-item-head');
  head.append(iconNode(entry.badge, fallbackIcon, 'svc-item-icon'), el('span', 'svc-item-name', entry.name || entry.id));
  card.append(head);
  if (entry.description) card.append(el('div', 'svc-card-desc', entry.description));
  return card;
}

function groupsOf(entries, build) {
  const box = el('div', 'svc-groups');
  for (const [cost, list] of byCost(entries)) {
    const group = el('div', 'svc-group');
    group.append(el('div', 'svc-group-label', `${cost} QV`));
    const grid = el('div', 'svc-grid');
    for (const entry of list) grid.append(build(entry));
    group.append(grid);
    box.append(group);
  }
  return box;
}

function badgeCard(entry) {
  const cost = Number(entry.cost_qv) || 0;
  const card = itemCard(entry, '🏅');
  const owned = ownedBadge(entry.id);
  if (owned) {
    const until = owned.expires_at ? shortDate(owned.expires_at) : '';
    card.append(el('div', 'svc-owned', `${displayed(entry.id) ? '✦ Displaying' : '✓ Owned'}${until ? ` · Expires ${until}` : ''}`));
  }
  card.append(priceLine(cost));
  const actions = el('div', 'svc-card-actions');
  if (owned) actions.append(payButton({ tier: entry.id, subType: 'badge', cost, action: 'Extend', name: entry.name }));
  else if (canPay(cost)) actions.append(payButton({ tier: entry.id, subType: 'badge', cost, action: 'Collect', name: entry.name }));
  else actions.append(...needButtons(cost, false));
  card.append(actions);
  return card;
}

export function badgePanel() {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text',
    'Collect custom badges to display next to your name. Manage which ones to show in ⚙️ Settings.'));
  panel.append(groupsOf(activeEntries('badge'), badgeCard));
  return panel;
}

function idCard(entry) {
  const cost = Number(entry.cost_qv) || 0;
  const card = itemCard(entry, '🪪');
  if (Array.isArray(entry.features) && entry.features.length) card.append(featureList(entry.features));
  card.append(priceLine(cost, { fixed: true }));
  const actions = el('div', 'svc-card-actions');
  if (canPay(cost)) actions.append(payButton({ tier: entry.id, subType: 'id', cost, action: 'Buy', name: entry.name, fixed: true }));
  else actions.append(...needButtons(cost, false));
  card.append(actions);
  return card;
}

export function idPanel() {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text', 'Purchase a special ID — each type comes with its own price and perks.'),
    el('p', 'svc-panel-note', `Ask ${ID_CONTACT} which IDs are still available before you buy.`));
  const ids = activeEntries('id');
  panel.append(ids.length ? groupsOf(ids, idCard) : el('div', 'svc-empty', 'No ID types available yet — check back soon.'));
  return panel;
}
