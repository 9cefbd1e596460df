// The chat fonts a member may write with [font=KEY], and the font map from each key to its CSS family list.
const BUILT_IN = [
  { key: 'vibes', label: 'Great Vibes', family: 'Great Vibes', fallback: 'cursive', src_url: '/fonts/GreatVibes-Regular.ttf', format: 'truetype' },
  { key: 'priestacy', label: 'Priestacy', family: 'Priestacy', fallback: 'cursive', src_url: '/fonts/Priestacy.otf', format: 'opentype' },
  { key: 'rustic', label: 'Rustic Roadway', family: 'Rustic Roadway', fallback: 'cursive', src_url: '/fonts/RusticRoadway.otf', format: 'opentype' },
  { key: 'segoe', label: 'Segoe Print', family: 'Segoe Print', fallback: 'cursive', src_url: '/fonts/segoepr.ttf', format: 'truetype' },
];

let fonts = BUILT_IN;
let map = new Map();

// Quotes, backslashes and control characters could end the CSS string a family is written in.
const cssSafe = (text) => String(text ?? '').replace(/['"\\\u0000-\u001f\u007f]/g, '').trim();

function familyList(font) {
  const family = cssSafe(font.family || font.label || font.key);
  const fallback = /^[A-Za-z-]+$/.test(String(font.fallback || '')) ? font.fallback : 'cursive';
  const written = /^[A-Za-z0-9_-]+$/.test(family) ? family : `'${family}'`;
  return `${written}, ${fallback}`;
}

function rebuild() {
  map = new Map();
  for (const f of fonts) {
    if (f && typeof f.key === 'string' && f.key && !map.has(f.key.toLowerCase())) map.set(f.key.toLowerCase(), familyList(f));
  }
}
rebuild();

export const chatFonts = () => fonts;

// A non-empty list from the server replaces the fonts; anything else keeps them.
export function setChatFonts(list) {
  if (Array.isArray(list) && list.length) fonts = list.filter((f) => f && typeof f === 'object');
  rebuild();
}

// KEY (any case) to its family list, or null.
export const fontFamily = (key) => map.get(String(key ?? '').toLowerCase()) || null;

export const fontFamilies = () => [...map.values()];
