// The default room settings as stored ("zomel_rt_default", the JSON of a format record with the
// view settings): their rules, and the format an empty editor starts with.
import { hex6Colour } from '../util/colour.js';
import { fontFamily } from '../messages/chat-fonts.js';
import { local } from '../state/storage.js';

export const DEFAULT_KEY = 'zomel_rt_default';

// A format record from outside, or null when any field it holds fails its rule.
export function validFormat(v) {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
  const f = { size: null, color: null, font: null, bold: false, italic: false, underline: false };
  if (v.size !== undefined && v.size !== null) {
    if (v.size !== 'm' && v.size !== 'l') return null;
    f.size = v.size;
  }
  if (v.color !== undefined && v.color !== null) {
    if (!hex6Colour(v.color)) return null;
    f.color = v.color.toLowerCase();
  }
  if (v.font !== undefined && v.font !== null) {
    if (typeof v.font !== 'string' || !/^[A-Za-z0-9-]+$/.test(v.font) || !fontFamily(v.font)) return null;
    f.font = v.font;
  }
  for (const k of ['bold', 'italic', 'underline', 'showTimestamps', 'showTrivia']) {
    if (v[k] !== undefined && typeof v[k] !== 'boolean') return null;
    if (k in f) f[k] = !!v[k];
  }
  return f;
}

// The whole stored record ({ format, showTimestamps, showTrivia }) from its JSON text, or null.
export function parseRoomDefault(text) {
  if (typeof text !== 'string' || !text) return null;
  let v;
  try { v = JSON.parse(text); } catch { return null; }
  const format = validFormat(v);
  if (!format) return null;
  return { format, showTimestamps: v.showTimestamps, showTrivia: v.showTrivia };
}

// The format an empty editor starts with; missing or unreadable: all off.
export const readRoomDefault = () => parseRoomDefault(local.get(DEFAULT_KEY))?.format || validFormat({});
