// Buying in the services shop: the shop's own confirmation dialog and the wait for the server's
// receipt of one purchase (6 s, after which a late answer changes nothing).
import { onServerEvent } from '../net/events/features.js';
import { aboveRooms, button, el } from './elements.js';

export const PURCHASE_WAIT_MS = 6000;
const CONFIRM_ID = 'svc-confirm-modal';

// Resolves true for "Yes", false for Cancel, Escape or a click outside.
export function confirmPurchase({ title, text, action }) {
  document.getElementById(CONFIRM_ID)?.remove();
  return new Promise((resolve) => {
    const overlay = el('div', 'svc-confirm-overlay');
    overlay.id = CONFIRM_ID;
    overlay.style.zIndex = aboveRooms(40);
    const box = el('div', 'svc-confirm-box');
    const cancel = button('btn btn-secondary svc-confirm-cancel', 'Cancel');
    const yes = button('btn btn-primary svc-confirm-yes', `Yes, ${action}`);
    const actions = el('div', 'svc-confirm-actions');
    actions.append(cancel, yes);
    box.append(el('div', 'svc-confirm-icon', '✨'), el('div', 'svc-confirm-title', title), el('p', 'svc-confirm-text', text), actions);
    overlay.append(box);
    const onKey = (e) => { if (e.key === 'Escape') { e.preventDefault(); settle(false); } };
    function settle(answer) {
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      resolve(answer);
    }
    cancel.addEventListener('click', () => settle(false));
    yes.addEventListener('click', () => settle(true));
    overlay.addEventListener('click', (e) => { if (e.target === overlay) settle(false); });
    document.addEventListener('keydown', onKey, true);
    document.body.append(overlay);
    yes.focus();
  });
}

export function spendText(price, months) {
  return `You're about to spend ${price} QV${Number(months) > 1 ? ` for ${Number(months)} months` : ''}. ` +
    'This will be deducted from your wallet immediately.';
}

// Resolves 'bought' when the receipt for this tier and kind arrives, 'refused' when the wallet
// could not pay, 'timeout' after 6 s.
export function awaitPurchase(tier, subType) {
  return new Promise((resolve) => {
    const offs = [];
    const timer = setTimeout(() => finish('timeout'), PURCHASE_WAIT_MS);
    function finish(outcome) {
      clearTimeout(timer);
      for (const off of offs) off();
      offs.length = 0;
      resolve(outcome);
    }
    offs.push(onServerEvent('wallet-purchase-success', (p) => {
      if (String(p?.tier) === String(tier) && p?.subType === subType) finish('bought');
    }));
    offs.push(onServerEvent('wallet-insufficient', () => finish('refused')));
  });
}
