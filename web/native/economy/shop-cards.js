// Pieces of the services shop's cards: pay buttons that follow the duration bar, the "Need …"
// button with its (hidden) top-up, prices, feature lists and tier card heads.
import { button, el } from '../ui/elements.js';
import { hex6Colour } from '../util/colour.js';
import { iconNode, tierColour } from './elements.js';
import { canPay, periodText, priceFor, spendableCoins } from './shop-model.js';

// A pay button carries what it buys; its label, months and state follow the duration bar.
// fixed: an ID, whose price no duration changes.
// label: the text before the price, when it is not "{action} · ".
export function payButton({ tier, subType, cost, action, name, fixed = false, cls = '', label }) {
  const b = button(`svc-pay-btn${cls ? ` ${cls}` : ''}`);
  Object.assign(b.dataset, { tier: String(tier), subtype: subType, cost: String(Number(cost) || 0), action, name: String(name ?? tier),
    months: '1' });
  if (fixed) b.dataset.fixed = '1';
  if (label !== undefined) b.dataset.label = label;
  b.textContent = `${label ?? `${action} · `}${Number(cost) || 0} QV`;
  return b;
}

export function stateButton(text, title = '') {
  const b = button('svc-pay-btn svc-state-btn', text, { title });
  b.disabled = true;
  return b;
}

export function needButtons(cost, withBalance = true) {
  const need = stateButton(withBalance ? `Need ${cost} QV — Balance: ${spendableCoins()} QV` : `Need ${cost} QV`);
  need.classList.add('is-need');
  const topUp = button('svc-my-topup-btn', '🪙 Top Up');
  return [need, topUp];
}

// The card's price line; its period follows the duration bar unless fixed.
export function priceLine(cost, { fixed = false } = {}) {
  const line = el('div', 'svc-price', fixed ? `${Number(cost) || 0} QV` : `${Number(cost) || 0} QV/mo`);
  line.dataset.cost = String(Number(cost) || 0);
  if (fixed) line.dataset.fixed = '1';
  return line;
}

export function featureList(items) {
  const list = el('ul', 'svc-features');
  for (const f of items) if (typeof f === 'string' && f) list.append(el('li', '', f));
  return list;
}

export function tierHead(entry, fallbackColour, capacity) {
  const colour = tierColour(entry.color, fallbackColour);
  const head = el('div', 'svc-tier-head');
  head.style.borderColor = colour;
  head.style.borderWidth = '2px';
  if (hex6Colour(colour)) head.style.background = `${colour}22`;
  head.append(iconNode(entry.badge, '', 'svc-tier-badge'), el('span', 'svc-tier-name', entry.name || entry.id),
    el('span', 'svc-tier-capacity', capacity));
  head.querySelector('.svc-tier-name').style.color = colour;
  return head;
}

// Prices and pay buttons of a panel at the chosen months.
export function applyDuration(root, months) {
  for (const line of root.querySelectorAll('.svc-price[data-cost]')) {
    if (line.dataset.fixed) continue;
    line.textContent = `${priceFor(line.dataset.cost, months)}${periodText(months)}`;
  }
  for (const b of root.querySelectorAll('.svc-pay-btn[data-cost]')) {
    const fixed = !!b.dataset.fixed;
    const price = fixed ? Number(b.dataset.cost) : priceFor(b.dataset.cost, months);
    b.dataset.months = fixed ? '1' : String(months);
    b.dataset.price = String(price);
    const label = b.dataset.label ?? `${b.dataset.action} · `;
    b.textContent = `${label}${price} QV`;
    const ok = canPay(price);
    b.disabled = !ok;
    b.classList.toggle('is-short', !ok);
    b.title = ok ? '' : `Need ${price} QV (Balance: ${spendableCoins()} QV)`;
  }
}

// Sub-tabs over one body: draw(sub) returns what the body shows; the first shown is `first`.
export function subTabs(shop, defs, first, draw) {
  const tabs = el('div', 'svc-sub-tabs');
  const body = el('div', 'svc-sub-body');
  const show = (sub) => {
    for (const b of tabs.children) b.classList.toggle('active', b.dataset.sub === sub);
    body.replaceChildren(draw(sub));
    shop.panelChanged?.();
  };
  for (const [sub, label] of defs) {
    const b = button('svc-sub-tab', label);
    b.dataset.sub = sub;
    b.addEventListener('click', () => show(sub));
    tabs.append(b);
  }
  show(first);
  return [tabs, body];
}
