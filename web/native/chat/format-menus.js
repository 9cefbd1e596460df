// The editor's font menu and colour picker: built from the chat fonts and the theme's palette,
// placed above their buttons, closed by a choice, a press outside or Escape.
import { button, el } from '../ui/elements.js';
import { openPopup, PRESSES } from '../ui/popup.js';
import { popoverZ } from '../ui/stacking.js';
import { hex6Colour } from '../util/colour.js';
import { fontFamily } from '../messages/chat-fonts.js';
import { addCustomColour, colourLabel, customColours, fontChoices, palette, removeCustomColour } from './text-style.js';

const EDGE = 4;
const GAP = 8;

// A press inside the menu keeps the caret and selection where they are in the editor.
function menuButton(cls, text, options) {
  const b = button(cls, text, options);
  b.addEventListener('mousedown', (e) => e.preventDefault());
  return b;
}

// root, built, as the popup at its button: a press outside both closes it (the button toggles it).
function show(root, anchor, place, onClose) {
  const popup = openPopup(root, { place, zIndex: popoverZ(), closeOn: PRESSES, inside: (e) => anchor.contains(e.target),
    onClose: () => onClose?.() });
  return { root, close: popup.close };
}

const clampLeft = (left, width) => Math.max(EDGE, Math.min(left, (window.innerWidth || 0) - width - EDGE));

// options: { anchor, current (font key or null), onChoose(key), onClose }
export function openFontMenu({ anchor, current, onChoose, onClose }) {
  const root = el('div', 'rt-font-menu');
  root.append(el('div', 'rt-font-menu-title', 'Font'));
  for (const choice of fontChoices()) {
    const active = (choice.key || null) === (current || null);
    const item = menuButton(active ? 'rt-font-item active' : 'rt-font-item', '');
    const label = el('span', 'rt-font-label', choice.label);
    if (choice.key) label.style.fontFamily = fontFamily(choice.key) || '';
    item.append(label, el('span', 'rt-font-check', active ? '✓' : ''));
    item.addEventListener('click', () => {
      menu.close();
      onChoose(choice.key || null);
    });
    root.append(item);
  }
  const menu = show(root, anchor, () => {
    const a = anchor.getBoundingClientRect();
    root.style.top = `${Math.max(EDGE, a.top - root.offsetHeight - GAP)}px`;
    root.style.left = `${clampLeft(a.left, root.offsetWidth)}px`;
  }, onClose);
  return menu;
}

// options: { anchor, current (colour or null), onChoose(colour or null, { close }), onClose }
export function openColourPicker({ anchor, current, onChoose, onClose }) {
  const root = el('div', 'fmt-color-picker');
  let picker = null;
  const choose = (value, close) => {
    if (close) picker.close();
    onChoose(value);
    if (!close) header.lastChild.textContent = colourLabel(value);
  };

  const header = el('div', 'fmt-color-header');
  header.append(el('span', 'fmt-color-title', 'Text Color'), el('span', 'fmt-color-current', colourLabel(current)));
  const row = el('div', 'fmt-color-row');
  const free = el('input', 'fmt-color-free');
  free.type = 'color';
  free.title = 'Pick any color';
  free.value = hex6Colour(current) ? current.toLowerCase() : '#000000';
  const hex = el('input', 'fmt-color-hex');
  hex.type = 'text';
  hex.placeholder = '#000000';
  hex.maxLength = 7;
  hex.title = 'Hex color';
  const add = menuButton('fmt-color-add', '+', { title: 'Add to custom colors' });
  row.append(free, hex, add);
  const custom = el('div', 'fmt-color-custom');
  const grid = el('div', 'fmt-color-grid');
  root.append(header, row, custom, grid);

  const typedHex = () => {
    const v = hex.value.trim();
    const withHash = v && !v.startsWith('#') ? `#${v}` : v;
    return hex6Colour(withHash) ? withHash.toLowerCase() : null;
  };
  free.addEventListener('input', () => choose(free.value.toLowerCase(), false));
  hex.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const v = typedHex();
    if (v) choose(v, true);
  });
  hex.addEventListener('change', () => {
    const v = typedHex();
    if (v) choose(v, false);
  });
  add.addEventListener('click', () => {
    addCustomColour(typedHex() || free.value);
    drawCustom();
  });

  function swatch(value, title) {
    const s = menuButton('fmt-color-swatch', '', { title });
    if (value) s.style.background = value;
    else s.classList.add('fmt-color-default');
    if ((value || null) === (current ? current.toLowerCase() : null)) s.classList.add('active');
    s.addEventListener('click', () => choose(value, true));
    return s;
  }

  function drawCustom() {
    const list = customColours();
    custom.replaceChildren();
    custom.style.display = list.length ? '' : 'none';
    if (!list.length) return;
    custom.append(el('div', 'fmt-color-section', `Custom (${list.length}/5)`));
    const items = el('div', 'fmt-color-custom-list');
    for (const c of list) {
      const cell = el('span', 'fmt-color-custom-item');
      const remove = menuButton('fmt-color-remove', '×', { title: 'Remove' });
      remove.addEventListener('click', () => {
        removeCustomColour(c);
        drawCustom();
      });
      cell.append(swatch(c, c.toUpperCase()), remove);
      items.append(cell);
    }
    custom.append(items);
  }

  drawCustom();
  grid.append(swatch(null, 'Default color'), ...palette().map((p) => swatch(p.value, p.label)));
  picker = show(root, anchor, () => {
    const a = anchor.getBoundingClientRect();
    root.style.top = `${a.top - root.offsetHeight - GAP}px`;
    root.style.left = `${Math.max(EDGE, a.right - root.offsetWidth)}px`;
  }, onClose);
  return picker;
}
