// The subscriptions panel ("subscriptions-modal"): member, room and crown subscriptions with
// revocation, the biggest wallets and the GCash payments awaiting approval.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { catalogLookup } from '../net/catalogues.js';
import { dialog } from '../ui/dialog.js';
import { el } from '../ui/elements.js';
import { byId, hide, show } from '../util/dom.js';
import { capitalise } from '../util/capitalise.js';
import { hexColour } from '../util/colour.js';
import { popoutKind } from '../host/window-kind.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { onServerEvent } from '../net/events/features.js';
import { expiryState, expiryText, groupSubs, isPending, paymentTime, searchSubs, summary, tierChip, walletRows } from './subs-rules.js';

const REFRESH_AFTER_REVOKE_MS = 400;
const TABS = ['user', 'room', 'crown', 'wallet', 'gcash'];
const subs = { groups: groupSubs([]), payments: [], wallets: [], tab: 'user' };
const modal = () => byId('subscriptions-modal');
const inPopout = () => popoutKind() === 'subscriptions';
const emit = (e, p) => clientState.socket?.emit(e, p);
const lookupFor = (type) => (tier) => catalogLookup(type, tier);

function chooseTab(tab) {
  subs.tab = tab;
  for (const t of TABS) {
    (t === tab ? show : hide)(byId(`subs-panel-${t}`));
    byId(`subs-badge-${t}`)?.classList.toggle('active', t === tab);
  }
  if (tab === 'gcash') emit('admin-get-gcash-payments');
  if (tab === 'wallet') emit('admin-get-wallet-richlist');
}

function heroCards() {
  const hero = byId('subs-admin-hero');
  if (!hero) return null;
  let cards = hero.querySelector('.subs-hero-cards');
  if (!cards) { cards = el('div', 'subs-hero-cards'); hero.prepend(cards); }
  return cards;
}

function drawSummary() {
  const s = summary(subs.groups, subs.payments);
  const cards = heroCards();
  if (!cards) return;
  cards.replaceChildren();
  for (const [tab, icon, label, n] of [['user', '👤', 'Member subs', s.user], ['room', '🏠', 'Room subs', s.room],
    ['crown', '👑', 'Crowns', s.crown], ['gcash', '⏳', 'Pending GCash', s.pending]]) {
    const card = el('button', `subs-hero-card${tab === 'gcash' && n > 0 ? ' is-hot' : ''}`);
    card.type = 'button';
    card.append(el('span', 'subs-hero-icon', icon), el('span', 'subs-hero-num', n.toLocaleString()), el('span', 'subs-hero-label', label));
    card.addEventListener('click', () => chooseTab(tab));
    cards.append(card);
  }
}

function setBadge(tab, n) {
  const b = byId(`subs-badge-${tab}`);
  if (!b) return;
  let c = b.querySelector('.subs-count');
  if (!c) { c = el('span', 'subs-count'); b.append(c); }
  c.textContent = ` ${n}`;
}

function drawSubList(type) {
  const box = byId(`subs-list-${type}`);
  if (!box) return;
  const query = (byId('subs-admin-search')?.value || '').trim();
  const rows = searchSubs(subs.groups[type], query, lookupFor(type));
  box.replaceChildren();
  if (!rows.length) {
    if (query) { const e = el('div', 'subs-empty', 'No results for '); e.append(el('b', '', query)); box.append(e); }
    else box.append(el('div', 'subs-empty', 'No active subscriptions.'));
    return;
  }
  for (const s of rows) {
    const e = expiryState(s.expires_at);
    const row = el('div', `subs-row is-${e.state}`);
    const chip = tierChip(s.tier, lookupFor(type));
    const tier = el('span', 'subs-tier', chip.name);
    tier.style.color = hexColour(chip.colour) || '#9aa4b2';
    const meter = el('div', 'subs-meter');
    const fill = el('div', 'subs-meter-fill');
    fill.style.width = `${e.meter}%`;
    meter.append(fill);
    const revoke = el('button', 'btn btn-small danger subs-revoke', 'Revoke');
    revoke.type = 'button';
    revoke.addEventListener('click', async () => {
      const ok = await dialog({ title: 'Revoke Subscription', text: 'Revoke this subscription?', okLabel: 'Revoke', danger: true });
      if (ok !== true) return;
      revoke.disabled = true;  // until the list comes again
      emit('admin-revoke-subscription', { userId: s.user_id, subType: type });
      setTimeout(() => emit('admin-get-subscriptions'), REFRESH_AFTER_REVOKE_MS);
    });
    row.append(el('span', 'subs-initial', String(s.username || '?').charAt(0).toUpperCase()), el('span', 'subs-user', String(s.username ?? '')),
      tier, el('span', 'subs-expiry', expiryText(s.expires_at)), meter, revoke);
    box.append(row);
  }
}

