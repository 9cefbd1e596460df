// The shop's Settings tab: the wallet line, every active plan at a glance, and which one badge shows
// beside my name.
import { catalogLookup } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { iconNode, shortDate, tierColour } from './elements.js';
import { activeEntries, isRunning, PLAN_KINDS, spendableCoins } from './shop-model.js';

const SAVED_MS = 2000;
const TIER_BADGE_TIERS = ['mythic', 'apex'];

function planCard(title, record, list) {
  const card = el('div', 'svc-plan-state');
  card.append(el('div', 'svc-plan-state-title', title));
  if (isRunning(record)) {
    const entry = catalogLookup(list, record.tier);
    const name = el('div', 'svc-plan-state-name', entry?.name || String(record.tier));
    name.style.color = tierColour(entry?.color ?? record.color, '');
    card.append(el('div', 'svc-plan-state-on', '● Active'), name);
    if (record.expires_at) card.append(el('div', 'svc-plan-state-exp', `Expires ${shortDate(record.expires_at)}`));
  } else {
    card.append(el('div', 'svc-plan-state-off', '○ None'), el('div', 'svc-plan-state-exp', 'No active plan'));
  }
  return card;
}

// The badges I may show: my running badges, and my tier's own badge for the top tiers.
function displayableBadges() {
  const s = clientState.subscriptions;
  const out = (Array.isArray(s.badges) ? s.badges : []).filter((r) => isRunning(r))
    .map((r) => ({ tier: String(r.tier), icon: catalogLookup('badge', r.tier)?.badge, name: catalogLookup('badge', r.tier)?.name }));
  if (isRunning(s.user) && TIER_BADGE_TIERS.includes(String(s.user.tier))) {
    const entry = catalogLookup('user', s.user.tier);
    out.push({ tier: String(s.user.tier), icon: entry?.badge, name: entry?.name });
  }
  return out;
}

function badgeDisplay(shop) {
  const box = el('div', 'svc-badge-display');
  const badges = displayableBadges();
  const shown = Array.isArray(clientState.me?.badgeDisplay) ? clientState.me.badgeDisplay.map(String) : [];
  let selected = badges.find((b) => shown.includes(b.tier))?.tier ?? badges[0]?.tier ?? null;
  const count = el('span', 'svc-badge-count');
  const heading = el('div', 'svc-settings-heading', 'Badge Display ');
  heading.append(count);
  box.append(heading, el('p', 'svc-panel-text', 'Choose 1 badge to display next to your name in chat and voice.'));
  if (!badges.length) {
    count.textContent = '(0 / 1 showing)';
    box.append(el('p', 'svc-empty', 'You don\'t own any badges yet — visit the 🏅 Badge tab to collect some.'));
    return box;
  }
  const picker = el('div', 'svc-badge-picker');
  const draw = () => {
    count.textContent = `(${selected ? 1 : 0} / 1 showing)`;
    for (const b of picker.children) b.classList.toggle('selected', b.dataset.tier === selected);
  };
  for (const badge of badges) {
    const b = button('svc-badge-choice', '', { title: badge.name || badge.tier });
    b.dataset.tier = badge.tier;
    b.append(iconNode(badge.icon, '🏅', 'svc-badge-icon'), el('span', 'svc-badge-name', badge.name || badge.tier));
    b.addEventListener('click', () => { selected = selected === badge.tier ? null : badge.tier; draw(); });
    picker.append(b);
  }
  const save = button('btn btn-primary svc-badge-save', 'Save Display');
  const status = el('span', 'svc-badge-status');
  save.addEventListener('click', () => {
    if (!shop.emit('set-badge-display', { badges: selected ? [selected] : [] })) return;
    status.textContent = '✅ Saved!';
    setTimeout(() => { status.textContent = ''; }, SAVED_MS);
  });
  box.append(picker, save, status);
  draw();
  return box;
}

export function settingsPanel(shop) {
  const s = clientState.subscriptions;
  const panel = el('div', 'svc-panel');
  const wallet = el('div', 'svc-settings-wallet');
  wallet.append(el('span', 'svc-my-wallet-bal', `${spendableCoins().toLocaleString()} QV`), el('span', 'svc-settings-wallet-label', 'QV Coins'),
    button('svc-wallet-cashin-btn', 'Top Up'));
  panel.append(wallet, el('div', 'svc-settings-heading', 'Active Plans'));
  const plans = el('div', 'svc-plan-states');
  plans.append(planCard('User', s.user, 'user'), planCard('Crown', s.crown, 'crown'));
  if (shop.rights) plans.append(planCard('Room', s.room, 'room'));
  plans.append(planCard('Message Highlight', s.highlight, 'highlight'));
  for (const kind of PLAN_KINDS) plans.append(planCard(kind.name, s[kind.slot], kind.list));
  const nc = shop.bridge?.call('_ncActive');
  if (activeEntries('namecolor').length) plans.append(planCard('Custom Name Color', nc ? { ...nc } : null, 'namecolor'));
  panel.append(plans, badgeDisplay(shop));
  return panel;
}
