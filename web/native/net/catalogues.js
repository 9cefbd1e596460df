// Catalogue lookups shared by many screens (services, crowns, icons, highlights, gifts, perks) and
// their loaders.
import { api, assetUrl, readJson, token } from './api.js';
import { escapeHtml } from '../util/escape.js';
import { hexColour } from '../util/colour.js';
import { clientState, emptyServiceCatalog } from '../state/client-state.js';
import { atLevel } from '../state/user-rights.js';
import { capitalise } from '../util/capitalise.js';

const catalogListeners = [];

// Screens that show catalogue items redraw their chips after each load.
export function onCatalogLoaded(fn) {
  catalogListeners.push(fn);
}

export function displayCoins() {
  const w = clientState.wallet;
  return Math.trunc((Number(w.balance) || 0) / 100) + (Number(w.coins) || 0);
}

export function catalogLookup(category, id) {
  if (id === null || id === undefined || id === '') return null;
  const list = clientState.serviceCatalog[category === 'room_crown' ? 'crown' : category];
  if (!Array.isArray(list)) return null;
  return list.find((e) => e && String(e.id) === String(id)) || null;
}

const isImageRef = (v) => typeof v === 'string' && (v.startsWith('/') || v.startsWith('http://') || v.startsWith('https://'));

export function crownName(tier) {
  return catalogLookup('crown', tier)?.name || capitalise(String(tier ?? ''));
}

export function crownBadge(tier, cls, glow) {
  const crown = catalogLookup('crown', tier);
  const badge = crown?.badge;
  if (isImageRef(badge)) {
    const colour = hexColour(glow) || hexColour(crown.color) || '#FFD700';
    return `<img class="${escapeHtml(cls)}" src="${escapeHtml(assetUrl(badge))}" style="--cglow:${escapeHtml(colour)}" alt="">`;
  }
  return badge ? escapeHtml(badge) : '👑';
}

export function crownOrderKey(tier) {
  const active = (clientState.serviceCatalog.crown || []).filter((c) => c && c.active !== false);
  const at = tier ? active.findIndex((c) => String(c.id) === String(tier)) : -1;
  return at < 0 ? active.length + 1 : active.length - at;
}

// fallback is markup the caller owns (an emoji, usually).
export function iconOverride(name, fallback) {
  const entry = catalogLookup('icon', name);
  const badge = entry?.badge;
  if (isImageRef(badge)) {
    const scale = Number(entry.badgeScale) > 0 ? Number(entry.badgeScale) : 1;
    return `<img class="icon-override" src="${escapeHtml(assetUrl(badge))}" style="height:${scale}em" alt="">`;
  }
  return badge ? escapeHtml(badge) : fallback;
}

// Only colours that pass the hex check reach the page's custom properties; an entry without one is
// left out as if it had no colour.
export function applyHighlightColours(root = document.documentElement) {
  const list = (clientState.serviceCatalog.highlight || []).filter((h) => h && h.id && hexColour(h.color));
  for (const h of list) root.style.setProperty(`--hl--${h.id}`, hexColour(h.color));
  const pick = list.find((h) => h.active !== false) || list[0];
  root.style.setProperty('--premium-highlight', pick ? hexColour(pick.color) : '#F5B301');
}

const userPerkTier = () => catalogLookup('user', clientState.subscriptions.user?.tier);
export const userFeature = (name) => !!userPerkTier()?.[name];
export const roomFeature = (tier, name) => !!catalogLookup('room', tier)?.[name];
export const roomNameCharLimit = (tier) => Number(catalogLookup('room', tier)?.roomNameCharLimit) || 50;

// A feature of the user's own tier (the catalogue's featureScreenshare, featureKaraoke, featureYtmusic), which
// administrators and level 30 have without one.
export const hasPerk = (me, feature) => !!me && (atLevel(me, 30) || userFeature(feature));

export const canScreenShare = (me = clientState.me) => hasPerk(me, 'featureScreenshare');

export function applyServicesMenuVisibility(root = document) {
  const on = String(clientState.serverSettings.services_enabled) === 'true';
  for (const el of root.querySelectorAll('.room-menu-services-item')) el.style.display = on ? '' : 'none';
}

function catalogChanged() {
  if (typeof document !== 'undefined') applyHighlightColours();
  for (const fn of catalogListeners) {
    try { fn(); } catch (e) { console.error(e); }
  }
}

// The service catalogue needs the account; a failure keeps the old one.
export async function loadServices() {
  if (!token()) return;
  try {
    const res = await api('/api/services', { auth: true });
    if (!res.ok) return;
    clientState.serviceCatalog = { ...emptyServiceCatalog(), ...(await readJson(res)) };
    catalogChanged();
  } catch { /* keeps the old catalogue */ }
}

export async function loadGifts() {
  try {
    const res = await api('/api/gifts', { auth: true });
    if (!res.ok) return;
    const { gifts } = await readJson(res);
    if (Array.isArray(gifts) && gifts.length) clientState.giftCatalog = gifts;
  } catch { /* keeps the list */ }
}
