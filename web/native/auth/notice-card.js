// The sign-in notice's card and its overlay: badge, title, message, details, note or countdown and
// up to three actions, drawn as nodes (outside text stays text), with its keys and focus.
import { button, el } from '../ui/elements.js';

const TONE_COLOURS = { danger: '#e5484d', warning: '#e8930c', info: '#3b82f6' };
const OVERLAY_Z = 2147483000;
const FADE_MS = 220;
const PRIMARY_FOCUS_MS = 40;

// Icons drawn for this client; constant markup, never built from outside text.
const P = 'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';
const ICONS = {
  ban: '<circle cx="12" cy="12" r="9"/><path d="M5.6 5.6l12.8 12.8"/>',
  shield: '<path d="M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z"/>',
  lock: '<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>',
  clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/>',
  user: '<circle cx="12" cy="8" r="4"/><path d="M4 21c1.5-4 4.5-6 8-6s6.5 2 8 6"/>',
  key: '<circle cx="8" cy="15" r="4"/><path d="M11 12l9-9M17 6l3 3"/>',
  mail: '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>',
  wifi: '<path d="M2 9a15 15 0 0 1 20 0M5 12.5a10 10 0 0 1 14 0M8.5 16a5 5 0 0 1 7 0"/><circle cx="12" cy="19.5" r="1"/>',
  wrench: '<path d="M14.7 6.3a4 4 0 0 0 5 5L13 18a2.1 2.1 0 0 1-3-3l6.7-6.7a4 4 0 0 0-2-2z"/>',
  window: '<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9h18"/>',
  info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/>',
  alert: '<path d="M12 3l10 18H2z"/><path d="M12 10v4M12 17h.01"/>',
  exit: '<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9"/>',
  close: '<path d="M6 6l12 12M18 6L6 18"/>',
};
const icon = (name) => `<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true" ${P}>` +
  `${ICONS[name] || ICONS.alert}</svg>`;

