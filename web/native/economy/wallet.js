// The wallet (WalletModal): the balance displays, the wallet dialog with its history, every wallet
// event of the server, and the receipt of a purchase. Balances shown are only ever the server's.
import { seams } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { isPopout, popoutKind } from '../host/window-kind.js';
import { displayCoins } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { button, el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';
import { openWallet } from '../windows/openers.js';
import { currentWindow, hasWindowFactory, quiet } from '../windows/window-factory.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { grouped, shortDateTime } from './elements.js';
import { showReceipt } from './wallet-receipt.js';

const MODAL_ID = 'wallet-cashin-modal';

const TYPE_ICONS = {
  deposit_gcash: '📱', deposit_card: '💳', deposit_paymongo: '📲', deposit_paypal: '🅿️', deposit_wise: '🌐',
  deposit_paddle: '💳', purchase: '🛒', admin_credit: '🎁', admin_debit: '↩️', coin_gift_color: '🎨',
};

const inOwnPopout = () => popoutKind() === 'wallet';
const hasField = (p, k) => p && typeof p === 'object' && p[k] !== undefined && p[k] !== null;
const num = (v) => Number(v) || 0;

const balanceText = () => `${grouped(displayCoins())} QV`;

// Whether this window has heard its wallet from the server yet (the gift pop-out needs to know).
let heard = false;
export const walletHeard = () => heard;

const shownListeners = [];
export function onBalanceShown(fn) {
  shownListeners.push(fn);
}

function refreshBalanceDisplays(root = document) {
  const text = balanceText();
  for (const node of root.querySelectorAll('.svc-wallet-balance, .svc-my-wallet-bal, #wm-balance, #home-wallet-balance')) {
    node.textContent = text;
  }
  for (const chip of root.querySelectorAll('.svc-wallet-chip-btn')) {
    chip.classList.remove('wallet-chip-pulse');
    void chip.offsetWidth;  // a reflow restarts the animation
    chip.classList.add('wallet-chip-pulse');
  }
  for (const fn of shownListeners) {
    try { fn(); } catch (e) { console.error(e); }
  }
}

function historyEntry(tx) {
  const t = tx && typeof tx === 'object' ? tx : {};
  const amount = num(t.amount);
  const row = el('div', 'wm-tx');
  const info = el('div', 'wm-tx-info');
  const meta = el('div', 'wm-tx-meta');
  if (t.ref) meta.append(el('span', 'wm-tx-ref', t.ref), document.createTextNode(' · '));
  meta.append(el('span', 'wm-tx-date', shortDateTime(t.created_at)));
  info.append(el('div', 'wm-tx-desc', t.description || t.type || ''), meta);
  const figures = el('div', 'wm-tx-figures');
  const shown = el('div', `wm-tx-amount ${amount >= 0 ? 'is-credit' : 'is-debit'}`,
    `${amount >= 0 ? '+' : '-'}${grouped(Math.floor(Math.abs(amount) / 100))} QV`);
  shown.style.color = amount >= 0 ? '#22c55e' : '#f87171';
  figures.append(shown, el('div', 'wm-tx-after', `${Math.floor(num(t.balance_after) / 100)} QV`));
  row.append(el('div', 'wm-tx-icon', TYPE_ICONS[t.type] || '🪙'), info, figures);
  return row;
}

const historyList = () => document.querySelector(`#${MODAL_ID} .wm-history-list`);

function fillHistory(list) {
  const box = historyList();
  if (!box || !Array.isArray(list)) return;
  if (!list.length) {
    box.replaceChildren(el('div', 'wm-empty', 'No transactions yet.'));
    return;
  }
  const frag = document.createDocumentFragment();
  for (const tx of list) frag.append(historyEntry(tx));
  box.replaceChildren(frag);
}

function loadHistory() {
  const box = historyList();
  if (!box) return;
  const s = clientState.socket;
  if (!s?.connected) {
    box.replaceChildren(el('div', 'wm-empty', 'Not connected.'));
    return;
  }
  box.replaceChildren(el('div', 'wm-empty', 'Loading…'));
  s.emit('get-wallet-history');
}

function closeWallet() {
  if (inOwnPopout()) { quiet(() => currentWindow()?.close()); return; }
  byId(MODAL_ID)?.remove();
}

// This client sells no coins, so the wallet has only its History tab, active and loaded at once.
export function drawWallet() {
  byId(MODAL_ID)?.remove();
  const overlay = el('div', `wallet-modal-overlay${inOwnPopout() ? ' native-content popout-modal-frame' : ''}`);
  overlay.id = MODAL_ID;
  if (!inOwnPopout()) overlay.style.zIndex = aboveRoomWindows(10);
  const box = el('div', 'wallet-modal');
  const header = el('div', 'wallet-modal-header');
  header.setAttribute('data-framework-drag-region', '');
  const line = el('div', 'wallet-modal-balance', 'Balance: ');
  const amount = el('span', '', balanceText());
  amount.id = 'wm-balance';
  line.append(amount);
  const titles = el('div', 'wallet-modal-titles');
  titles.append(el('div', 'wallet-modal-title', 'QV Coins'), line);
  const min = button('wallet-modal-btn wallet-modal-min', '–', { title: 'Minimize' });
  min.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  const close = button('wallet-modal-btn wallet-modal-close', '✕', { title: 'Close' });
  close.addEventListener('click', closeWallet);
  header.append(el('span', 'wallet-modal-logo', '🪙'), titles, min, close);
  const tabs = el('div', 'wallet-modal-tabs');
  const history = button('wallet-tab active', 'History');
  history.dataset.wtab = 'history';
  history.addEventListener('click', loadHistory);
  tabs.append(history);
  const panel = el('div', 'wallet-panel wm-history');
  panel.dataset.wpanel = 'history';
  panel.append(el('div', 'wm-history-list'));
  box.append(header, tabs, panel);
  overlay.append(box);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) closeWallet(); });
  document.body.append(overlay);
  loadHistory();
  return overlay;
}

