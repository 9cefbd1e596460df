// Small builders the economy screens share: icons that are pictures only for server paths and
// http(s) addresses, checked tier colours, number and date texts.
import { pictureUrl } from '../identity/identity.js';
import { el } from '../ui/elements.js';
import { hexColour } from '../util/colour.js';

// A tier or highlight colour as a style may take it, else the fallback.
export const tierColour = (value, fallback) => hexColour(value) || fallback;

const isIconPicture = (v) => typeof v === 'string' && ((v.startsWith('/') && !v.startsWith('//')) || /^https?:\/\//i.test(v));

// A catalogue icon as text: its emoji, or nothing when it names a picture.
export const iconText = (badge) => (typeof badge === 'string' && !isIconPicture(badge) ? badge : '');

// A catalogue icon: a picture for a server path or an http(s) address, else its text (an emoji),
// else the fallback text.
export function iconNode(badge, fallback, cls = 'svc-icon') {
  if (isIconPicture(badge)) {
    const url = pictureUrl(badge);
    if (url) {
      const img = el('img', `${cls} ${cls}-img`);
      img.alt = '';
      img.src = url;
      img.addEventListener('error', () => img.replaceWith(el('span', cls, fallback)), { once: true });
      return img;
    }
  }
  return el('span', cls, iconText(badge) || fallback);
}

export const grouped = (n) => (Number(n) || 0).toLocaleString();

const asDate = (v) => {
  const t = typeof v === 'number' ? v : Date.parse(v);
  return Number.isFinite(t) ? new Date(t) : null;
};
export const shortDate = (v) => asDate(v)?.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' }) ?? '';
export const shortDateTime = (v) => asDate(v)?.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric',
  minute: '2-digit' }) ?? '';
