// The whisper deletion dialog: showWhisperDeleteModal({ isOwn, preview, partnerName }) resolves true to
// delete and false to keep; while one is open, further calls get the same answer (the page global of
// js/whisper-delete-modal.js).
import { button, el } from '../ui/elements.js';

const STYLE_ID = 'wdm-styles';
const MIN_Z = 10000000;
const REMOVE_MS = 180;
const STACKED = '.room-float-modal, .dm-float-modal, .modal-overlay, .native-dialog-overlay, .room-msg-menu, .message-menu';

const CSS = `
.wdm-overlay { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center;
background: rgba(0, 0, 0, 0.45); backdrop-filter: blur(6px); -webkit-backdrop-filter: blur(6px);
opacity: 0; transition: opacity 0.16s ease; }
.wdm-overlay.wdm-open { opacity: 1; }
.wdm-card { width: calc(100% - 32px); max-width: 400px; box-sizing: border-box; padding: 20px; border-radius: 14px;
background: var(--bg-secondary, #1e2230); color: var(--text-primary, #fff); border: 1px solid var(--border, rgba(255,255,255,0.1));
box-shadow: 0 18px 48px rgba(0, 0, 0, 0.45); transform: translateY(8px) scale(0.98); transition: transform 0.16s ease; }
.wdm-overlay.wdm-open .wdm-card { transform: none; }
.wdm-icon { font-size: 26px; line-height: 1; margin-bottom: 10px; }
.wdm-title { margin: 0 0 6px; font-size: 17px; font-weight: 700; }
.wdm-text { margin: 0; font-size: 13.5px; line-height: 1.45; color: var(--text-secondary, #c8ccd8); }
.wdm-preview { margin: 12px 0 0; padding: 8px 10px; border-left: 3px solid var(--accent, #7c8cff); border-radius: 6px;
background: var(--bg-tertiary, rgba(255,255,255,0.05)); font-size: 13px; white-space: pre-wrap; overflow: hidden;
display: -webkit-box; -webkit-line-clamp: 3; -webkit-box-orient: vertical; }
.wdm-actions { display: flex; justify-content: flex-end; gap: 8px; margin-top: 18px; }
.wdm-btn { padding: 8px 14px; border-radius: 8px; border: 1px solid var(--border, rgba(255,255,255,0.15));
background: transparent; color: inherit; font: inherit; font-weight: 600; cursor: pointer; }
.wdm-btn-delete { background: var(--danger, #e5484d); border-color: transparent; color: #fff; }
.wdm-btn:focus-visible { outline: 2px solid var(--accent, #7c8cff); outline-offset: 2px; }
`;

let pending = null;

function injectStyles() {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent = CSS;
  document.head.appendChild(style);
}

function topZ() {
  let z = MIN_Z;
  for (const box of document.querySelectorAll(STACKED)) {
    if (box.style.display === 'none') continue;
    const v = parseInt(getComputedStyle(box).zIndex, 10);
    if (Number.isFinite(v)) z = Math.max(z, v);
  }
  return z;
}

const bold = (name) => el('strong', '', name);

// The sentence is built from text nodes; the partner's name goes in bold as text, never as markup.
function message(isOwn, partnerName) {
  const p = el('p', 'wdm-text');
  const name = typeof partnerName === 'string' ? partnerName.trim() : '';
  if (isOwn) {
    p.append('This removes the whisper for you');
    if (name) p.append(' and ', bold(name));
    else p.append(' and the recipient');
    p.append('. This can’t be undone.');
  } else {
    p.append('This removes the whisper from your chat only');
    if (name) p.append(' — ', bold(name), ' will still see it');
    p.append('.');
  }
  return p;
}

export function showWhisperDeleteModal(options) {
  if (pending) return pending;
  const o = options && typeof options === 'object' ? options : {};
  injectStyles();
  const before = document.activeElement;
  const overlay = el('div', 'wdm-overlay');
  overlay.style.zIndex = String(topZ() + 1000);
  const card = el('div', 'wdm-card');
  card.setAttribute('role', 'alertdialog');
  card.setAttribute('aria-modal', 'true');
  const title = el('h3', 'wdm-title', 'Delete whisper?');
  title.id = 'wdm-title';
  card.setAttribute('aria-labelledby', 'wdm-title');
  card.append(el('div', 'wdm-icon', '🗑️'), title, message(!!o.isOwn, o.partnerName));
  if (o.preview !== undefined && o.preview !== null && String(o.preview) !== '') {
    card.append(el('blockquote', 'wdm-preview', String(o.preview)));
  }
  const actions = el('div', 'wdm-actions');
  const cancel = button('wdm-btn wdm-btn-cancel', 'Cancel');
  const del = button('wdm-btn wdm-btn-delete', o.isOwn ? 'Delete for both' : 'Delete for me');
  actions.append(cancel, del);
  card.append(actions);
  overlay.append(card);
  document.body.appendChild(overlay);

  pending = new Promise((resolve) => {
    let done = false;
    const answer = (value) => {
      if (done) return;
      done = true;
      document.removeEventListener('keydown', onKey, true);
      overlay.classList.remove('wdm-open');
      setTimeout(() => overlay.remove(), REMOVE_MS);
      pending = null;
      if (before && typeof before.focus === 'function' && document.contains(before)) before.focus();
      resolve(value);
    };
    const onKey = (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        answer(false);
      } else if (e.key === 'Tab') {
        e.preventDefault();
        (document.activeElement === cancel ? del : cancel).focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    overlay.addEventListener('mousedown', (e) => { if (e.target === overlay) answer(false); });
    cancel.addEventListener('click', () => answer(false));
    del.addEventListener('click', () => answer(true));
  });
  requestAnimationFrame(() => overlay.classList.add('wdm-open'));
  cancel.focus();
  return pending;
}
