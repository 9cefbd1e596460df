// The top of a room window: name, category badge, icon or avatar, topic bar, owner chip, the accent
// of the owner's subscription colour and the favourite heart, filled on every show and after each
// channel change. Names and topics go in as text; only a #rrggbb owner colour reaches a style.
import { seams } from '../core/seams.js';
import { pictureUrl } from '../identity/identity.js';
import { iconOverride } from '../net/catalogues.js';
import { clientState, nickname } from '../state/client-state.js';
import { el } from '../ui/elements.js';
import { openImageViewer } from '../ui/image-viewer.js';
import { hex6Colour, hexRgba } from '../util/colour.js';
import { ownMarkup } from './member-row.js';
import { refreshPresetButtons } from './room-chrome.js';
import { channelOf, roomPart, rooms } from './room-registry.js';
import { isPrivateRoom } from './room-rules.js';

const text = (v) => (typeof v === 'string' ? v : '');
const HEART_POP_MS = 400;

export function categoryBadge(ch) {
  if (isPrivateRoom(ch)) return { text: 'P', title: 'Private Room', cls: 'cat-private' };
  if (ch.room_category === 'adult') return { text: '18', title: '18+ Room', cls: 'cat-adult' };
  return { text: 'G', title: 'General Room', cls: 'cat-general' };
}

// The symbol of a room without an avatar.
export const roomSymbol = (ch) => (isPrivateRoom(ch) ? '🔒' : ch.voice_enabled === 0 || ch.voice_enabled === '0' ? '#' : '🔊');

