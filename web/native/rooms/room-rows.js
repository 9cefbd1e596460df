// The room list's rows and empty states, built as elements with every server text set as text.
import { assetUrl } from '../net/api.js';
import { catalogLookup, crownBadge } from '../net/catalogues.js';
import { el } from '../ui/elements.js';
import { hexColour } from '../util/colour.js';
import { ownerColourStyle, userCount } from './room-rules.js';
import { capitalise } from '../util/capitalise.js';

const LIVE_TITLE = 'Active now — mic or chat in the last 5 minutes';

// Markup of the page's own scripts (region badges, flags, crowns): built by them from checked codes
// and escaped names, parsed inert before it joins the row.
function fromOwnMarkup(html) {
  const t = document.createElement('template');
  t.innerHTML = html;
  return t.content;
}

function avatar(room) {
  const box = el('div', 'room-list-avatar');
  if (room.avatar && typeof room.avatar === 'string') {
    const img = el('img', 'room-list-avatar-img');
    img.alt = '';
    img.loading = 'lazy';
    img.src = assetUrl(room.avatar);
    box.appendChild(img);
  } else {
    const name = typeof room.name === 'string' ? room.name : '';
    box.textContent = name ? String.fromCodePoint(name.codePointAt(0)).toUpperCase() : '#';
  }
  return box;
}

function crown(room) {
  const colour = hexColour(room.owner_crown_color);
  const tier = room.owner_crown_tier;
  const entry = colour ? catalogLookup('crown', tier) : null;
  if (!entry) return null;
  const badge = el('span', 'room-list-badge crown');
  badge.title = entry.name ? String(entry.name) : `${capitalise(String(tier))} Crown`;
  badge.style.setProperty('--cglow', colour);
  badge.appendChild(fromOwnMarkup(crownBadge(tier, 'room-list-crown-img', colour)));
  return badge;
}

// context: { counts, active, category, region (the room-region script or null), showFlag }
export function roomRow(room, context) {
  const row = el('div', 'room-list-item');
  row.dataset.code = String(room.code);
  row.appendChild(avatar(room));

  const info = el('div', 'room-list-info');
  const name = el('div', 'room-list-name', typeof room.name === 'string' ? room.name : '');
  info.appendChild(name);
  if (room.topic && typeof room.topic === 'string') info.appendChild(el('div', 'room-list-topic', room.topic));
  row.appendChild(info);

  const badges = el('div', 'room-list-badges');
  const { region } = context;
  if (region) badges.appendChild(fromOwnMarkup(region.typeBadge(room)));
  if (context.active.has(room.code) && context.category !== 'active') {
    const live = el('span', 'room-list-badge live', 'Live');
    live.title = LIVE_TITLE;
    badges.appendChild(live);
  }
  if (region && context.showFlag) badges.appendChild(fromOwnMarkup(region.badge(room)));
  const users = el('span', 'room-list-badge users');
  users.appendChild(el('span', 'room-list-person', '👤'));
  users.appendChild(document.createTextNode(String(userCount(room, context.counts))));
  badges.appendChild(users);
  const crownBadgeEl = crown(room);
  if (crownBadgeEl) badges.appendChild(crownBadgeEl);
  row.appendChild(badges);

  row.appendChild(el('span', 'room-list-arrow', '›'));

  const colours = ownerColourStyle(room.owner_sub_color);
  if (colours) {
    row.classList.add('room-sub-active');
    name.classList.add('room-sub-name');
    for (const [k, v] of Object.entries(colours)) row.style.setProperty(k, v);
  }
  return row;
}

export function emptyState(icon, title, text) {
  const box = el('div', 'room-list-empty');
  box.appendChild(el('div', 'room-list-empty-icon', icon));
  box.appendChild(el('div', 'room-list-empty-title', title));
  if (text) box.appendChild(el('div', 'room-list-empty-text', text));
  return box;
}

export { fromOwnMarkup };
