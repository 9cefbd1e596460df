// The Color Studio dialog: a name colour picked in a square and a hue strip, by hex, from the palette,
// recent picks or the screen, or as a rainbow or a 7-colour gradient, with previews on the chat
// backgrounds, their contrast, and a save that waits for the server.
import { el } from '../ui/elements.js';
import { escapeHtml as esc } from '../util/escape.js';
import { QVNameGradients as NG } from './name-gradients.js';

const BACKGROUNDS = [{ colour: '#D4D0CA', label: 'Chat' }, { colour: '#E1DFDC', label: 'Room window' }];
const READABLE = 3;
const SAVE_WAIT_MS = 8000;
const CLOSE_AFTER_SAVE_MS = 900;
const MASK_W = 120;
const MASK_H = 100;

// ---- Readability ----

function luminance(hex) {
  const c = NG.rgbOf(hex).map((x) => {
    const v = x / 255;
    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  });
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}
export function contrast(a, b) {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}
export const readable = (hex) => BACKGROUNDS.every((b) => contrast(hex, b.colour) >= READABLE);

export function hsvHex(h, s, v) {
  const f = (n) => {
    const k = (n + h / 60) % 6;
    return v - v * s * Math.max(0, Math.min(k, 4 - k, 1));
  };
  return NG.hexOf([f(5), f(3), f(1)].map((x) => Math.round(x * 255)));
}
function hexHsv(hex) {
  const c = NG.rgbOf(hex).map((x) => x / 255);
  const max = Math.max(c[0], c[1], c[2]);
  const d = max - Math.min(c[0], c[1], c[2]);
  let h = 0;
  if (d) {
    if (max === c[0]) h = ((c[1] - c[2]) / d) % 6;
    else if (max === c[1]) h = (c[2] - c[0]) / d + 2;
    else h = (c[0] - c[1]) / d + 4;
    h = (h * 60 + 360) % 360;
  }
  return { h, s: max ? d / max : 0, v: max, grey: !d };
}

// The brightest readable colour of a hue and saturation: 1 when full brightness reads, else found
// by bisection in 18 steps, keeping the readable lower bound.
export function highestReadable(h, s) {
  if (readable(hsvHex(h, s, 1))) return 1;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 18; i++) {
    const mid = (lo + hi) / 2;
    if (readable(hsvHex(h, s, mid))) lo = mid;
    else hi = mid;
  }
  return lo;
}

// ---- The studio ----

let studio = null;

export function closeStudio() {
  if (!studio) return;
  clearTimeout(studio.saveTimer);
  clearTimeout(studio.closeTimer);
  document.removeEventListener('keydown', studio.onKey, true);
  studio.el.remove();
  studio = null;
}

const studioValue = (st) => {
  if (st.mode === 'rainbow') return 'RAINBOW';
  if (st.mode === 'classic') return 'RAINBOW_CLASSIC';
  if (st.mode === 'gradient') return `GRADIENT:${st.stops.join(',')}`;
  return st.plain;
};
const allowed = (st, hex) => st.free || st.palette.includes(hex);

