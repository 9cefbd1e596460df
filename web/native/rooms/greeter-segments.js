// The greeter's segments: read from the stored configuration, drawn into the editable field, and read
// back from whatever the field holds after the user styled it.
import { formatAt, ZWSP } from '../chat/markup.js';
import { el } from '../ui/elements.js';
import { hex6Colour } from '../util/colour.js';
import { isRecord } from '../util/records.js';

export const GREETER_LIMIT = 500;
export const NAME_PLACEHOLDER = '{{username}}';

function segment(v) {
  if (!isRecord(v) || typeof v.text !== 'string') return null;
  return { text: v.text, color: hex6Colour(v.color) ? v.color.toLowerCase() : null, bold: !!v.bold, italic: !!v.italic,
    underline: !!v.underline };
}

// greeter_config as the channel record keeps it (JSON text, or an object): unreadable or missing
// gives no segments and no image.
export function parseGreeterConfig(value) {
  let v = value;
  if (typeof v === 'string') {
    try { v = JSON.parse(v); } catch { v = null; }
  }
  if (!isRecord(v)) return { segments: [], image_url: null };
  const segments = (Array.isArray(v.segments) ? v.segments : []).map(segment).filter(Boolean);
  return { segments, image_url: typeof v.image_url === 'string' && v.image_url ? v.image_url : null };
}

const sameStyle = (a, b) => a.color === b.color && a.bold === b.bold && a.italic === b.italic && a.underline === b.underline;
const NEWLINE = () => ({ text: '\n', color: null, bold: false, italic: false, underline: false });

// Each text piece takes its colour, bold, italic and underline from its ancestors; BR, and a DIV or
// P after earlier content, add a line break without style; same styles merge; empty pieces go.
export function readSegments(field) {
  const pieces = [];
  const walk = (parent) => {
    for (let n = parent.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 3) {
        const f = formatAt(n, field);
        pieces.push({ text: n.data.split(ZWSP).join(''), color: hex6Colour(f.color) || null, bold: f.bold, italic: f.italic,
          underline: f.underline });
      } else if (n.nodeType === 1) {
        if (n.tagName === 'BR') {
          pieces.push(NEWLINE());
        } else {
          if ((n.tagName === 'DIV' || n.tagName === 'P') && pieces.some((p) => p.text)) pieces.push(NEWLINE());
          walk(n);
        }
      }
    }
  };
  walk(field);
  const merged = [];
  for (const p of pieces) {
    if (!p.text) continue;
    const last = merged[merged.length - 1];
    if (last && sameStyle(last, p)) last.text += p.text;
    else merged.push({ ...p });
  }
  return merged;
}

export const withoutBlank = (segments) => segments.filter((s) => s.text.trim() !== '');
export const greeterLength = (segments) => segments.reduce((n, s) => n + [...s.text].length, 0);

// The stored segments as the field's content: a styled span per segment, line breaks as BR.
export function drawSegments(field, segments) {
  field.replaceChildren();
  for (const s of segments) {
    s.text.split('\n').forEach((line, i) => {
      if (i > 0) field.append(document.createElement('br'));
      if (!line) return;
      const span = el('span', '', line);
      if (s.color) span.style.color = s.color;
      if (s.bold) span.style.fontWeight = 'bold';
      if (s.italic) span.style.fontStyle = 'italic';
      if (s.underline) span.style.textDecoration = 'underline';
      field.append(span);
    });
  }
}
