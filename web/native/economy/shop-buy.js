// Buying in the services shop: the shop's own confirmation dialog and the wait for the server's
// receipt of one purchase (6 s, after which a late answer changes nothing).
import { onServerEvent } from '../net/events/features.js';
import { button, el } from '../ui/elements.js';
import { aboveRoomWindows } from '../ui/stacking.js';

const PURCHASE_WAIT_MS = 6000;
const CONFIRM_ID = 'svc-confirm-modal';

// Resolves true for "Yes", false for Cancel, Escape or a click outside.
export function confirmPurchase({ title, text, action }) {
  document.getElementById(CONFIRM_ID)?.remove();
  return new Promise((resolve) => {
    const overlay = el('div', 'svc-confirm-overlay');
    overlay.id = CONFIRM_ID;
    overlay.style.zIndex = aboveRoomWindows(40);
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

// Resolves with the outcome of the first listener that returns one ([event, fn(payload) → outcome or
// undefined]), or with the timeout's outcome after ms; every listener is gone once it has resolved.
export function firstAnswer(listeners, ms, timedOut) {
  return new Promise((resolve) => {
    const offs = [];
    const finish = (outcome) => {
      clearTimeout(timer);
      for (const off of offs.splice(0)) off();
      resolve(outcome);
    };
    const timer = setTimeout(() => finish(timedOut), ms);
    for (const [event, fn] of listeners) {
      offs.push(onServerEvent(event, (p) => {
        const outcome = fn(p);
        if (outcome !== undefined) finish(outcome);
      }));
    }
  });
}

// A receipt is this purchase's when it names the same item and kind, and no other length or room
// than the request did (a receipt that leaves one out says nothing against it).
function receiptOf({ tier, subType, months, roomCode }, p) {
  if (String(p?.tier) !== String(tier) || p?.subType !== subType) return false;
  if (p.months !== undefined && p.months !== null && Number(p.months) !== Number(months)) return false;
  return !(p.roomCode !== undefined && p.roomCode !== null && roomCode && p.roomCode !== roomCode);
}

// 'bought' when the receipt for this purchase ({ tier, subType, months, roomCode }, as it was asked
// for) arrives, 'refused' when the wallet could not pay, 'timeout' after 6 s.
export const awaitPurchase = (purchase) => firstAnswer([
  ['wallet-purchase-success', (p) => (receiptOf(purchase, p) ? 'bought' : undefined)],
  ['wallet-insufficient', () => 'refused'],
], PURCHASE_WAIT_MS, 'timeout');