function expandHex(text) {
  let t = String(text || '').trim();
  if (t && !t.startsWith('#')) t = `#${t}`;
  if (/^#[0-9a-f]{3}$/i.test(t)) t = `#${t[1]}${t[1]}${t[2]}${t[2]}${t[3]}${t[3]}`;
  return NG.isHex(t) ? t.toUpperCase() : null;
}

function contrastLabel(st, background) {
  if (st.mode === 'gradient') return { text: '✨ Custom', low: false };
  if (st.mode === 'classic') return { text: '🌈 Classic', low: false };
  if (st.mode === 'rainbow') return { text: '🌈 Rainbow', low: false };
  const ratio = contrast(st.plain, background);
  const word = ratio < READABLE && st.free ? 'Light' : ratio < 4.5 ? 'Good' : 'Great';
  return { text: `${ratio.toFixed(1)}:1 ${word}`, low: ratio < READABLE && st.free };
}

function warningText(st) {
  if (st.mode === 'gradient') return '✓ Gradient — your 7 colors';
  if (st.mode === 'classic') return '✓ Classic rainbow';
  if (st.mode === 'rainbow') return '✓ Vivid rainbow';
  if (readable(st.plain)) return '✓ Readable on the chat background';
  return st.free ? 'Light color — may be hard to read on the chat background (you can still save it).' : '';
}

function swatchHtml(cls, colour, title, data) {
  const style = colour ? ` style="background:${colour}"` : '';
  return `<button type="button" class="ncs-swatch ${cls}"${style} title="${title}" ${data}></button>`;
}

function previewsHtml(st) {
  const name = esc(st.opts.ownName);
  const initial = esc((Array.from(st.opts.ownName.trim())[0] || '?').toUpperCase());
  return BACKGROUNDS.map((b, i) => `<div class="ncs-preview" style="background:${b.colour}">` +
    `<div class="ncs-preview-label">${b.label}</div>` +
    `<div class="ncs-preview-row"><span class="ncs-preview-avatar">${initial}</span><span class="ncs-preview-name">${name}</span>` +
    `<span class="ncs-preview-time">now</span><span class="ncs-contrast" data-bg="${i}"></span></div>` +
    '<div class="ncs-preview-msg">Loving my new color ✨</div></div>').join('');
}

function pickerHtml() {
  const dropper = typeof window.EyeDropper === 'function'
    ? '<button type="button" class="ncs-eyedropper" title="Pick a color from the screen">💧</button>' : '';
  return '<div class="ncs-picker"><div class="ncs-square" tabindex="0" role="slider" aria-label="Saturation and brightness">' +
    `<canvas class="ncs-mask" width="${MASK_W}" height="${MASK_H}"></canvas><span class="ncs-cursor"></span></div>` +
    '<input type="range" class="ncs-hue" min="0" max="359" step="1" aria-label="Hue">' +
    `<div class="ncs-hex-row"><input type="text" class="ncs-hex" maxlength="7" spellcheck="false" aria-label="Hex color">${dropper}` +
    '<button type="button" class="ncs-surprise">Surprise me</button></div>' +
    '<div class="ncs-hint">Shaded area = light colors that may be hard to read on the chat background (still allowed).</div></div>';
}

function gradientHtml(st) {
  const modes = swatchHtml('ncs-sw-classic', '', 'Classic', 'data-mode="classic"') +
    swatchHtml('ncs-sw-vivid', '', 'Vivid', 'data-mode="rainbow"') + swatchHtml('ncs-sw-custom', '', 'Custom', 'data-mode="gradient"');
  const stops = st.stops.map((c, i) =>
    `<button type="button" class="ncs-stop" data-stop="${i}" title="Color ${i + 1}" aria-label="Color ${i + 1}"></button>`).join('');
  return `<div class="ncs-group"><div class="ncs-group-title">${st.opts.animate ? 'Animated gradient' : 'Gradient'}</div>` +
    `<div class="ncs-swatches">${modes}</div><div class="ncs-gradient-editor" hidden><div class="ncs-stops">${stops}</div>` +
    '<div class="ncs-hint">Tap a color, then set it with the picker above.</div>' +
    '<button type="button" class="link-btn ncs-reverse">Reverse</button> ' +
    '<button type="button" class="link-btn ncs-classic-reset">Start from classic rainbow</button></div></div>';
}

const groupHtml = (title, swatches) =>
  `<div class="ncs-group"><div class="ncs-group-title">${title}</div><div class="ncs-swatches">${swatches}</div></div>`;

function recentSwatch(v) {
  if (NG.isHex(v)) return swatchHtml('ncs-sw-colour', v, v, `data-colour="${v}"`);
  const stops = NG.stopsOf(v);
  return swatchHtml('ncs-sw-recent-grad', `linear-gradient(90deg,${stops.join(',')})`, 'Recent', `data-value="${esc(v)}"`);
}

function studioMarkup(st) {
  const o = st.opts;
  const palette = st.palette.length ? groupHtml(st.free ? 'Quick picks' : 'Your palette',
    st.palette.map((c) => swatchHtml('ncs-sw-colour', c, c, `data-colour="${c}"`)).join('')) : '';
  const recent = st.recent.length ? groupHtml('Recent', st.recent.map(recentSwatch).join('')) : '';
  const resetTitle = o.tierColour ? 'Go back to your tier color' : 'Go back to the default color';
  return '<div class="ncs-window" role="dialog" aria-label="Color Studio">' +
    '<div class="ncs-head"><div><div class="ncs-title">Color Studio</div>' +
    `<div class="ncs-sub">${esc(o.tierName)} · ${st.free ? 'any color' : 'curated palette'} · change any time</div></div>` +
    '<button type="button" class="ncs-close" title="Close" aria-label="Close">✕</button></div>' +
    `<div class="ncs-previews">${previewsHtml(st)}</div>${st.free ? pickerHtml() : ''}${st.free ? gradientHtml(st) : ''}` +
    `${palette}${recent}` +
    '<div class="ncs-warning-row"><span class="ncs-warning"></span><button type="button" class="link-btn ncs-readable">Make readable</button></div>' +
    '<div class="ncs-status" role="status"></div>' +
    `<div class="ncs-footer"><button type="button" class="btn btn-secondary ncs-reset"${st.current ? '' : ' disabled'} title="${resetTitle}">` +
    'Reset</button><button type="button" class="btn btn-secondary ncs-cancel">Cancel</button>' +
    '<button type="button" class="btn btn-primary ncs-save" disabled>Save color</button></div></div>';
}

function drawMask(st) {
  const canvas = st.el.querySelector('.ncs-mask');
  let ctx = null;
  try { ctx = canvas?.getContext ? canvas.getContext('2d') : null; } catch { ctx = null; }
  const hue = Math.round(st.h);
  if (!ctx || st.maskHue === hue) return;
  st.maskHue = hue;
  ctx.clearRect(0, 0, MASK_W, MASK_H);
  ctx.beginPath();
  ctx.moveTo(0, 0);
  for (let x = 0; x <= MASK_W; x += 2) ctx.lineTo(x, (1 - highestReadable(hue, x / MASK_W)) * MASK_H);
  ctx.lineTo(MASK_W, 0);
  ctx.closePath();
  ctx.fillStyle = 'rgba(212, 208, 202, .72)';
  ctx.fill();
  ctx.setLineDash([3, 3]);
  ctx.strokeStyle = 'rgba(42, 41, 37, .55)';
  ctx.stroke();
}

function render(st) {
  const value = studioValue(st);
  const win = st.el.querySelector('.ncs-window');
  const attrs = st.opts.paint(value);
  win.className = `ncs-window ${attrs.classes.join(' ')}`;
  win.style.cssText = attrs.style;
  const plainShown = st.mode === 'plain' ? st.plain : '';
  st.el.querySelectorAll('.ncs-preview-name').forEach((n) => { n.style.color = plainShown; });
  st.el.querySelectorAll('.ncs-contrast').forEach((n) => {
    const label = contrastLabel(st, BACKGROUNDS[Number(n.getAttribute('data-bg'))].colour);
    n.textContent = label.text;
    n.classList.toggle('low', label.low);
  });
  const warning = warningText(st);
  st.el.querySelector('.ncs-warning').textContent = warning;
  st.el.querySelector('.ncs-readable').hidden = !(st.mode === 'plain' && st.free && !readable(st.plain));
  st.el.querySelector('.ncs-save').disabled = st.saving || !!st.badHex || value === st.initial;
  st.el.querySelectorAll('.ncs-swatch').forEach((b) => {
    const on = (b.getAttribute('data-mode') && b.getAttribute('data-mode') === st.mode) ||
      (st.mode === 'plain' && b.getAttribute('data-colour') === st.plain) || (b.getAttribute('data-value') === value);
    b.classList.toggle('selected', !!on);
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
  });
  const editor = st.el.querySelector('.ncs-gradient-editor');
  if (editor) editor.hidden = st.mode !== 'gradient';
  st.el.querySelectorAll('.ncs-stop').forEach((b, i) => {
    b.style.background = st.stops[i];
    b.classList.toggle('selected', i === st.edit);
  });
  const custom = st.el.querySelector('.ncs-sw-custom');
  if (custom) custom.style.background = `linear-gradient(90deg,${st.stops.join(',')})`;
  const square = st.el.querySelector('.ncs-square');
  if (square) {
    square.style.setProperty('--ncs-hue', String(Math.round(st.h)));
    const cursor = st.el.querySelector('.ncs-cursor');
    cursor.style.left = `${st.s * 100}%`;
    cursor.style.top = `${(1 - st.v) * 100}%`;
    square.setAttribute('aria-valuetext', `saturation ${Math.round(st.s * 100)}%, brightness ${Math.round(st.v * 100)}%`);
    st.el.querySelector('.ncs-hue').value = String(Math.round(st.h));
    const field = st.el.querySelector('.ncs-hex');
    if (document.activeElement !== field) field.value = st.mode === 'gradient' ? st.stops[st.edit] : st.plain;
    drawMask(st);
  }
}

// A colour picked anywhere: the edited stop in gradient mode, else the plain colour.
function pick(st, hex, fromPicker) {
  if (!allowed(st, hex)) return false;
  if (st.mode === 'gradient') st.stops[st.edit] = hex;
  else { st.mode = 'plain'; st.plain = hex; }
  if (!fromPicker) {
    const hsv = hexHsv(hex);
    if (!hsv.grey) st.h = hsv.h;
    st.s = hsv.s;
    st.v = hsv.v;
  }
  render(st);
  return true;
}
const clamp01 = (x) => Math.min(1, Math.max(0, x));
const fromHsv = (st) => { pick(st, hsvHex(st.h, st.s, st.v), true); };

function bindPicker(st) {
  const square = st.el.querySelector('.ncs-square');
  if (!square) return;
  const at = (e) => {
    const r = square.getBoundingClientRect();
    if (!r.width || !r.height) return;
    st.s = clamp01((e.clientX - r.left) / r.width);
    st.v = 1 - clamp01((e.clientY - r.top) / r.height);
    fromHsv(st);
  };
  square.addEventListener('pointerdown', (e) => {
    at(e);
    square.focus();
    const move = (m) => { at(m); };
    const up = () => { document.removeEventListener('pointermove', move); document.removeEventListener('pointerup', up); };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
  });
  square.addEventListener('keydown', (e) => {
    const step = e.shiftKey ? 0.1 : 0.02;
    const moves = { ArrowLeft: ['s', -step], ArrowRight: ['s', step], ArrowUp: ['v', step], ArrowDown: ['v', -step] };
    const m = moves[e.key];
    if (!m) return;
    e.preventDefault();
    st[m[0]] = clamp01(st[m[0]] + m[1]);
    fromHsv(st);
  });
  st.el.querySelector('.ncs-hue').addEventListener('input', (e) => {
    st.h = Number(e.target.value) || 0;
    fromHsv(st);
  });
  const field = st.el.querySelector('.ncs-hex');
  // While the field holds text that is no colour, there is nothing to save: Save would otherwise
  // send the colour shown before, which is not what the member typed.
  field.addEventListener('input', () => {
    const hex = expandHex(field.value);
    st.badHex = !hex;
    if (hex) pick(st, hex, false);
    else st.el.querySelector('.ncs-save').disabled = true;
  });
  field.addEventListener('blur', () => { st.badHex = false; render(st); });
  field.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const hex = expandHex(field.value);
    if (!hex) return;
    pick(st, hex, false);
    if (studioValue(st) !== st.initial) save(st, studioValue(st));
  });
  const dropper = st.el.querySelector('.ncs-eyedropper');
  if (dropper) {
    dropper.addEventListener('click', () => {
      new window.EyeDropper().open().then((r) => {
        const hex = expandHex(r?.sRGBHex);
        if (hex && studio === st) pick(st, hex, false);
      }, () => {});
    });
  }
  st.el.querySelector('.ncs-surprise').addEventListener('click', () => {
    const h = Math.random() * 360;
    const s = 0.55 + Math.random() * 0.4;
    st.h = h;
    st.s = s;
    st.v = Math.max(0.2, highestReadable(h, s) - 0.01 - Math.random() * 0.25);
    if (st.mode !== 'gradient') st.mode = 'plain';
    fromHsv(st);
  });
}

