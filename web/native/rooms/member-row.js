// One row of a room's member list, built from the member record as elements: names, titles and tiers
// go in as text; catalogue icons come from the catalogue helpers' own escaped markup.
import { patronMiniBadge } from '../economy/index.js';
import { fillAvatar, pictureUrl, shapeClass } from '../identity/identity.js';
import { catalogLookup, crownBadge, crownName, iconOverride } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { idKey } from './room-state.js';
import { capitalise } from '../util/capitalise.js';

const CROWN = '👑';
const SHIELD = (stars) => `<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><path d="M8 1l6 2.5v4.2c0 3.5-2.5 6.3-6 7.3-3.5-1-6-3.8-6-7.3V3.5z" fill="currentColor"/>${
  stars === 2 ? '<path d="M5.5 6.2l.5 1 1 .1-.8.7.2 1-.9-.5-.9.5.2-1-.8-.7 1-.1zM10.5 6.2l.5 1 1 .1-.8.7.2 1-.9-.5-.9.5.2-1-.8-.7 1-.1z" fill="#fff"/>'
    : '<path d="M8 5.2l.8 1.6 1.7.2-1.3 1.2.4 1.7L8 9l-1.6.9.4-1.7-1.3-1.2 1.7-.2z" fill="#fff"/>'}</svg>`;

// Markup the catalogue helpers built from escaped values, parsed inert.
export function ownMarkup(html) {
  const t = document.createElement('template');
  t.innerHTML = html;
  return t.content;
}

const servicesOn = () => String(clientState.serverSettings.services_enabled) === 'true';

const RESTRICTION_WORDS = [['voice', 'Voice'], ['text', 'Text'], ['camera', 'Camera']];

function roleBadge(roles) {
  if (roles.kapitan) return ['Kapitan', 'kapitan', iconOverride('kapitan', CROWN)];
  if (roles.kagawad) return ['Kagawad', 'kagawad', iconOverride('kagawad', SHIELD(2))];
  if (roles.tanod) return ['Tanod', 'tanod', iconOverride('tanod', SHIELD(1))];
  return null;
}

// The first shown badge the user holds: badgeDisplay's first entry among badgeTiers, else the first tier.
function shownBadgeTier(m) {
  const tiers = Array.isArray(m.badgeTiers) ? m.badgeTiers.map(String) : [];
  if (!Array.isArray(m.badgeDisplay)) return tiers[0] ?? null;
  return m.badgeDisplay.map(String).find((t) => tiers.includes(t)) ?? null;
}

function subscriptionBadges(m) {
  const box = el('span', 'user-item-badges');
  if (!servicesOn()) return box;
  const tier = shownBadgeTier(m);
  if (tier !== null) {
    const entry = catalogLookup('badge', tier);
    const b = el('span', 'user-item-badge');
    b.title = entry?.name ? String(entry.name) : capitalise(tier);
    const art = typeof entry?.badge === 'string' ? entry.badge : '';
    const url = art.startsWith('/') || /^https?:\/\//i.test(art) ? pictureUrl(art) : '';
    if (url) {
      const img = el('img', 'user-item-badge-img');
      img.alt = '';
      img.src = url;
      b.append(img);
    } else {
      b.textContent = art || '🏅';
    }
    box.append(b);
  }
  if (m.crownSubTier) {
    const c = el('span', 'user-item-crown');
    c.title = `${crownName(m.crownSubTier)} Crown`;
    c.append(ownMarkup(crownBadge(m.crownSubTier, 'user-item-crown-img')));
    box.append(c);
  }
  const patron = patronMiniBadge(m);
  if (patron) box.append(patron);
  return box;
}

function cameraBadge() {
  const b = el('span', 'user-item-camera');
  b.title = 'Camera On';
  b.append(ownMarkup(iconOverride('camera_dark', '<img class="cam-icon cam-icon-dark" src="images/camera_dark.png" alt="">')));
  b.append(ownMarkup(iconOverride('camera_light', '<img class="cam-icon cam-icon-light" src="images/camera_light.png" alt="">')));
  b.style.display = 'none';
  return b;
}

// m: the member record; view: { shown (name), colour, roles, restriction, own, picture }.
export function memberRow(m, view) {
  const row = el('div', 'user-item');
  row.dataset.userId = String(m.id);
  if (m.online === false) row.classList.add('offline');

  const marks = el('span', 'user-item-marks');
  marks.append(cameraBadge());
  const hand = el('span', 'user-item-hand', '🖐️');
  hand.title = 'Hand Raised';
  hand.style.display = 'none';
  marks.append(hand);
  const kinds = RESTRICTION_WORDS.filter(([k]) => view.restriction[k]).map(([, w]) => w);
  if (kinds.length) {
    const x = el('span', 'user-item-restricted', '✕');
    x.title = `${kinds.join(', ')} disabled in this room`;
    marks.append(x);
  }
  const raise = el('span', 'raise-hand-indicator raise-hand-indicator--empty', '✋');
  marks.append(raise);
  row.append(marks);

  const avatar = el('span', `user-item-avatar ${shapeClass(m.avatarShape)}`);
  const dot = el('span', 'user-item-status');
  dot.setAttribute('data-keep', '');
  dot.classList.add(m.online === false ? 'away' : ['dnd', 'away', 'invisible'].includes(m.status) ? m.status : 'online');
  avatar.append(dot);
  fillAvatar(avatar, { picture: m.avatar, name: view.shown, colour: view.colour });
  const role = roleBadge(view.roles);
  if (role) {
    const r = el('span', `user-item-role role-${role[1]}`);
    r.setAttribute('data-keep', '');
    r.title = role[0];
    r.append(ownMarkup(role[2]));
    avatar.append(r);
  }
  row.append(avatar);

  const name = el('span', 'user-item-name', view.shown);
  name.style.color = view.colour;
  name.style.fontWeight = '700';
  row.append(name, subscriptionBadges(m));

  const actions = el('span', 'user-item-actions');
  if (!view.own) {
    const gift = el('button', 'user-item-gift', '🎁');
    gift.type = 'button';
    gift.title = 'Send a Gift';
    actions.append(gift);
  }
  const whisper = el('button', 'user-item-whisper', '🤫');
  whisper.type = 'button';
  whisper.title = 'Whisper';
  actions.append(whisper);
  row.append(actions);
  return row;
}

// The marks that change without a rebuild: the raised hand and the camera.
export function markRow(row, { place, camera }) {
  row.classList.toggle('has-raised-hand', place > 0);
  row.classList.toggle('has-camera-on', camera);
  const raise = row.querySelector('.raise-hand-indicator');
  if (raise) {
    raise.classList.toggle('raise-hand-indicator--empty', place <= 0);
    if (place > 0) raise.title = `Raise Hand Queue #${place}`;
    else raise.removeAttribute('title');
  }
  const hand = row.querySelector('.user-item-hand');
  if (hand) hand.style.display = place > 0 ? '' : 'none';
  const cam = row.querySelector('.user-item-camera');
  if (cam) cam.style.display = camera ? '' : 'none';
}

export const rowUserId = (row) => idKey(row?.dataset?.userId);