// The home chip and the shop's chip: the pop-out where windows can be made, else this page's dialog.
export function showWallet() {
  if (hasWindowFactory() && !inOwnPopout()) return openWallet();
  drawWallet();
  return null;
}

export function openWalletView() {
  document.title = 'QV Coins';
  drawWallet();
}

const withAmount = (p, shown) => (hasField(p, 'amount') ? shown(p.amount) : '');

function insufficientText(p) {
  let amount = '';
  if (hasField(p, 'costQV')) amount = `${grouped(p.costQV)} QV`;
  else if (hasField(p, 'cost')) amount = `${grouped(Math.floor(num(p.cost) / 100))} QV`;
  return `Insufficient balance${amount ? ` (need ${amount})` : ''}.`;
}

const WALLET_HANDLERS = {
  'wallet-balance': (p) => {
    if (!p || typeof p !== 'object') return;
    const w = clientState.wallet;
    w.balance = num(p.balance);
    w.coins = num(p.coins);
    if (hasField(p, 'conversionRate')) w.conversionRate = num(p.conversionRate);
    heard = true;
    refreshBalanceDisplays();
    seams.refreshServicesModal();
  },
  'wallet-credited': (p) => {
    if (!hasField(p, 'balance')) return;
    clientState.wallet.balance = num(p.balance);
    refreshBalanceDisplays();
    notice(`🪙 +${withAmount(p, (a) => grouped(Math.floor(num(a) / 100)))} QV Coins added to your wallet!`, 'success');
  },
  'wallet-coins-credited': (p) => {
    if (!hasField(p, 'coins')) return;
    clientState.wallet.coins = num(p.coins);
    refreshBalanceDisplays();
    notice(`🪙 +${grouped(num(p.amount))} QV Coins credited to your account!`, 'success');
  },
  'wallet-coins-updated': (p) => {
    if (!hasField(p, 'coins')) return;
    clientState.wallet.coins = num(p.coins);
    refreshBalanceDisplays();
  },
  'wallet-purchase-success': (p) => {
    if (!p || typeof p !== 'object') return;
    clientState.wallet.balance = num(p.balance);
    clientState.wallet.coins = num(p.coins);
    heard = true;
    refreshBalanceDisplays();
    // One receipt for the user, in the main window, not one per window with a socket.
    if (!isPopout()) showReceipt(p);
  },
  'wallet-insufficient': (p) => { notice(insufficientText(p), 'error'); },
  'wallet-history': (p) => { fillHistory(p); },
  'gcash-payment-rejected': () => { notice('Your GCash deposit could not be verified. Please contact support.', 'error'); },
};

export function startWallet() {
  for (const [name, fn] of Object.entries(WALLET_HANDLERS)) onServerEvent(name, fn);
  // A wallet drawn before the connection was up asks again once it is.
  onServerEvent('connect', () => { if (historyList()) loadHistory(); });
  const chip = byId('home-wallet-btn');
  if (chip) {
    chip.title = 'QV Coins — balance and history';
    chip.addEventListener('click', () => showWallet());
  }
  refreshBalanceDisplays();
}
