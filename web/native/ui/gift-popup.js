// The "Gift Received!" card for gifts of colours, badges, highlights, name colours and crowns,
// shown once across this machine's windows.
import { seams } from '../core/seams.js';
import { catalogLookup, crownBadge } from '../net/catalogues.js';
import { onServerEvent } from '../net/events/features.js';
import { GIFTS_RECEIVED } from '../net/events/services.js';
import { channelOf } from '../state/channels.js';
import { local } from '../state/storage.js';
import { assetUrl } from '../net/api.js';
import { hex6Colour } from '../util/colour.js';
import { escapeHtml } from '../util/escape.js';
import { capitalise } from '../util/capitalise.js';

const KINDS = {
  color: { list: 'user', suffix: ' Color' },
  room_color: { list: 'room', suffix: ' Room Color' },
  badge: { list: 'badge', suffix: ' Badge' },
  highlight: { list: 'highlight', suffix: ' Highlight' },
  namecolor: { list: 'namecolor', suffix: ' Name Color' },
  crown: { list: 'crown', suffix: ' Crown' },
  room_crown: { list: 'crown', suffix: ' Room Crown' },
};
const SEEN_MS = 8000;
const REVEAL_MS = 200;
const SHOW_MS = 3000;
const FADE_MS = 320;

export function giftColour(color) {
  return hex6Colour(color) || '#faa61a';
}

export function giftDuration(d) {
  if (d === 12) return '1 year';
  if (d === 1) return '1 month';
  if (typeof d === 'number') return `${d} months`;
  return typeof d === 'string' ? d : '';
}

export function giftItemName(kind, tier) {
  const k = KINDS[kind];
  const named = catalogLookup(k.list, tier)?.name;
  if (named) return named + k.suffix;
  if (tier) {
    return capitalise(String(tier).replace(/_/g, ' ')) + k.suffix;
  }
  // Without a tier the kind's own words name it.
  return k.suffix.trim();
}

function iconMarkup(kind, gift) {
  if (kind === 'namecolor') return '<span class="gift-swatch gift-swatch-rainbow"></span>';
  if (kind === 'color' || kind === 'room_color' || kind === 'highlight') {
    return `<span class="gift-swatch" style="background:${giftColour(gift.color)}"></span>`;
  }
  if (kind === 'badge') {
    const badge = catalogLookup('badge', gift.tier)?.badge;
    if (typeof badge === 'string' && /^(\/|https?:\/\/)/.test(badge)) {
      return `<img class="gift-badge-img" src="${escapeHtml(assetUrl(badge))}" alt="">`;
    }
    return escapeHtml(badge || '🏅');
  }
  return crownBadge(gift.tier, 'gift-crown-img');
}

export function giftText(kind, gift) {
  const sender = gift.from || 'Someone';
  let text = `<b>${escapeHtml(sender)}</b> gifted you a <b>${escapeHtml(giftItemName(kind, gift.tier))}</b>`;
  if (gift.channelCode) {
    const room = channelOf(gift.channelCode);
    text += ` for <b>${escapeHtml(room?.name || gift.channelCode)}</b>`;
  }
  const duration = giftDuration(gift.duration);
  if (duration) text += ` for ${escapeHtml(duration)}`;
  return `${text}!`;
}

function popupLayer() {
  let layer = document.querySelector('.gift-popup-layer');
  if (!layer) {
    layer = document.createElement('div');
    layer.className = 'gift-popup-layer';
    document.body.appendChild(layer);
  }
  return layer;
}

// A window nobody sees (the gift pop-out while hidden) neither shows nor claims a card.
let muted = () => false;
export function muteGiftCards(predicate) {
  muted = predicate;
}

// Returns the card, or null when it is not shown here.
export function showGiftReceived(kind, gift = {}) {
  if (!KINDS[kind] || gift.fromDm || muted()) return null;
  let host;
  if (gift.channelCode) {
    host = seams.roomWindowHost(gift.channelCode);
    if (!host) return null;
  } else {
    host = popupLayer();
  }
  const seenKey = `zomel_gift_seen_${kind}_${gift.tier}_${gift.expiresAt || gift.duration}_${gift.from}`;
  if (local.get(seenKey)) return null;
  local.set(seenKey, Date.now());
  setTimeout(() => local.remove(seenKey), SEEN_MS);

  const card = document.createElement('div');
  card.className = 'gift-popup';
  card.style.setProperty('--gift-color', giftColour(gift.color));
  card.innerHTML = `<div class="gift-popup-box" aria-hidden="true">🎁</div>
<div class="gift-popup-icon">${iconMarkup(kind, gift)}</div>
<div class="gift-popup-title">🎁 Gift Received!</div>
<div class="gift-popup-text">${giftText(kind, gift)}</div>
<button type="button" class="gift-popup-close">Dismiss</button>
<div class="gift-popup-progress"><div class="gift-popup-progress-fill"></div></div>`;
  host.appendChild(card);

  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    card.classList.add('is-closing');
    setTimeout(() => card.remove(), FADE_MS);
  };
  card.querySelector('.gift-popup-close').addEventListener('click', close);
  requestAnimationFrame(() => card.classList.add('is-open'));
  setTimeout(() => card.classList.add('is-revealed'), REVEAL_MS);
  setTimeout(close, SHOW_MS);
  return card;
}

export function startGiftPopups() {
  for (const [name, { kind }] of Object.entries(GIFTS_RECEIVED)) onServerEvent(name, (p) => showGiftReceived(kind, p));
}