function drawAll() {
  for (const t of ['user', 'room', 'crown']) { setBadge(t, subs.groups[t].length); drawSubList(t); }
  drawSummary();
}

function drawWallets() {
  const box = byId('subs-list-wallet');
  if (!box) return;
  const rows = walletRows(subs.wallets);
  setBadge('wallet', rows.length);
  box.replaceChildren();
  if (!rows.length) { box.append(el('div', 'subs-empty', 'No wallet balances found.')); return; }
  for (const w of rows) {
    const row = el('div', 'wallet-row');
    const bar = el('div', 'wallet-bar');
    bar.style.width = `${w.bar}%`;
    row.append(el('span', `wallet-rank ${w.rankClass}`.trim(), w.rank), el('span', 'wallet-user', w.username),
      el('span', 'wallet-amount', w.amount), bar);
    box.append(row);
  }
}

function drawPayments() {
  const box = byId('subs-list-gcash');
  if (!box) return;
  const list = subs.payments;
  setBadge('gcash', list.filter(isPending).length);
  box.replaceChildren();
  if (!list.length) { box.append(el('div', 'subs-empty', 'No GCash payments yet.')); return; }
  for (const p of list) {
    const card = el('div', 'gcash-card');
    card.append(el('div', 'gcash-title', `${capitalise(p.tier)} ${p.sub_type ?? ''}`.trim()), el('div', 'gcash-user', String(p.username ?? '')),
      el('div', 'gcash-ref', `Ref ${p.ref_code ?? ''}`), el('div', 'gcash-txn', `TXN ${p.gcash_ref || 'awaiting'}`),
      el('div', 'gcash-amount', `₱${p.amount_php ?? ''} · ${paymentTime(p.created_at)}`), el('span', `gcash-status is-${String(p.status).replace(/[^a-z]/g, '')}`, String(p.status ?? '')));
    if (isPending(p)) {
      const approve = el('button', 'btn btn-small btn-primary', 'Approve');
      const reject = el('button', 'btn btn-small danger', 'Reject');
      approve.type = reject.type = 'button';
      approve.addEventListener('click', async () => {
        const ok = await dialog({ title: 'Approve GCash Payment', text: `Approve GCash payment ${p.ref_code}?`, okLabel: 'Approve' });
        if (ok !== true) return;
        approve.disabled = reject.disabled = true;
        emit('admin-approve-gcash-payment', { refCode: p.ref_code });
      });
      reject.addEventListener('click', async () => {
        const notes = await dialog({ title: 'Reject GCash Payment', text: `Reason for rejecting ${p.ref_code} (optional):`,
          value: '', placeholder: 'Reason (optional)', okLabel: 'Reject', danger: true });
        if (notes === null) return;
        approve.disabled = reject.disabled = true;
        emit('admin-reject-gcash-payment', { refCode: p.ref_code, notes: String(notes).trim() });
      });
      card.append(approve, reject);
    }
    box.append(card);
  }
}

export function openSubscriptionsPanel() {
  if (!isStaff(clientState.me)) return;
  emit('admin-get-subscriptions');
  modal()?.classList.toggle('popout-fill', inPopout());
  show(modal(), 'flex');
  drawAll();
}

export function closeSubscriptionsPanel() {
  if (inPopout()) { quiet(() => currentWindow()?.close()); return; }
  hide(modal());
}

export function startSubscriptionsPanel() {
  for (const t of TABS) byId(`subs-badge-${t}`)?.addEventListener('click', () => chooseTab(t));
  const search = byId('subs-admin-search');
  if (search) search.placeholder = 'Search by username or tier…';
  const clear = byId('subs-admin-search-clear');
  const searchChanged = () => { (search?.value ? show : hide)(clear); for (const t of ['user', 'room', 'crown']) drawSubList(t); };
  search?.addEventListener('input', searchChanged);
  clear?.addEventListener('click', () => { if (search) search.value = ''; searchChanged(); });
  hide(clear);
  byId('subs-admin-refresh-btn')?.addEventListener('click', () => emit('admin-get-subscriptions'));
  byId('close-subscriptions-btn')?.addEventListener('click', closeSubscriptionsPanel);
  byId('subs-admin-min-btn')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  modal()?.addEventListener('click', (e) => { if (e.target === modal() && !inPopout()) closeSubscriptionsPanel(); });
  onServerEvent('admin-subscriptions', (p) => { subs.groups = groupSubs(p); drawAll(); });
  onServerEvent('admin-gcash-payments', (p) => { subs.payments = Array.isArray(p) ? p.filter((x) => x && typeof x === 'object') : []; drawPayments(); drawSummary(); });
  onServerEvent('admin-wallet-richlist', (p) => { subs.wallets = Array.isArray(p) ? p : []; drawWallets(); });
}
