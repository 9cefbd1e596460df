// The purchase receipt: what was bought, for how long, what it cost, the balance now and the
// reference number with its copy button.
import { displayCoins } from '../net/catalogues.js';
import { button, el } from '../ui/elements.js';
import { copyText } from '../util/clipboard.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { capitalise } from '../util/capitalise.js';
import { grouped, shortDate } from './elements.js';

const MODAL_ID = 'wallet-receipt-modal';
const COPIED_MS = 1500;

const KIND_NAMES = { user: 'Profile Color', room: 'Room Color', crown: 'Crown', room_crown: 'Room Crown', badge: 'Badge',
  id: 'Special ID' };

function receiptDuration(subType, months) {
  if (subType === 'id') return 'One-time purchase';
  const n = Number(months);
  const m = months === null || months === undefined || months === '' || !Number.isFinite(n) ? 1 : n;
  if (m === 12) return '1 Year';
  return `${m} Month${m > 1 ? 's' : ''}`;
}

export const receiptLine = (r) => `${capitalise(r.tier ?? '')} ${KIND_NAMES[r.subType] || 'Subscription'} · ${receiptDuration(r.subType, r.months)}`;

function row(label, value) {
  const line = el('div', 'wallet-receipt-row');
  line.append(el('span', 'wallet-receipt-label', label), el('span', 'wallet-receipt-value', value));
  return line;
}

function closeReceipt() {
  document.getElementById(MODAL_ID)?.remove();
}

// receipt: the payload of "wallet-purchase-success", whose balance is already in the wallet.
export function showReceipt(receipt) {
  closeReceipt();
  const r = receipt && typeof receipt === 'object' ? receipt : {};
  const overlay = el('div', 'wallet-receipt-overlay');
  overlay.id = MODAL_ID;
  overlay.style.zIndex = aboveRoomWindows(30);
  const box = el('div', 'wallet-receipt-box');
  box.append(el('div', 'wallet-receipt-icon', '✓'), el('div', 'wallet-receipt-title', 'Purchase Successful!'),
    el('div', 'wallet-receipt-line', receiptLine(r)));
  const rows = el('div', 'wallet-receipt-rows');
  rows.append(row('Amount Paid', `${grouped(Math.floor((Number(r.cost) || 0) / 100))} QV`));
  if (r.expiresAt && shortDate(r.expiresAt)) rows.append(row('Active Until', shortDate(r.expiresAt)));
  // The wallet's own figure, whole coins included.
  rows.append(row('New Balance', `${grouped(displayCoins())} QV`));
  const ref = r.ref ? String(r.ref) : '';
  const refRow = row('Reference #', ref || '—');
  if (ref) {
    const copy = button('wallet-receipt-copy', '⧉', { title: 'Copy reference number' });
    copy.addEventListener('click', async () => {
      if (!(await copyText(ref))) return;
      copy.textContent = '✓';
      setTimeout(() => { copy.textContent = '⧉'; }, COPIED_MS);
    });
    refRow.append(copy);
  }
  rows.append(refRow);
  const ok = button('btn btn-primary wallet-receipt-ok', 'Great!');
  ok.addEventListener('click', closeReceipt);
  box.append(rows, ok);
  overlay.append(box);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) closeReceipt(); });
  document.body.append(overlay);
  return overlay;
}
