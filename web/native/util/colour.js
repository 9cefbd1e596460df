// Colours from outside: only these forms may reach a style.

// "#" and 3 to 8 hexadecimal digits, else nothing.
export const hexColour = (value) => (/^#[0-9a-f]{3,8}$/i.test(String(value ?? '')) ? String(value) : '');

// "#rrggbb" only, else nothing.
export const hex6Colour = (value) => (/^#[0-9a-f]{6}$/i.test(String(value ?? '')) ? String(value) : '');

export const MUTED = 'var(--text-muted)';

// A user's own name colour: the subscription colour, else the role's, else nothing.
export function userColour(user) {
  if (!user || typeof user !== 'object') return '';
  const role = user.role && typeof user.role === 'object' ? user.role.color : '';
  return hexColour(user.subColor) || hexColour(role) || hexColour(user.roleColor);
}