// The accent of an owner colour: the window's variables and the header's text colours, or null when
// the colour is not #rrggbb.
export function headerAccent(value) {
  const colour = hex6Colour(value);
  if (!colour) return null;
  const [r, g, b] = hexRgba(colour);
  const light = (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.58;
  return {
    colour,
    rgb: `${r},${g},${b}`,
    text: light
      ? { '--header-fg': 'rgba(0,0,0,0.85)', '--header-fg-muted': 'rgba(0,0,0,0.58)', '--header-divider': 'rgba(0,0,0,0.14)',
          '--header-btn-hover': 'rgba(0,0,0,0.10)' }
      : { '--header-fg': '#ffffff', '--header-fg-muted': 'rgba(255,255,255,0.74)', '--header-divider': 'rgba(255,255,255,0.22)',
          '--header-btn-hover': 'rgba(255,255,255,0.15)' },
  };
}

const HEADER_TEXT_VARS = ['--header-fg', '--header-fg-muted', '--header-divider', '--header-btn-hover'];

function applyAccent(code, ch) {
  const win = rooms.windows.get(code);
  const header = roomPart(code, 'header');
  if (!win || !header) return;
  const a = headerAccent(ch.owner_sub_color);
  if (!a) {
    win.style.removeProperty('--room-accent');
    win.style.removeProperty('--room-accent-rgb');
    delete win.dataset.roomSub;
    for (const k of ['background', 'box-shadow', 'border-bottom', ...HEADER_TEXT_VARS]) header.style.removeProperty(k);
    delete header.dataset.subColor;
    header.classList.remove('has-sub-color');
    return;
  }
  win.style.setProperty('--room-accent', a.colour);
  win.style.setProperty('--room-accent-rgb', a.rgb);
  win.dataset.roomSub = '1';
  header.style.background = `linear-gradient(180deg, rgba(255,255,255,0.10), rgba(0,0,0,0.08)), ${a.colour}`;
  header.style.boxShadow = 'inset 0 -1px 0 rgba(0,0,0,0.18)';
  header.style.borderBottom = '1px solid rgba(0,0,0,0.16)';
  for (const [k, v] of Object.entries(a.text)) header.style.setProperty(k, v);
  header.dataset.subColor = a.colour;
  header.classList.add('has-sub-color');
}

// The icon may have left the header (the stage layout shows it in its rail): it is looked for in the
// whole window, so that a refill redraws the one icon wherever it is.
function roomIcon(code, ch) {
  const name = roomPart(code, 'name');
  if (!name) return;
  let icon = rooms.windows.get(code)?.querySelector('.room-float-icon');
  if (!icon) {
    icon = el('span', 'room-float-icon');
    name.before(icon);
  }
  icon.replaceChildren();
  const url = pictureUrl(ch.avatar);
  if (!url) {
    icon.textContent = roomSymbol(ch);
    return;
  }
  const img = el('img', 'room-float-icon-img');
  img.alt = '';
  img.src = url;
  img.addEventListener('error', () => { icon.textContent = roomSymbol(ch); }, { once: true });
  img.addEventListener('click', () => openImageViewer(url));
  icon.append(img);
}

export function fillTopicBar(code, ch = channelOf(code)) {
  const bar = roomPart(code, 'topic-bar');
  const t = roomPart(code, 'topic-text');
  const topic = text(ch?.topic).trim();
  if (t) {
    t.textContent = topic;
    t.title = topic;
  }
  if (bar && !rooms.states.get(code)?.minimized) bar.style.display = topic ? '' : 'none';
}

// The creator's name (nickname rule), else the member list's record of the creator, else "—".
export function fillOwnerChip(code, ch = channelOf(code)) {
  const chip = roomPart(code, 'owner');
  if (!chip) return;
  let name = '';
  if (ch && text(ch.creator_username)) name = nickname(ch.created_by, ch.creator_username);
  else if (ch && ch.created_by !== undefined && ch.created_by !== null) {
    const m = seams.roomMember(code, ch.created_by);
    if (m) name = nickname(m.id, text(m.display_name) || text(m.username));
  }
  chip.replaceChildren(ownMarkup(iconOverride('kapitan', '👑')), ' ', name || '—');
}

export function fillHeart(code, ch = channelOf(code)) {
  const heart = roomPart(code, 'favorite-btn');
  if (!heart) return;
  const on = !!ch?.isFavorite;
  heart.textContent = on ? '♥' : '♡';
  heart.classList.toggle('active', on);
  heart.setAttribute('aria-pressed', String(on));
  heart.title = on ? 'Remove from favorites' : 'Add to favorites';
}

export function fillRoomHeader(code, ch = channelOf(code)) {
  if (!ch || !rooms.windows.has(code)) return;
  const name = roomPart(code, 'name');
  if (name) name.textContent = text(ch.name) || 'Room';
  const badge = roomPart(code, 'catbadge');
  if (badge) {
    const b = categoryBadge(ch);
    badge.textContent = b.text;
    badge.title = b.title;
    badge.classList.remove('cat-private', 'cat-adult', 'cat-general');
    badge.classList.add(b.cls);
  }
  roomIcon(code, ch);
  fillTopicBar(code, ch);
  fillOwnerChip(code, ch);
  applyAccent(code, ch);
  fillHeart(code, ch);
  refreshPresetButtons(code);
}

// The heart of the header (and the favourites list): the record flips at once, the server is told,
// and a heart turning on pops. Nothing happens offline or for a room not in the channel list.
export function toggleFavourite(code) {
  const ch = channelOf(code);
  const socket = clientState.socket;
  if (!ch || !socket) return false;
  ch.isFavorite = !ch.isFavorite;
  socket.emit(ch.isFavorite ? 'favorite-room' : 'unfavorite-room', { channelId: ch.id });
  fillHeart(code, ch);
  const heart = roomPart(code, 'favorite-btn');
  if (heart && ch.isFavorite) {
    heart.classList.remove('connections-heart-pop');
    void heart.offsetWidth;
    heart.classList.add('connections-heart-pop');
    setTimeout(() => heart.classList.remove('connections-heart-pop'), HEART_POP_MS);
  }
  return true;
}

export function refreshAllHeaders() {
  for (const code of rooms.windows.keys()) fillRoomHeader(code);
}
