// The checks the moderation and report dialogs make before anything is sent: user names, amounts,
// display names and screenshots.
export const USERNAME_MAX = 26;
export const USERNAME_HINT = '1-26 characters — letters, numbers, spaces, symbols all allowed';
const CONTROL = /[\u0000-\u001f\u007f]/;

// { ok, text }: the live hint of the Edit Username field.
export function checkUsername(value, current) {
  const name = String(value ?? '').trim();
  if (!name) return { ok: false, text: USERNAME_HINT, neutral: true };
  if (Array.from(name).length > USERNAME_MAX) return { ok: false, text: 'Too long — maximum 26 characters' };
  if (CONTROL.test(name)) return { ok: false, text: 'No control characters allowed' };
  if (current !== undefined && current !== null && name === String(current)) return { ok: false, text: "That's already their username" };
  return { ok: true, text: 'Looks good' };
}

const wholeNumber = (value) => {
  const text = String(value ?? '').trim();
  if (!text) return NaN;
  const n = Number(text);
  return Number.isFinite(n) ? Math.round(n) : NaN;
};

// Add Currency: whole coins from 1 to 1,000,000; anything else is refused (null).
export function currencyAmount(value) {
  const n = wholeNumber(value);
  return n >= 1 && n <= 1000000 ? n : null;
}

// The balance editor: a non-zero whole change from -10,000,000 to 10,000,000, else null.
export function balanceChange(value) {
  const n = wholeNumber(value);
  return Number.isFinite(n) && n !== 0 && Math.abs(n) <= 10000000 ? n : null;
}

export const newBalance = (current, change) => Math.max(0, (Number(current) || 0) + (Number(change) || 0));

// A display name an administrator sets: at least 5 characters, else it is not sent.
export const displayNameAccepted = (name) => Array.from(String(name ?? '')).length >= 5;

export const SCREENSHOT_LIMIT = 3;
const SCREENSHOT_BYTES = 2 * 1024 * 1024;
export const DETAILS_MAX = 1000;
export const NOTE_MAX = 200;
const SCREENSHOT_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'];

// Why a screenshot cannot be added (held counts those kept and those uploading), or null.
export function screenshotProblem(file, held) {
  if (held >= SCREENSHOT_LIMIT) return `Up to ${SCREENSHOT_LIMIT} screenshots`;
  if (!file || !SCREENSHOT_TYPES.includes(String(file.type).toLowerCase())) return 'Only images allowed (png, jpg, gif, webp)';
  if (file.size > SCREENSHOT_BYTES) return 'Screenshot too large (max 2 MB)';
  return null;
}
