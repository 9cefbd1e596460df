// The chat colour check that every styled colour passes, and how light a colour looks over black.
import { hexRgba, isHexColour } from '../util/colour.js';

// The named colours a member may write, with the RGB a page paints for each.
const NAMED = {
  red: [255, 0, 0], orange: [255, 165, 0], yellow: [255, 255, 0], green: [0, 128, 0], blue: [0, 0, 255],
  purple: [128, 0, 128], pink: [255, 192, 203], cyan: [0, 255, 255], magenta: [255, 0, 255], lime: [0, 255, 0],
  teal: [0, 128, 128], indigo: [75, 0, 130], violet: [238, 130, 238], gold: [255, 215, 0], silver: [192, 192, 192],
  black: [0, 0, 0], white: [255, 255, 255], gray: [128, 128, 128], grey: [128, 128, 128], brown: [165, 42, 42],
  navy: [0, 0, 128], maroon: [128, 0, 0], olive: [128, 128, 0], coral: [255, 127, 80], salmon: [250, 128, 114],
  crimson: [220, 20, 60], tomato: [255, 99, 71], orchid: [218, 112, 214], plum: [221, 160, 221],
  turquoise: [64, 224, 208], khaki: [240, 230, 140], lavender: [230, 230, 250], beige: [245, 245, 220],
  ivory: [255, 255, 240], chocolate: [210, 105, 30], tan: [210, 180, 140], skyblue: [135, 206, 235],
  royalblue: [65, 105, 225], hotpink: [255, 105, 180], deeppink: [255, 20, 147], springgreen: [0, 255, 127],
  forestgreen: [34, 139, 34], seagreen: [46, 139, 87], steelblue: [70, 130, 180], slateblue: [106, 90, 205],
  dodgerblue: [30, 144, 255], cornflowerblue: [100, 149, 237], mediumpurple: [147, 112, 219],
  darkred: [139, 0, 0], darkblue: [0, 0, 139], darkgreen: [0, 100, 0], darkorange: [255, 140, 0],
  lightblue: [173, 216, 230], lightgreen: [144, 238, 144], lightpink: [255, 182, 193],
  lightyellow: [255, 255, 224], lightgray: [211, 211, 211], lightgrey: [211, 211, 211],
};

const RGB = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(0|1|0?\.\d+)\s*)?\)$/i;
const HSL = /^hsl\(\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)%\s*,\s*(\d+(?:\.\d+)?)%\s*\)$/i;
const VAR = /^var\(--[A-Za-z0-9-]+\)$/;

// A colour value from a message or a setting: the trimmed value (a name in lower case), or null.
export function checkColour(value) {
  if (value === null || value === undefined) return null;
  const v = String(value).trim();
  if (isHexColour(v) || RGB.test(v) || HSL.test(v) || VAR.test(v)) return v;
  const name = v.toLowerCase();
  return Object.hasOwn(NAMED, name) ? name : null;
}

function hslRgb(h, s, l) {
  const sat = Math.min(s, 100) / 100;
  const lig = Math.min(l, 100) / 100;
  const k = (n) => (n + h / 30) % 12;
  const a = sat * Math.min(lig, 1 - lig);
  const f = (n) => lig - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [f(0) * 255, f(8) * 255, f(4) * 255];
}

// The colour's RGB and alpha as a page would paint it, or null when it cannot be painted here.
function paintable(v) {
  if (isHexColour(v)) return hexRgba(v);
  let m = RGB.exec(v);
  if (m) return [Math.min(255, +m[1]), Math.min(255, +m[2]), Math.min(255, +m[3]), m[4] === undefined ? 1 : +m[4]];
  m = HSL.exec(v);
  if (m) return [...hslRgb(+m[1] % 360, +m[2], +m[3]), 1];
  const named = NAMED[v.toLowerCase()];
  return named ? [...named, 1] : null;  // var() takes the page's value, which a lone colour cannot know
}

const lightCache = new Map();

// Whether a colour painted over black is too light to read on a light message bubble (brightness
// above 0.85). Computed as the painted pixel would be; a colour that cannot be painted is not light.
export function isTooLight(colour) {
  const key = String(colour);
  if (lightCache.has(key)) return lightCache.get(key);
  const c = paintable(key.trim());
  let light = false;
  if (c) {
    const [r, g, b] = c.slice(0, 3).map((x) => Math.round(x * c[3]));
    light = (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.85;
  }
  lightCache.set(key, light);
  return light;
}
