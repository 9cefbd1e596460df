// The rules of the services shop: durations and prices, what the wallet can pay, running
// subscriptions, room rights, which tabs a user sees, and the plan kinds beyond the tiers.
import { onServerEvent } from '../net/events/features.js';
import { clientState, spendable } from '../state/client-state.js';

export const SHOP_DURATIONS = Object.freeze([
  { months: 1, label: '1 Month', factor: 1, save: '' },
  { months: 3, label: '3 Months', factor: 2.7, save: 'Save 10%' },
  { months: 6, label: '6 Months', factor: 5, save: 'Save 17%' },
  { months: 9, label: '9 Months', factor: 7.2, save: 'Save 20%' },
  { months: 12, label: '1 Year', factor: 9, save: 'Save 25%' },
]);

const durationFor = (months) => SHOP_DURATIONS.find((d) => d.months === Number(months)) || SHOP_DURATIONS[0];
export const priceFor = (cost, months) => Math.round((Number(cost) || 0) * durationFor(months).factor);
export const periodText = (months) => (durationFor(months).months === 1 ? ' QV/mo' : ` QV/${durationFor(months).months}mo`);

// An item of c coins needs 100 × c of the hundredths the wallet can spend.
export const spendableCoins = (w = clientState.wallet) => Math.floor(spendable(w) / 100);
export const canPay = (coins, w = clientState.wallet) => spendable(w) >= 100 * (Number(coins) || 0);

export function isRunning(record, now = Date.now()) {
  if (!record || typeof record !== 'object' || record.tier === undefined || record.tier === null) return false;
  if (!record.expires_at) return true;
  const t = Date.parse(record.expires_at);
  return Number.isFinite(t) && t > now;
}

export const servicesEnabled = () => String(clientState.serverSettings.services_enabled) === 'true';

export const activeEntries = (list) => (Array.isArray(clientState.serviceCatalog[list]) ? clientState.serviceCatalog[list] : [])
  .filter((e) => e && typeof e === 'object' && e.active !== false && e.id !== undefined && e.id !== null);

// Senior moderators by room code, as the server last named them.
const seniors = new Map();
const idOf = (v) => (v && typeof v === 'object' ? v.user_id ?? v.userId ?? v.id : v);
function noteSeniors(p) {
  const code = p?.channelCode;
  if (typeof code !== 'string' || !Array.isArray(p.seniorEnforcers)) return;
  seniors.set(code, new Set(p.seniorEnforcers.map((v) => String(idOf(v)))));
}
export function startRoomRights() {
  onServerEvent('room:enforcer-updated', noteSeniors);
  onServerEvent('message-history', noteSeniors);
}

export function roomRights(code, me = clientState.me) {
  if (!code || !me) return false;
  const room = clientState.channels.find((c) => c && c.code === code);
  if (room && room.created_by !== undefined && room.created_by !== null && String(room.created_by) === String(me.id)) return true;
  return !!seniors.get(code)?.has(String(me.id));
}

// The plan kinds sold beside the tiers: catalogue list, subscription slot, tab and texts.
export const PLAN_KINDS = Object.freeze([
  { tab: 'voice', list: 'voicerec', slot: 'voiceRecording', subType: 'voicerec', label: '🎙️ Voice', colour: '#0EA5E9',
    name: 'Voice Recording',
    text: 'Sing solos and collabs in Studio — vocal effects, optional camera, and every other member\'s performances. Sold separately from User tiers and Name Color.' },
  { tab: 'soundfx', list: 'soundfx', slot: 'soundEffects', subType: 'soundfx', label: '🎚️ Sound FX', colour: '#E0457B', name: 'Sound FX',
    text: 'A built-in sound card for your mic — 15 reverb environments, echo, tone, ear monitor and your own saved settings. Open it with the 🎚️ FX button next to ⚙ in any room.' },
  { tab: 'gif', list: 'gif', slot: 'gif', subType: 'gif', label: '🎞️ GIF', colour: '#10B981', name: 'GIF Picker',
    text: 'Search and send GIFs in chat — trending and search powered by GIPHY. Use the GIF button in the message box on web and mobile, or type /gif and a search.' },
]);

export function shopTabs({ rights }) {
  const tabs = [['user', '👤 User']];
  if (rights) tabs.push(['room', '🏠 Room']);
  tabs.push(['crown', '👑 Crown'], ['giftroom', '🎁 Gift Room'], ['badge', '🏅 Badge'], ['id', '🪪 ID']);
  if (activeEntries('highlight').length) tabs.push(['highlight', '✨ Highlight']);
  for (const p of PLAN_KINDS) if (activeEntries(p.list).length) tabs.push([p.tab, p.label]);
  tabs.push(['settings', '⚙️ Settings']);
  return tabs;
}

// "Clips up to 2 min 30 s", "45 s".
export function clipLength(seconds) {
  const n = Math.max(0, Math.floor(Number(seconds) || 0));
  if (n < 60) return `${n} s`;
  const rest = n % 60;
  return `${Math.floor(n / 60)} min${rest ? ` ${rest} s` : ''}`;
}

export function daysLeftText(expiresAt, now = Date.now()) {
  const days = Math.floor((Date.parse(expiresAt) - now) / 86400000);
  if (!(days > 0)) return 'Expires today';
  return days === 1 ? '1 day left' : `${days} days left`;
}
