// The gift menu of a conversation window: five gift kinds for the partner, or the note that gifts
// need coins; placed above the gift button inside the window.
import { seams } from '../core/seams.js';
import { spendable } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { keepInside, openPopup } from '../ui/popup.js';
import { dmPart, partnerOf } from './dm-registry.js';
import { isLocked } from './dm-window.js';

const MENU_ID = 'dm-gift-menu';
const Z = 10200004;
const GAP = 6;
// The gift window's shortcuts, for the partner p shown as name; only the colour one takes a tier.
const ITEMS = [
  ['🎁', 'Gift Color', (p, name, code) => seams.giftColor(p.id, name, p.subTier ?? '', code)],
  ['🏅', 'Gift Badge', (p, name, code) => seams.giftBadge(p.id, name, code)],
  ['👑', 'Gift Crown', (p, name, code) => seams.giftCrown(p.id, name, code)],
  ['✨', 'Gift Highlight', (p, name, code) => seams.giftHighlight(p.id, name, code)],
  ['🎨', 'Gift Name Color', (p, name, code) => seams.giftNameColor(p.id, name, code)],
];

let open = null;  // { code, popup }

export const closeGiftMenu = () => open?.popup.close() ?? false;

// Right-aligned with the button, just above it.
function place(menu, button) {
  const r = button.getBoundingClientRect();
  const { width, height } = menu.getBoundingClientRect();
  keepInside(menu, r.right - width, r.top - GAP - height);
}

export function toggleGiftMenu(code) {
  const again = open?.code === code;
  if (closeGiftMenu() && again) return;
  const p = partnerOf(code);
  const button = dmPart(code, 'gift-btn');
  if (isLocked(code) || !p || p.id === undefined || p.id === null || p.id === '' || !button) return;
  const menu = el('div', 'dm-gift-menu');
  menu.id = MENU_ID;
  menu.setAttribute('role', 'menu');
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
  // A pointer press outside the menu and its button closes it; the button's own click toggles it.
  open = { code, popup: openPopup(menu, { place: () => place(menu, button), zIndex: Z, closeOn: ['pointerdown'],
    inside: (e) => button.contains(e.target) }) };
}