const STYLE = [
  '.qvan-overlay{--qvan-bg:#ffffff;--qvan-fg:#1f2330;--qvan-muted:#6b7180;--qvan-line:rgba(20,24,40,.1);',
  '--qvan-btn:#eef0f5;--qvan-accent:var(--auth-accent,#6366f1);--qvan-accent-2:var(--auth-accent-2,#8b5cf6);',
  `position:fixed;inset:0;z-index:${OVERLAY_Z};display:flex;align-items:center;justify-content:center;`,
  'background:rgba(10,12,20,.45);backdrop-filter:blur(6px);-webkit-backdrop-filter:blur(6px);',
  'opacity:0;transition:opacity .2s ease;font-family:inherit}',
  '.qvan-overlay.qvan-in{opacity:1}',
  '[data-theme="nord"] .qvan-overlay,.qvan-overlay.qvan-dark{--qvan-bg:#232834;--qvan-fg:#eceff4;--qvan-muted:#a3abbd;',
  '--qvan-line:rgba(255,255,255,.08);--qvan-btn:#2e3440}',
  '.qvan-win .qvan-overlay{background:transparent;backdrop-filter:none;-webkit-backdrop-filter:none;align-items:flex-start}',
  '.qvan-card{position:relative;box-sizing:border-box;width:min(400px,calc(100vw - 24px));max-height:calc(100vh - 24px);',
  'overflow:auto;background:var(--qvan-bg);color:var(--qvan-fg);border-radius:16px;padding:28px 24px 20px;',
  'box-shadow:0 24px 60px rgba(0,0,0,.35);border-top:4px solid var(--qvan-tone,var(--qvan-accent));text-align:center}',
  '.qvan-win .qvan-card{width:100vw;max-height:none;border-radius:0;box-shadow:none}',
  '.qvan-close{position:absolute;top:10px;right:10px;width:30px;height:30px;border:0;border-radius:8px;',
  'background:transparent;color:var(--qvan-muted);cursor:pointer;display:flex;align-items:center;justify-content:center}',
  '.qvan-close svg{width:16px;height:16px}',
  '.qvan-badge{width:52px;height:52px;margin:0 auto 14px;border-radius:50%;display:flex;align-items:center;',
  'justify-content:center;color:#fff;background:var(--qvan-tone,linear-gradient(135deg,var(--qvan-accent),var(--qvan-accent-2)))}',
  '.qvan-eyebrow{font-size:11px;letter-spacing:.08em;text-transform:uppercase;color:var(--qvan-tone,var(--qvan-accent));',
  'font-weight:700;margin-bottom:4px}',
  '.qvan-title{font-size:19px;font-weight:700;margin:0 0 8px}',
  '.qvan-message{font-size:14px;line-height:1.5;color:var(--qvan-fg);margin:0 0 12px}',
  '.qvan-details{text-align:left;margin:0 0 12px;border:1px solid var(--qvan-line);border-radius:10px;padding:8px 12px;font-size:13px}',
  '.qvan-row{display:flex;gap:10px;padding:3px 0}.qvan-row dt{color:var(--qvan-muted);min-width:96px}.qvan-row dd{margin:0}',
  '.qvan-note{display:flex;gap:8px;align-items:flex-start;text-align:left;font-size:13px;margin:0 0 14px;',
  'color:var(--qvan-tone,var(--qvan-fg))}.qvan-note svg{width:16px;height:16px;flex:none}',
  '.qvan-note.qvan-muted{color:var(--qvan-muted)}',
  '.qvan-actions{display:flex;gap:8px;justify-content:center;flex-wrap:wrap}',
  '.qvan-btn{border:0;border-radius:10px;padding:9px 16px;font:inherit;font-weight:600;cursor:pointer;',
  'background:var(--qvan-btn);color:var(--qvan-fg)}',
  '.qvan-primary{background:var(--qvan-tone,var(--qvan-accent));color:#fff}',
  '.qvan-link{margin-top:10px;border:0;background:none;color:var(--qvan-accent);font:inherit;font-size:13px;cursor:pointer}',
].join('');

function ensureStyle() {
  if (document.getElementById('qvan-style')) return;
  const el = document.createElement('style');
  el.id = 'qvan-style';
  el.textContent = STYLE;
  (document.head || document.documentElement).appendChild(el);
}

// Text with **bold** parts, built as nodes: outside text never becomes markup.
function richText(parent, text) {
  const parts = String(text == null ? '' : text).split('**');
  for (let i = 0; i < parts.length; i++) {
    if (!parts[i]) continue;
    if (i % 2 === 1 && i < parts.length - 1) {
      const b = document.createElement('strong');
      b.textContent = parts[i];
      parent.appendChild(b);
    } else {
      parent.appendChild(document.createTextNode(i % 2 === 1 ? `**${parts[i]}` : parts[i]));
    }
  }
}

function countdownText(until) {
  const left = Math.ceil((Number(until) - Date.now()) / 1000);
  if (!(left > 0)) return 'You can try signing in again now.';
  const m = Math.floor(left / 60);
  const s = left % 60;
  return `Try again in ${m}:${s < 10 ? '0' : ''}${s}`;
}

