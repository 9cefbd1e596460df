// The sheet of the music and karaoke playlist views: one at a time over its view, its name field and
// Replace button, the free name it suggests, and its requests with the buttons held.
import { button, el } from '../ui/elements.js';

const NAME_CUT = 70;
const FIELD_MAX = 80;

// The sheets of one view: cls is the view's class prefix; headRow puts the title and ✕ in a row of their
// own; placeholder is the name field's, if any.
export const sheetsOver = (host, cls, { headRow = false, placeholder = '' } = {}) => ({ host, cls, headRow, placeholder, shown: null });

export function closeSheet(sheets) {
  if (!sheets.shown) return;
  sheets.shown.remove();
  sheets.shown = null;
}

// A new sheet titled title over the view, in place of one open; build(card) fills it. Escape, ✕ and a press
// beside the card close it; its keys stay in it.
export function openSheet(sheets, title, build) {
  closeSheet(sheets);
  const { cls } = sheets;
  const sheet = el('div', `${cls}-sheet`);
  const card = el('div', `${cls}-sheet-card`);
  const x = button(`${cls}-sheet-close`, '✕', { title: 'Close' });
  x.addEventListener('click', () => closeSheet(sheets));
  if (sheets.headRow) {
    const head = el('div', `${cls}-sheet-head`);
    head.append(el('span', `${cls}-sheet-title`, title), x);
    card.appendChild(head);
  } else {
    card.append(el('div', `${cls}-sheet-title`, title), x);
  }
  sheet.appendChild(card);
  sheet.addEventListener('pointerdown', (e) => { if (e.target === sheet) closeSheet(sheets); });
  sheet.addEventListener('keydown', (e) => { e.stopPropagation(); if (e.key === 'Escape') closeSheet(sheets); });
  build(card);
  sheets.host.appendChild(sheet);
  sheets.shown = sheet;
  card.querySelector('input')?.focus();
  return card;
}

function nameField(sheets, value) {
  const f = el('input', `${sheets.cls}-name-input`);
  f.type = 'text';
  f.maxLength = FIELD_MAX;
  f.value = value;
  if (sheets.placeholder) f.placeholder = sheets.placeholder;
  return f;
}

// The name field holding value and the button beside it (class cls, text label): a press with a name
// typed runs submit(name, the trimmed name); an empty field takes the focus back.
export function namePrompt(sheets, value, cls, label, submit) {
  const field = nameField(sheets, value);
  const go = button(cls, label, { onClick: () => {
    const name = field.value.trim();
    if (name) submit(name); else field.focus();
  } });
  return [field, go];
}

// The Replace of a playlist's row: the first press asks (asking is its text then), the second runs replace.
export function replaceButton(sheets, { title, asking }, replace) {
  let armed = false;
  const b = button(`${sheets.cls}-sheet-replace`, 'Replace', { title, onClick: () => {
    if (armed) { replace(); return; }
    armed = true;
    b.textContent = asking;
  } });
  return b;
}

// base cut to 70 characters, else with " 2", " 3", … up to " last" the first that no name in names is,
// compared case-insensitively; base itself when all of those are taken.
export function freeName(base, names, last = Infinity) {
  const b = Array.from(String(base)).slice(0, NAME_CUT).join('');
  const taken = new Set((names || []).map((n) => String(n).toLowerCase()));
  if (!taken.has(b.toLowerCase())) return b;
  for (let i = 2; i <= last; i++) if (!taken.has(`${b} ${i}`.toLowerCase())) return `${b} ${i}`;
  return b;
}

// A sheet's request: every button of its card off while it runs; on success the sheet closes and done(body)
// runs, on a failure the buttons come back and failed(error) runs.
export function sendFromSheet(sheets, card, request, done, failed) {
  holdButtons(card, true);
  request().then((d) => { closeSheet(sheets); done(d); }).catch((e) => { holdButtons(card, false); failed(e); });
}

function holdButtons(card, on) {
  card.querySelectorAll('button').forEach((b) => { b.disabled = on; });
}