function bindSwatches(st) {
  st.el.querySelectorAll('.ncs-swatch').forEach((b) => {
    b.addEventListener('click', () => {
      const mode = b.getAttribute('data-mode');
      const colour = b.getAttribute('data-colour');
      const value = b.getAttribute('data-value');
      if (mode) st.mode = mode;
      else if (colour) { st.mode = 'plain'; pick(st, colour, false); return; }
      else if (value && NG.gradientStops(value)) { st.stops = NG.gradientStops(value); st.mode = 'gradient'; }
      else if (value === 'RAINBOW') st.mode = 'rainbow';
      else if (value === 'RAINBOW_CLASSIC') st.mode = 'classic';
      render(st);
    });
  });
  st.el.querySelectorAll('.ncs-stop').forEach((b) => {
    b.addEventListener('click', () => {
      st.edit = Number(b.getAttribute('data-stop'));
      const hsv = hexHsv(st.stops[st.edit]);
      if (!hsv.grey) st.h = hsv.h;
      st.s = hsv.s;
      st.v = hsv.v;
      render(st);
    });
  });
  const reverse = st.el.querySelector('.ncs-reverse');
  if (reverse) {
    reverse.addEventListener('click', () => {
      st.stops.reverse();
      st.edit = 6 - st.edit;
      render(st);
    });
    st.el.querySelector('.ncs-classic-reset').addEventListener('click', () => {
      st.stops = NG.classicStops();
      render(st);
    });
  }
}