// Builds the card; report(result) is called once for the button pressed.
function buildCard(o, report, inWindow) {
  const card = el('div', 'qvan-card');
  card.setAttribute('role', 'alertdialog');
  card.setAttribute('aria-modal', 'true');
  const tone = TONE_COLOURS[o.tone];
  if (tone) card.style.setProperty('--qvan-tone', tone);

  const close = button('qvan-close', undefined, { label: 'Close' });
  close.innerHTML = icon('close');
  close.addEventListener('click', () => { report('dismiss'); });
  card.appendChild(close);

  const badge = el('div', 'qvan-badge');
  badge.innerHTML = icon(o.icon || 'alert');
  card.appendChild(badge);
  if (o.eyebrow) card.appendChild(el('div', 'qvan-eyebrow', String(o.eyebrow)));
  const title = el('h2', 'qvan-title', String(o.title || 'Sign-in failed'));
  title.id = `qvan-title-${Date.now().toString(36)}`;
  card.setAttribute('aria-labelledby', title.id);
  card.appendChild(title);
  const message = el('p', 'qvan-message');
  richText(message, o.message);
  card.appendChild(message);

  const rows = (Array.isArray(o.details) ? o.details : [])
    .filter((r) => Array.isArray(r) && r[1] !== undefined && r[1] !== null && String(r[1]) !== '');
  if (rows.length) {
    const dl = el('dl', 'qvan-details');
    rows.forEach((r) => {
      const row = el('div', 'qvan-row');
      row.appendChild(el('dt', '', String(r[0])));
      row.appendChild(el('dd', '', String(r[1])));
      dl.appendChild(row);
    });
    card.appendChild(dl);
  }

  let timer = null;
  if (o.countdownUntil || o.note) {
    const note = el('div', `qvan-note${o.noteMuted ? ' qvan-muted' : ''}`);
    note.innerHTML = icon(o.noteIcon || 'alert');
    const noteText = el('span', 'qvan-note-text');
    note.appendChild(noteText);
    if (o.countdownUntil) {
      const tick = () => {
        noteText.textContent = countdownText(o.countdownUntil);
        if (Number(o.countdownUntil) <= Date.now()) { clearInterval(timer); timer = null; }
      };
      tick();
      timer = setInterval(tick, 1000);
    } else {
      richText(noteText, o.note);
    }
    card.appendChild(note);
  }

  const buttons = [close];
  // An answer reports its own name, and takes its turn in the card's focus order.
  const answer = (parent, cls, label, result) => {
    const b = button(cls, String(label));
    b.addEventListener('click', () => { report(result); });
    parent.appendChild(b);
    buttons.push(b);
    return b;
  };
  const actions = el('div', 'qvan-actions');
  const primary = answer(actions, 'qvan-btn qvan-primary', o.primary?.label || 'OK', 'primary');
  if (o.secondary?.label) answer(actions, 'qvan-btn qvan-secondary', o.secondary.label, 'secondary');
  card.appendChild(actions);
  if (o.link?.label) answer(card, 'qvan-link', o.link.label, 'link');
  if (inWindow) {
    [card, badge, title, message].forEach((n) => { n.setAttribute('data-framework-drag-region', ''); });
  }
  return { card, primary, buttons, stop() { if (timer) clearInterval(timer); } };
}

// The overlay form of a notice; report(result) is called for the button pressed. Answers { card, remove }.
export function showOverlay(options, report, inWindow) {
  ensureStyle();
  const before = document.activeElement;
  const overlay = el('div', 'qvan-overlay');
  const built = buildCard(options, (r) => { report(r); }, inWindow);
  overlay.appendChild(built.card);
  overlay.addEventListener('mousedown', (e) => {
    if (e.target === overlay && !options.sticky && !inWindow) report('dismiss');
  });
  const onKey = (e) => {
    if (e.key === 'Escape') { e.preventDefault(); report('dismiss'); return; }
    if (e.key !== 'Tab') return;
    const list = built.buttons;
    const at = list.indexOf(document.activeElement);
    e.preventDefault();
    const next = e.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : (at < 0 || at === list.length - 1 ? 0 : at + 1);
    list[next].focus();
  };
  document.addEventListener('keydown', onKey, true);
  document.body.appendChild(overlay);
  requestAnimationFrame(() => { overlay.classList.add('qvan-in'); });
  setTimeout(() => { built.primary.focus(); }, PRIMARY_FOCUS_MS);
  return {
    card: built.card,
    remove() {
      built.stop();
      document.removeEventListener('keydown', onKey, true);
      overlay.classList.remove('qvan-in');
      setTimeout(() => { overlay.remove(); }, FADE_MS);
      if (before && typeof before.focus === 'function') { try { before.focus(); } catch { /* gone */ } }
    },
  };
}
