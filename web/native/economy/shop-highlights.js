// The shop's highlight panel: the highlights I own with the one showing, switching between them,
// and every highlight style with its sample, to buy or extend.
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { shortDate, tierColour } from './elements.js';
import { payButton } from './shop-cards.js';
import { activeEntries, daysLeftText, isRunning } from './shop-model.js';

const HIGHLIGHT_DEFAULT = '#F5B301';
const SWITCH_BUSY_MS = 5000;
const NOTES = ['🎨 Own several', '🔁 Switch anytime', '⏳ Extend', '🎁 Gifts'];

const myName = () => clientState.me?.displayName || clientState.me?.username || 'You';

// My running highlights, the one showing first, then in catalogue order.
function ownedHighlights() {
  const s = clientState.subscriptions;
  const list = Array.isArray(s.highlights) && s.highlights.length ? s.highlights : (s.highlight ? [s.highlight] : []);
  const running = list.filter((r) => isRunning(r));
  const order = activeEntries('highlight').map((e) => String(e.id));
  const showing = String(clientState.me?.highlightTier ?? s.highlight?.tier ?? '');
  const rank = (r) => (String(r.tier) === showing ? -1 : order.indexOf(String(r.tier)) + (order.includes(String(r.tier)) ? 0 : order.length));
  return { owned: [...running].sort((a, b) => rank(a) - rank(b)), showing };
}

const entryOf = (tier) => activeEntries('highlight').find((e) => String(e.id) === String(tier)) || null;
const nameOf = (tier) => entryOf(tier)?.name || String(tier);
const colourOf = (tier) => tierColour(entryOf(tier)?.color, HIGHLIGHT_DEFAULT);

function sample(text, author, colour) {
  const box = el('div', 'svc-hl-sample premium-highlight');
  box.style.setProperty('--premium-highlight', colour);
  box.append(el('span', 'svc-hl-author', author), el('span', 'svc-hl-text', text));
  return box;
}

function expiryLine(record) {
  const line = el('span', 'svc-hl-expiry', `Expires ${shortDate(record.expires_at) || '—'} · `);
  const left = daysLeftText(record.expires_at);
  const days = el('span', 'svc-hl-days', left);
  const n = Math.floor((Date.parse(record.expires_at) - Date.now()) / 86400000);
  if (!(n > 3)) days.classList.add('is-soon');
  line.append(days);
  return line;
}

function mine(shop, owned, showing) {
  const box = el('div', 'svc-hl-mine');
  if (!owned.length) {
    box.append(el('b', 'svc-hl-none', '✨ You don\'t have a highlight yet.'),
      el('p', 'svc-panel-text', 'Pick one below. Every highlight you buy is kept until it expires, so you can own several and switch between them here anytime.'));
    return box;
  }
  const now = owned.find((r) => String(r.tier) === showing) || owned[0];
  box.append(el('div', 'svc-hl-title', '✨ Your Highlights'), el('div', 'svc-hl-count', `${owned.length} owned · 1 showing`));
  const current = el('div', 'svc-hl-now');
  current.append(el('span', 'svc-hl-now-label', 'Now showing'), el('b', 'svc-hl-now-name', nameOf(now.tier)));
  if (now.expires_at) current.append(expiryLine(now));
  box.append(current, sample('This is how your messages look right now ✨', myName(), colourOf(now.tier)),
    el('div', 'svc-hl-hint', owned.length > 1 ? 'Switch highlight — tap one to show it' : 'Buy another highlight below to switch between them'));
  const row = el('div', 'svc-hl-switches');
  for (const r of owned) {
    const on = String(r.tier) === String(now.tier);
    const until = r.expires_at ? shortDate(r.expires_at) : '';
    const b = button(`svc-hl-switch${on ? ' active' : ''}`, nameOf(r.tier),
      { title: `${on ? 'Showing now' : `Show ${nameOf(r.tier)}`}${until ? ` · expires ${until}` : ''}` });
    b.style.setProperty('--hl', colourOf(r.tier));
    b.disabled = on;
    b.addEventListener('click', () => shop.useHighlight(String(r.tier), b));
    row.append(b);
  }
  box.append(row);
  return box;
}

function styleCard(shop, entry, owned, showing) {
  const cost = Number(entry.cost_qv) || 0;
  const record = owned.find((r) => String(r.tier) === String(entry.id));
  const isShowing = !!record && String(entry.id) === showing;
  const card = el('div', 'svc-card svc-hl-card');
  card.dataset.tier = String(entry.id);
  card.style.setProperty('--hl', tierColour(entry.color, HIGHLIGHT_DEFAULT));
  const head = el('div', 'svc-hl-card-head');
  head.append(el('span', 'svc-hl-card-name', entry.name || entry.id));
  if (record) head.append(el('span', 'svc-hl-flag', isShowing ? 'Showing' : 'Owned'));
  card.append(head);
  if (record) {
    const line = el('div', 'svc-owned', isShowing ? '✓ Showing' : '✓ Owned');
    if (record.expires_at) {
      line.append(document.createTextNode(` · Expires ${shortDate(record.expires_at)} · `));
      line.append(document.createTextNode(daysLeftText(record.expires_at)));
    }
    card.append(line);
  }
  card.append(sample('Your messages shine like this ✨', 'You', tierColour(entry.color, HIGHLIGHT_DEFAULT)));
  const actions = el('div', 'svc-card-actions');
  if (isShowing) {
    const b = button('svc-hl-switch active', '✨ Showing now');
    b.disabled = true;
    actions.append(b);
  } else if (record) {
    const use = button('svc-hl-switch', '✨ Use this highlight');
    use.addEventListener('click', () => shop.useHighlight(String(entry.id), use));
    actions.append(use);
  }
  actions.append(record ? payButton({ tier: entry.id, subType: 'highlight', cost, action: 'Extend', name: entry.name })
    : payButton({ tier: entry.id, subType: 'highlight', cost, action: 'Get', name: entry.name, label: '' }));
  card.append(actions);
  return card;
}

export function highlightPanel(shop) {
  const panel = el('div', 'svc-panel');
  panel.append(el('p', 'svc-panel-text',
    'Wrap every message you send in a premium accent. Own as many as you like and switch whenever you want.'));
  const { owned, showing } = ownedHighlights();
  panel.append(mine(shop, owned, showing));
  const notes = el('div', 'svc-hl-notes');
  for (const n of NOTES) notes.append(el('div', 'svc-hl-note', n));
  panel.append(notes);
  const styles = activeEntries('highlight');
  panel.append(el('div', 'svc-hl-title', '🛍️ All Highlights'), el('div', 'svc-hl-count', `${styles.length} style${styles.length === 1 ? '' : 's'}`));
  const grid = el('div', 'svc-grid');
  for (const entry of styles) grid.append(styleCard(shop, entry, owned, showing));
  panel.append(grid);
  return panel;
}

export { SWITCH_BUSY_MS };
