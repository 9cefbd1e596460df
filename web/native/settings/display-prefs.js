// The four display pickers of the Layout page: stored on this device, applied at once, and the
// text size handed to every other window.
import { broadcastFontSize } from '../session/broadcasts.js';
import { local } from '../state/storage.js';
import { button } from '../ui/elements.js';
import { byId } from '../util/dom.js';

const PICKERS = [
  { id: 'density-picker', attr: 'density', key: 'zomel-density',
    values: [['cozy', 'Cozy'], ['compact', 'Compact'], ['spacious', 'Spacious']] },
  { id: 'font-size-picker', attr: 'fontsize', key: 'zomel-fontsize',
    values: [['normal', 'Normal'], ['small', 'Small'], ['large', 'Large'], ['x-large', 'Extra Large']] },
  { id: 'emoji-size-picker', attr: 'emojisize', key: 'zomel-emojisize',
    values: [['normal', 'Normal'], ['small', 'Small'], ['large', 'Large'], ['x-large', 'Extra Large']] },
  { id: 'image-mode-picker', attr: 'image-mode', key: 'zomel-image-mode',
    values: [['thumbnail', 'Thumbnails'], ['full', 'Full Size']] },
];

// The stored value when it is one of the picker's, else its default.
function storedChoice(picker) {
  const v = local.get(picker.key);
  return picker.values.some(([value]) => value === v) ? v : picker.values[0][0];
}

function apply(picker, value) {
  const root = document.documentElement;
  if (picker.attr === 'image-mode') document.body?.classList.toggle('image-mode-full', value === 'full');
  else root.setAttribute(`data-${picker.attr}`, value);
}

export function applyDisplayPrefs() {
  for (const p of PICKERS) apply(p, storedChoice(p));
}

function choose(picker, value) {
  if (!picker.values.some(([v]) => v === value)) return;
  local.set(picker.key, value);
  apply(picker, value);
  markChosen(picker, value);
  if (picker.attr === 'fontsize') broadcastFontSize(value);
}

function markChosen(picker, value) {
  for (const b of byId(picker.id)?.querySelectorAll('button') || []) {
    const on = b.dataset[datasetName(picker.attr)] === value;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', String(on));
  }
}

const datasetName = (attr) => attr.replace(/-([a-z])/g, (_, c) => c.toUpperCase());

export function drawDisplayPrefs() {
  for (const p of PICKERS) {
    const box = byId(p.id);
    if (!box) continue;
    if (!box.childElementCount) {
      for (const [value, label] of p.values) {
        const b = button('picker-option', label, { onClick: () => choose(p, value) });
        b.dataset[datasetName(p.attr)] = value;
        box.append(b);
      }
    }
    markChosen(p, storedChoice(p));
  }
}
