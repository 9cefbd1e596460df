// Name colours painted by marker colours (QVNameGradients): the colour values a name may take, the
// user markers that stand for gradients and rainbows, and the style sheet that paints them.
const VIVID = ['#F03E3E', '#F76707', '#F59F00', '#37B24D', '#1C7ED6', '#7048E8', '#D6336C'];
const CLASSIC = ['#FF0000', '#FF7F00', '#FFFF00', '#00FF00', '#0000FF', '#4B0082', '#9400D3'];
const VIVID_MARKER = '#8B00F9';
const CLASSIC_MARKER = '#8B00FA';
const HEX6 = /^#[0-9A-F]{6}$/i;

// ---- Colour values ----

const isHex = (v) => typeof v === 'string' && HEX6.test(v);
const upper = (v) => String(v).toUpperCase();

function gradientStops(value) {
  if (typeof value !== 'string' || !value.startsWith('GRADIENT:')) return null;
  const stops = value.slice(9).split(',');
  if (stops.length !== 7 || !stops.every(isHex)) return null;
  return stops.map(upper);
}
const validStops = (list) => Array.isArray(list) && list.length === 7 && list.every(isHex);

// The value in its stored form, or null when it is none of the forms.
function checkedValue(value) {
  if (isHex(value)) return upper(value);
  if (value === 'RAINBOW' || value === 'RAINBOW_CLASSIC') return value;
  const stops = gradientStops(value);
  return stops ? `GRADIENT:${stops.join(',')}` : null;
}

const hex2 = (n) => `0${n.toString(16)}`.slice(-2).toUpperCase();
// "#RRGGBB" of three whole channel values.
const hexOf = (rgb) => `#${rgb.map(hex2).join('')}`;
function UserMarkerColor(userId, animated) {
  const u = Number(userId) & 65535;
  return hexOf([112 + (u >> 12), ((u >> 6) & 63) + (animated ? 64 : 0), 192 + (u & 63)]);
}
function rgbOf(hex) {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}
function isAnimatedMarker(colour) {
  if (!isHex(colour)) return false;
  const c = rgbOf(colour);
  return c[0] >= 112 && c[0] <= 127 && c[1] >= 64 && c[1] <= 127 && c[2] >= 192;
}
const hasId = (id) => id !== undefined && id !== null && id !== '';

// The inline colour a value is painted with: a marker for rainbows and gradients, the colour itself.
function paintColour(value, userId, animate) {
  const stops = gradientStops(value);
  if (animate && hasId(userId) && (value === 'RAINBOW' || value === 'RAINBOW_CLASSIC' || stops)) return UserMarkerColor(userId, true);
  if (value === 'RAINBOW') return VIVID_MARKER;
  if (value === 'RAINBOW_CLASSIC') return CLASSIC_MARKER;
  if (stops) return hasId(userId) ? UserMarkerColor(userId, false) : null;
  return isHex(value) ? upper(value) : null;
}

function stopsOf(value) {
  const v = typeof value === 'string' ? value.toUpperCase() : value;
  if (value === 'RAINBOW' || v === VIVID_MARKER) return VIVID.slice();
  if (value === 'RAINBOW_CLASSIC' || v === CLASSIC_MARKER) return CLASSIC.slice();
  return gradientStops(value);
}

// ---- Gradient names ----

const gradients = {};
gradients[CLASSIC_MARKER] = CLASSIC.slice();
let sheetBuilds = 0;

// The marker colours an inline style sets as the text colour, in every form a page writes: a
// "color" declaration at the start or after ";" or a blank (so never background-color or another
// "-color"), a blank after the colon or none, "#" and six hexadecimal digits in any case, or
// rgb(r, g, b) with blanks after the commas or without.
const COLOUR_DECL = /(?:^|[; ])color: ?(#[0-9a-f]{6}|rgb\((\d{1,3}),( ?)(\d{1,3}),\3(\d{1,3})\))(?=$|[;\s!])/gi;
function markersOfStyle(style) {
  const found = [];
  let m;
  COLOUR_DECL.lastIndex = 0;
  while ((m = COLOUR_DECL.exec(String(style || '')))) {
    const hex = m[2] === undefined ? m[1].toUpperCase()
      : hexOf([m[2], m[4], m[5]].map((n) => Math.min(255, Number(n))));
    if (mayBeMarker(hex) && !found.includes(hex)) found.push(hex);
  }
  return found;
}
// User markers (red 0x70-0x7F, green to 0x7F, blue from 0xC0) and the classic rainbow's; the vivid
// rainbow's marker is the main style sheet's.
function mayBeMarker(hex) {
  if (hex === CLASSIC_MARKER) return true;
  const c = rgbOf(hex);
  return c[0] >= 112 && c[0] <= 127 && c[1] <= 127 && c[2] >= 192;
}

// Elements painted with a marker carry a class named after it, so that the sheet's rules are
// looked up by class: thousands of attribute-substring rules would make every style
// recalculation of the page take seconds.
const TAG = /^qvng-[0-9a-f]{6}$/;
const markerClass = (marker) => `qvng-${marker.slice(1).toLowerCase()}`;
function tag(el) {
  if (!el || el.nodeType !== 1) return;
  const want = markersOfStyle(el.getAttribute('style')).map(markerClass);
  const list = el.classList;
  [...list].forEach((c) => { if (TAG.test(c) && !want.includes(c)) list.remove(c); });
  want.forEach((c) => { if (!list.contains(c)) list.add(c); });
}
function tagTree(node) {
  if (!node || node.nodeType !== 1) return;
  tag(node);
  node.querySelectorAll('[style]').forEach(tag);
}
function watchMarkers() {
  tagTree(document.documentElement);
  if (typeof MutationObserver !== 'function') return;
  new MutationObserver((records) => {
    records.forEach((r) => {
      if (r.type === 'attributes') tag(r.target);
      else r.addedNodes.forEach(tagTree);
    });
  }).observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'class'] });
}

