// The display-name rules of Edit Profile: the nickname tier and its character limit, the clean-up,
// the checks, and what Save sends.
import { levelOrRoleLevel } from '../state/user-rights.js';
import { catalogLookup } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { colourStudioBridge } from '../state/colour-studio-bridge.js';

const NAME_MIN = 5;
const DEFAULT_LIMIT = 20;
const STAFF_LIMIT = 40;
const NO_TIER_HINT = 'Get a color subscription to set a custom nickname.';
const ALLOWED = /^[\p{L}\p{N}\p{S}\p{M}\p{P} _]+$/u;

const tierId = (t) => (typeof t === 'string' && t ? t : typeof t?.id === 'string' && t.id ? t.id : null);

// The active name-colour tier from the Color Studio when it is there, else the active user
// subscription, else the record's sub tier.
function nicknameTier(me = clientState.me, state = clientState) {
  const perk = tierId(colourStudioBridge()?.call('_ncPerkTier'));
  if (perk) return perk;
  const sub = state.subscriptions.user;
  const expires = Date.parse(sub?.expires_at ?? '');
  if (tierId(sub?.tier) && (Number.isNaN(expires) || expires > Date.now())) return sub.tier;
  return tierId(me?.subTier);
}

// { enabled, hint } without a tier; with one also { limit, maxLength } for the field.
export function displayNameRules({ me = clientState.me, tier = nicknameTier(me), currentLength = 0 } = {}) {
  if (!tier) return { enabled: false, hint: NO_TIER_HINT };
  const own = Number(catalogLookup('user', tier)?.nicknameCharLimit);
  let limit = own > 0 ? Math.floor(own) : DEFAULT_LIMIT;
  if (me?.isAdmin || levelOrRoleLevel(me) >= 30) limit = Math.max(limit, STAFF_LIMIT);
  return { enabled: true, limit, maxLength: Math.max(limit, currentLength), minLength: NAME_MIN,
    hint: `Letters, numbers, symbols/emoji, and spaces (${NAME_MIN}–${limit} chars)` };
}

export const cleanDisplayName = (value) => String(value ?? '').trim().replace(/\s+/g, ' ');

// Lengths count as the name field counts them (its minimum and maximum length), so that the field and
// the check never disagree about a name.
export function displayNameError(name, limit) {
  const { length } = name;
  if (length < NAME_MIN) return `Display name must be at least ${NAME_MIN} characters`;
  if (length > limit) return `Display name too long (max ${limit} chars)`;
  if (!ALLOWED.test(name)) return 'Display name has invalid characters';
  return null;
}

// What Save does with the name field: { rename } (a name to send, or null) or { error }. Only a
// changed name is checked, so an unchanged one above a lowered limit never blocks saving the bio.
export function planRename(fieldValue, currentName, rules) {
  if (!rules?.enabled) return { rename: null };
  const name = cleanDisplayName(fieldValue);
  if (name === cleanDisplayName(currentName)) return { rename: null };
  const error = displayNameError(name, rules.limit);
  return error ? { error } : { rename: name };
}
