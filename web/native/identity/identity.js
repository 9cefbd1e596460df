// How a person is drawn anywhere: the shown name, the initial, the name in its colour and text effect, and
// the avatar (a picture only from http(s) or the application's own origin, else the initial).
import { assetUrl } from '../net/api.js';
import { MUTED, userColour } from '../util/colour.js';
import { text } from '../messages/message-basics.js';

export const AVATAR_SHAPES = ['circle', 'rounded', 'squircle', 'hex', 'diamond'];

// A friend or user record in either spelling; fallback when it carries no name at all.
export function shownName(record, fallback = '?') {
  const r = record || {};
  return text(r.display_name) || text(r.displayName) || text(r.username) || fallback;
}

// The first character of the trimmed name, upper-cased; a whole emoji, never half of one.
export function initialOf(name) {
  const first = [...text(name).trim()][0];
  return first ? first.toUpperCase() : '?';
}

// A role's text effect names a class of the style sheet, so only letters, digits, "_" and "-" pass.
export function textEffectClasses(role) {
  const fx = role?.text_effect;
  return typeof fx === 'string' && /^[A-Za-z0-9_-]+$/.test(fx) ? ['un-fx', fx] : [];
}

const appOrigin = () => {
  const o = typeof location === 'undefined' ? '' : location.origin;
  return o && o !== 'null' ? o : '';
};

// The address a picture may load from, or '' when it may not: http(s) as given, paths on the server
// through the asset rule, addresses of the application's own pages; any other scheme is refused.
export function pictureUrl(value) {
  const v = text(value).trim();
  if (!v || v.startsWith('//')) return '';
  if (/^https?:\/\//i.test(v)) return v;
  if (/^[a-z][a-z0-9+.-]*:/i.test(v)) return appOrigin() && v.startsWith(`${appOrigin()}/`) ? v : '';
  return assetUrl(v);
}

export const shapeClass = (shape) => `avatar-${AVATAR_SHAPES.includes(shape) ? shape : 'circle'}`;

const PROFILE_KEYS = ['displayName', 'username', 'avatar', 'avatarShape', 'bio', 'badgeDisplay'];

// What a profile change ("user-profile-changed") carries: only the keys it holds count, so a change of
// the shape alone never blanks a name. null without a user id.
export function profileChange(p) {
  if (!p || typeof p !== 'object' || p.userId === undefined || p.userId === null || p.userId === '') return null;
  const fields = {};
  for (const k of PROFILE_KEYS) if (Object.prototype.hasOwnProperty.call(p, k) && p[k] !== undefined) fields[k] = p[k];
  return { userId: p.userId, fields, has: (k) => Object.prototype.hasOwnProperty.call(fields, k) };
}

// Fills an avatar box: the picture, falling back to the initial on the name colour when it is
// refused or fails to load. Children marked data-keep (a status dot) stay.
export function fillAvatar(box, { picture, name, colour } = {}) {
  if (!box) return;
  for (const child of [...box.children]) if (!child.hasAttribute('data-keep')) child.remove();
  for (const node of [...box.childNodes]) if (node.nodeType === 3) node.remove();
  const showInitial = () => {
    box.querySelector(':scope > .avatar-pic')?.remove();
    const span = document.createElement('span');
    span.className = 'avatar-initial';
    span.textContent = initialOf(name);
    box.style.background = colour || '';
    box.prepend(span);
  };
  const url = pictureUrl(picture);
  if (!url) { showInitial(); return; }
  box.style.background = '';
  const img = document.createElement('img');
  img.className = 'avatar-pic';
  img.alt = '';
  img.addEventListener('error', showInitial, { once: true });
  img.src = url;
  box.prepend(img);
}

// A new avatar element of the given classes (the shape class included by the caller).
export function avatarElement(className, options) {
  const box = document.createElement('div');
  box.className = className;
  fillAvatar(box, options);
  return box;
}

// The name element: text, colour and the role's text effect.
export function nameElement(tag, className, record, name = shownName(record)) {
  const el = document.createElement(tag);
  el.className = className;
  for (const c of textEffectClasses(record?.role)) el.classList.add(c);
  el.textContent = name;
  el.style.color = userColour(record) || MUTED;
  return el;
}
