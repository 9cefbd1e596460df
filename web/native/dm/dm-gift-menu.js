// The gift menu of a conversation window: five gift kinds for the partner, or the note that gifts
// need coins; placed above the gift button inside the window.
import { seams } from '../core/seams.js';
import { spendable } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { dmPart, partnerOf } from './dm-registry.js';
import { isLocked } from './dm-window.js';

const MENU_ID = 'dm-gift-menu';
const Z = 10200004;
const INSET = 8;
const GAP = 6;
// The gift window's shortcuts, for the partner p shown as name; only the colour one takes a tier.
const ITEMS = [
  ['🎁', 'Gift Color', (p, name, code) => seams.giftColor(p.id, name, p.subTier ?? '', code)],
  ['🏅', 'Gift Badge', (p, name, code) => seams.giftBadge(p.id, name, code)],
  ['👑', 'Gift Crown', (p, name, code) => seams.giftCrown(p.id, name, code)],
  ['✨', 'Gift Highlight', (p, name, code) => seams.giftHighlight(p.id, name, code)],
  ['🎨', 'Gift Name Color', (p, name, code) => seams.giftNameColor(p.id, name, code)],
];

let open = null;  // { code, menu, off }

export function closeGiftMenu() {
  if (!open) return false;
  open.off();
  open.menu.remove();
  open = null;
  return true;
}

function place(menu, button) {
  const r = button.getBoundingClientRect();
  const w = menu.offsetWidth;
  const h = menu.offsetHeight;
  const left = Math.max(INSET, Math.min(window.innerWidth - w - INSET, r.right - w));
  const top = Math.max(INSET, Math.min(window.innerHeight - h - INSET, r.top - GAP - h));
  Object.assign(menu.style, { left: `${Math.round(left)}px`, top: `${Math.round(top)}px` });
}

export function toggleGiftMenu(code) {
  if (open?.code === code) {
    closeGiftMenu();
    return;
  }
  closeGiftMenu();
  const p = partnerOf(code);
  const button = dmPart(code, 'gift-btn');
  if (isLocked(code) || !p || p.id === undefined || p.id === null || p.id === '' || !button) return;
  const menu = el('div', 'dm-gift-menu');
  menu.id = MENU_ID;
  menu.setAttribute('role', 'menu');
  Object.assign(menu.style, { position: 'fixed', zIndex: String(Z) });
  if (spendable() > 0) {
    seams.prepareGiftWindow();
    const name = p.display_name || p.username || 'User';
    for (const [emoji, label, open] of ITEMS) {
      const item = el('button', 'dm-gift-menu-item', `${emoji}  ${label}`);
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      item.addEventListener('click', () => {
        closeGiftMenu();
        open(p, name, code);
      });
      menu.append(item);
    }
  } else {
    menu.append(el('div', 'dm-gift-menu-note', 'You need QV to send gifts'));
  }
  document.body.append(menu);
  place(menu, button);
  const onDown = (e) => {
    if (!menu.contains(e.target) && !button.contains(e.target)) closeGiftMenu();
  };
  const onKey = (e) => { if (e.key === 'Escape') closeGiftMenu(); };
  document.addEventListener('pointerdown', onDown, true);
  document.addEventListener('keydown', onKey, true);
  open = { code, menu, off: () => {
    document.removeEventListener('pointerdown', onDown, true);
    document.removeEventListener('keydown', onKey, true);
  } };
}