const CLIP = '-webkit-background-clip:text;background-clip:text;-webkit-text-fill-color:transparent;';
const ANIM = 'qv-rainbow-name 6s linear infinite';

function sheetText() {
  let css = '@keyframes qv-rainbow-name{to{background-position:-200% 0}}\n' +
    '.ncs-window.ncs-flow.ncs-is-rainbow .ncs-preview-name{background-image:var(--ncgf);background-size:200% 100%;' +
    `${CLIP}animation:${ANIM}}\n` +
    '@media (prefers-reduced-motion:no-preference){.perf-mode .ncs-window.ncs-flow.ncs-is-rainbow .ncs-preview-name{' +
    `animation:${ANIM} !important}}\n`;
  Object.keys(gradients).forEach((marker) => {
    const stops = gradients[marker];
    const sel = `.${markerClass(marker)}`;
    if (!isAnimatedMarker(marker)) {
      css += `${sel}{background-image:linear-gradient(90deg,${stops.join(',')});${CLIP}}\n`;
      return;
    }
    css += `${sel}{background-image:linear-gradient(90deg,${stops.concat(stops[0]).join(',')});` +
      `background-size:200% 100%;${CLIP}animation:${ANIM}}\n` +
      `@media (prefers-reduced-motion:no-preference){.perf-mode ${sel}{animation:${ANIM} !important}}\n` +
      `.qv-idle ${sel}{animation-play-state:paused}\n` +
      `@media (prefers-reduced-motion:reduce){${sel}{animation:none !important}}\n`;
  });
  return css;
}

function rebuildSheet() {
  let el = document.getElementById('qv-name-gradients');
  if (!el) {
    el = document.createElement('style');
    el.id = 'qv-name-gradients';
    document.head.appendChild(el);
  }
  el.textContent = sheetText();
  sheetBuilds += 1;
}

function store(marker, stops) {
  if (validStops(stops)) gradients[marker] = stops.map(upper);
  else delete gradients[marker];
}
const markerKey = (marker) => {
  const m = typeof marker === 'string' ? marker.toUpperCase() : '';
  return isHex(m) && m !== CLASSIC_MARKER ? m : null;
};

export const QVNameGradients = {
  // The colour values, for the shop and the studio.
  isHex,
  gradientStops,
  classicStops() { return CLASSIC.slice(); },
  rgbOf,
  hexOf,
  UserMarkerColor,
  isAnimatedMarker,
  paintColour,
  stopsOf,
  checkedValue,
  markersOfStyle,
  markerClass,
  get(marker) { const s = gradients[upper(marker)]; return s ? s.slice() : null; },
  markers() { return Object.keys(gradients); },
  builds() { return sheetBuilds; },
  set(marker, stops) {
    const m = markerKey(marker);
    if (!m) return;
    store(m, stops);
    rebuildSheet();
  },
  setAll(map) {
    if (!map || typeof map !== 'object' || Array.isArray(map)) return;
    Object.keys(gradients).forEach((m) => { if (m !== CLASSIC_MARKER) delete gradients[m]; });
    Object.keys(map).forEach((marker) => {
      const m = markerKey(marker);
      if (m && validStops(map[marker])) store(m, map[marker]);
    });
    rebuildSheet();
  },
  onSubUpdated(record) {
    if (!record || typeof record !== 'object' || !hasId(record.userId)) return;
    const animated = UserMarkerColor(record.userId, true);
    const still = UserMarkerColor(record.userId, false);
    const sub = typeof record.subColor === 'string' ? record.subColor.toUpperCase() : '';
    if (sub === animated) {
      delete gradients[still];
      store(animated, record.nameGradient);
    } else {
      delete gradients[animated];
      store(still, record.nameGradient);
    }
    rebuildSheet();
  },
};

// The sheet in the page and the marker classes on every name in it, for the life of the page.
export function startNameGradients() {
  rebuildSheet();
  watchMarkers();
}