const SAVED = {
  rainbow: '✓ Saved — your name is a rainbow now 🌈',
  gradient: '✓ Saved — your 7 colors are live ✨',
  colour: '✓ Saved — everyone sees your new color now.',
  reset: '✓ Reset to your default color.',
};

// Saving waits for the server's word: nothing is claimed before its acknowledgement.
function save(st, value) {
  const status = st.el.querySelector('.ncs-status');
  const button = st.el.querySelector('.ncs-save');
  const socket = st.opts.socket();
  if (st.saving) return;
  if (!socket || typeof socket.emit !== 'function' || socket.connected === false) {
    status.textContent = 'Not connected.';
    return;
  }
  st.saving = true;
  button.disabled = true;
  status.textContent = 'Saving…';
  let done = false;
  const finish = () => {
    done = true;
    st.saving = false;
    clearTimeout(st.saveTimer);
  };
  st.saveTimer = setTimeout(() => {
    if (done || studio !== st) return;
    finish();
    status.textContent = 'No response — please try again.';
    render(st);
  }, SAVE_WAIT_MS);
  socket.emit('set-namecolor', { color: value }, (answer) => {
    if (done || studio !== st) return;
    finish();
    if (!answer?.ok) {
      status.textContent = typeof answer?.error === 'string' && answer.error ? answer.error : 'Could not save your color.';
      render(st);
      return;
    }
    st.opts.onSaved(value, NG.isHex(answer.effective) ? answer.effective.toUpperCase() : null);
    const stops = NG.gradientStops(value);
    st.initial = value;
    status.textContent = value === null ? SAVED.reset : stops ? SAVED.gradient
      : value === 'RAINBOW' || value === 'RAINBOW_CLASSIC' ? SAVED.rainbow : SAVED.colour;
    render(st);
    st.closeTimer = setTimeout(() => { if (studio === st) closeStudio(); }, CLOSE_AFTER_SAVE_MS);
  });
}

