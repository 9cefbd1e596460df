// Colours from outside: only these forms may reach a style.

// "#" and 3, 4, 6 or 8 hexadecimal digits: the forms a style paints (5 or 7 digits paint nothing).
const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

export const isHexColour = (value) => typeof value === 'string' && HEX.test(value);

// The hex colour as given, else nothing.
export const hexColour = (value) => (isHexColour(value) ? value : '');

// "#rrggbb" only (what a colour field takes and the stored choices keep), else nothing.
export const hex6Colour = (value) => (isHexColour(value) && value.length === 7 ? value : '');

// [red, green, blue, alpha 0..1] of a hex colour, the short forms standing for their doubled digits; else null.
export function hexRgba(value) {
  if (!isHexColour(value)) return null;
  let d = value.slice(1);
  if (d.length <= 4) d = [...d].map((c) => c + c).join('');
  const n = (i) => parseInt(d.slice(i, i + 2), 16);
  return [n(0), n(2), n(4), d.length === 8 ? n(6) / 255 : 1];
}

export const MUTED = 'var(--text-muted)';

// A user's own name colour: the subscription colour, else the role's, else nothing.
export function userColour(user) {
  if (!user || typeof user !== 'object') return '';
  const role = user.role && typeof user.role === 'object' ? user.role.color : '';
  return hexColour(user.subColor) || hexColour(role) || hexColour(user.roleColor);
}
