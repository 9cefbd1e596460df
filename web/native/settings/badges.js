// The Badges section: one button per badge tier the user holds (the catalogue's picture and name)
// and "None"; Save Badge tells the server which one shows.
import { assetUrl } from '../net/api.js';
import { catalogLookup } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { button } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';

let chosen = null;

const tiersOf = (me) => (Array.isArray(me?.badgeTiers) ? me.badgeTiers.map(String) : []);
const isImageRef = (v) => typeof v === 'string' && /^(?:\/(?!\/)|https?:\/\/)/i.test(v);

function badgeButton(tier, selected) {
  const b = button('badge-choice');
  b.dataset.tier = tier ?? '';
  b.classList.toggle('active', selected);
  b.setAttribute('aria-pressed', String(selected));
  if (tier === null) {
    b.textContent = 'None';
    return b;
  }
  const entry = catalogLookup('badge', tier);
  const pic = entry?.badge;
  if (isImageRef(pic)) {
    const img = document.createElement('img');
    img.className = 'badge-choice-img';
    img.alt = '';
    img.src = assetUrl(pic);
    const scale = Number(entry.badgeScale) > 0 ? Math.min(Number(entry.badgeScale), 4) : 1;
    img.style.height = `${scale}em`;
    b.append(img);
  } else if (typeof pic === 'string' && pic) {
    const span = document.createElement('span');
    span.className = 'badge-choice-emoji';
    span.textContent = pic;
    b.append(span);
  }
  const name = document.createElement('span');
  name.className = 'badge-choice-name';
  name.textContent = entry?.name || tier;
  b.append(name);
  return b;
}

export function drawBadges() {
  const me = clientState.me;
  const tiers = tiersOf(me);
  const item = byId('badges-nav-item');
  const section = byId('section-badges');
  if (!tiers.length) {
    hide(item);
    hide(section);
    return;
  }
  show(item);
  show(section);
  const display = Array.isArray(me.badgeDisplay) && me.badgeDisplay.length ? String(me.badgeDisplay[0]) : null;
  chosen = tiers.includes(display) ? display : null;
  const box = byId('badge-picker-container');
  const buttons = [...tiers.map((t) => badgeButton(t, t === chosen)), badgeButton(null, chosen === null)];
  const save = button('btn btn-small btn-primary badge-save', 'Save Badge', { onClick: saveBadge });
  const row = document.createElement('div');
  row.className = 'badge-choices';
  row.append(...buttons);
  row.addEventListener('click', (e) => {
    const b = e.target.closest?.('.badge-choice');
    if (!b) return;
    chosen = b.dataset.tier || null;
    for (const x of row.children) {
      const on = x === b;
      x.classList.toggle('active', on);
      x.setAttribute('aria-pressed', String(on));
    }
  });
  box.replaceChildren(row, save);
}

function saveBadge() {
  const s = clientState.socket;
  if (!s) return;
  s.emit('set-badge-display', { badges: chosen === null ? [] : [chosen] });
  notice('Badge display updated', 'success');
}