// options: { free, palette, recent, current, animate, tierName, tierColour, defaultColour, ownName, zIndex,
//   paint(value) -> { classes, style }, socket(), bringToFront(overlay), onSaved(value, effective) }.
export function openStudio(o) {
  closeStudio();
  const free = o.free;
  const palette = o.palette;
  const recent = o.recent.filter((v) => free || (NG.isHex(v) && palette.includes(v)));
  const current = o.current;
  const own = NG.gradientStops(current);
  const stops = own || NG.classicStops();
  const first = (NG.isHex(current) && current) || (own && own[0]) || palette[0] || o.tierColour || o.defaultColour;
  let mode = current === 'RAINBOW' ? 'rainbow' : current === 'RAINBOW_CLASSIC' ? 'classic' : own ? 'gradient' : 'plain';
  if (!free) mode = 'plain';
  const hsv = hexHsv(first);
  const st = { opts: o, free, palette, recent, current, mode, plain: first, stops, edit: 0,
    h: hsv.h, s: hsv.s, v: hsv.v, saving: false, maskHue: null };
  // The value at opening; Save waits for a change from it. A member without a colour of his own has
  // none, so the colour shown first is a change he may save as it is.
  st.initial = current ? studioValue(st) : null;
  const overlay = el('div', 'color-studio-overlay');
  overlay.id = 'color-studio-overlay';
  overlay.style.zIndex = String(o.zIndex);
  overlay.innerHTML = studioMarkup(st);
  st.el = overlay;
  studio = st;
  overlay.addEventListener('click', (e) => { if (e.target === overlay) closeStudio(); });
  overlay.querySelector('.ncs-close').addEventListener('click', closeStudio);
  overlay.querySelector('.ncs-cancel').addEventListener('click', closeStudio);
  overlay.querySelector('.ncs-save').addEventListener('click', () => { save(st, studioValue(st)); });
  overlay.querySelector('.ncs-reset').addEventListener('click', () => { save(st, null); });
  overlay.querySelector('.ncs-readable').addEventListener('click', () => {
    if (st.mode !== 'plain') return;
    const keep = st.h;
    st.v = Math.min(st.v, highestReadable(st.h, st.s) - 0.005);
    st.h = keep;
    fromHsv(st);
  });
  st.onKey = (e) => { if (e.key === 'Escape' && studio === st) { e.preventDefault(); closeStudio(); } };
  document.addEventListener('keydown', st.onKey, true);
  bindPicker(st);
  bindSwatches(st);
  document.body.appendChild(overlay);
  o.bringToFront(overlay);
  render(st);
  const focus = overlay.querySelector('.ncs-square') || overlay.querySelector('.ncs-swatch.selected') || overlay.querySelector('.ncs-close');
  focus.focus();
  return overlay;
}

export const studioIsOpen = () => !!studio;
