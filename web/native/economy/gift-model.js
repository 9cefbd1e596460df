// What a gift is made of: the five kinds (their titles are the window titles of popout-options.js),
// the durations with their price factors, the tiers a kind offers from the catalogue, the upgrade
// lock of colour gifts, and the price in whole coins.
import { tierColour } from './elements.js';

const GIFT_KINDS = Object.freeze({
  color: { list: 'user', icon: '🎁', noun: 'color', button: 'Gift Color', event: 'gift-user-color', lock: true, fallback: '#a78bfa' },
  badge: { list: 'badge', icon: '🏅', noun: 'badge', button: 'Gift Badge', event: 'gift-user-badge', fallback: '#a78bfa' },
  crown: { list: 'crown', icon: '👑', noun: 'crown', button: 'Gift Crown', event: 'gift-user-crown', fallback: '#facc15' },
  highlight: { list: 'highlight', icon: '✨', noun: 'highlight', button: 'Gift Highlight', event: 'gift-user-highlight',
    fallback: '#F5B301' },
  namecolor: { list: 'namecolor', icon: '🎨', noun: 'name color', button: 'Gift Name Color', event: 'gift-user-namecolor',
    fallback: '#7E22CE' },
});

export const kindName = (kind) => (Object.hasOwn(GIFT_KINDS, kind) ? kind : 'color');
export const giftKind = (kind) => GIFT_KINDS[kindName(kind)];

// The refusal the server answers a kind's gift with.
export const insufficientEvent = (kind) => `${giftKind(kind).event.replace('gift-user-', 'gift-')}-insufficient`;

// Price factors as fractions, so that a week of 30 QV is exactly 7 and never 7.000000000000001.
export const GIFT_DURATIONS = Object.freeze([
  { value: 'w1', label: '1 Week', small: '≈¼ mo', num: 7, den: 30 },
  { value: 'w2', label: '2 Weeks', small: '≈½ mo', num: 14, den: 30 },
  { value: 1, label: '1 Month', small: '', num: 1, den: 1 },
  { value: 3, label: '3 Months', small: '×3', num: 3, den: 1 },
  { value: 6, label: '6 Months', small: '×6', num: 6, den: 1 },
  { value: 9, label: '9 Months', small: '×9', num: 9, den: 1 },
  { value: 12, label: '1 Year', small: '×12', num: 12, den: 1 },
]);
const MONTH = GIFT_DURATIONS[2];

export const durationOf = (value) => GIFT_DURATIONS.find((d) => String(d.value) === String(value)) || MONTH;

export const giftPrice = (monthly, duration) => {
  const d = durationOf(duration?.value ?? duration);
  return Math.max(1, Math.ceil(((Number(monthly) || 0) * d.num) / d.den));
};

export const affordable = (balance, total) => (Number(balance) || 0) >= total;

// The tiers of a kind: every active entry of its catalogue list.
export function giftTiers(kind, catalog) {
  const k = giftKind(kind);
  const list = Array.isArray(catalog?.[k.list]) ? catalog[k.list] : [];
  return list.filter((e) => e && typeof e === 'object' && e.active !== false && e.id !== undefined && e.id !== null)
    .map((e) => ({
      id: String(e.id),
      name: typeof e.name === 'string' && e.name ? e.name : String(e.id),
      color: tierColour(e.color, k.fallback),
      cost: Number(e.cost_qv) || 0,
      icon: typeof e.badge === 'string' ? e.badge : '',
      freePick: !!e.freePick,
    }));
}

// Tier ids a colour gift may not offer: the target's own tier and every tier before it.
export function lockedTiers(kind, tiers, currentTier) {
  if (!giftKind(kind).lock || currentTier === undefined || currentTier === null || currentTier === '') return new Set();
  const at = tiers.findIndex((t) => t.id === String(currentTier));
  return new Set(at < 0 ? [] : tiers.slice(0, at + 1).map((t) => t.id));
}
