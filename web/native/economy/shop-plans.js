// The shop's plan panels (voice recording, sound effects, GIF search): one card per plan, mine
// with its expiry, and the Studio button of the voice plans.
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { shortDate, tierColour } from './elements.js';
import { featureList, needButtons, payButton, priceLine } from './shop-cards.js';
import { activeEntries, canPay, clipLength, isRunning } from './shop-model.js';

const DEFAULT_RECORDINGS = 10;

// The voice plan's own two lines come first; features saying the same are left out.
function voiceFeatures(entry) {
  const own = [`Clips up to ${clipLength(entry.voiceRecordSeconds)}`,
    `Keep up to ${Number(entry.voiceRecordMax) > 0 ? Number(entry.voiceRecordMax) : DEFAULT_RECORDINGS} recordings`];
  const rest = (Array.isArray(entry.features) ? entry.features : [])
    .filter((f) => typeof f === 'string' && !f.startsWith('Clips up to') && !f.startsWith('Keep up to'));
  return [...own, ...rest];
}

function planCard(kind, entry, record) {
  const cost = Number(entry.cost_qv) || 0;
  const mineNow = isRunning(record) && String(record.tier) === String(entry.id);
  const card = el('div', 'svc-card svc-plan-card');
  card.dataset.tier = String(entry.id);
  card.style.setProperty('--plan', tierColour(entry.color, kind.colour));
  card.append(el('div', 'svc-plan-name', entry.name || entry.id));
  if (mineNow) card.append(el('div', 'svc-owned', `✓ Your plan${record.expires_at ? ` · Expires ${shortDate(record.expires_at)}` : ''}`));
  const features = kind.tab === 'voice' ? voiceFeatures(entry) : (Array.isArray(entry.features) ? entry.features : []);
  card.append(featureList(features), priceLine(cost));
  const actions = el('div', 'svc-card-actions');
  const action = mineNow ? 'Extend' : isRunning(record) ? 'Switch' : 'Get';
  if (mineNow || canPay(cost)) actions.append(payButton({ tier: entry.id, subType: kind.subType, cost, action, name: entry.name }));
  else actions.append(...needButtons(cost, false));
  card.append(actions);
  return card;
}

export function planPanel(kind) {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text', kind.text));
  const record = clientState.subscriptions[kind.slot];
  const grid = el('div', 'svc-grid');
  for (const entry of activeEntries(kind.list)) grid.append(planCard(kind, entry, record));
  panel.append(grid);
  if (kind.tab === 'voice') panel.append(button('btn btn-primary svc-open-studio', '🎙️ Open Studio'));
  return panel;
}
