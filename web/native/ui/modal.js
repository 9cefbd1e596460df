// Dialogs built at run time: an overlay with a card, a title and a close button, above every room
// window; the backdrop, the close button and (optionally) Escape close it, and its own clean-up runs
// once however it goes. A second open of the same id closes the open one instead.
import { byId } from '../util/dom.js';
import { el } from './elements.js';
import { aboveRoomWindows } from './stacking.js';

const open = new Map();  // id -> close()

export const isModalOpen = (id) => open.has(id);
export const closeModal = (id) => open.get(id)?.();

// options: { title, className, escape (default true), above (how far above the room windows, default
// 500), minZ (a stacking order it never goes below), onClose }. Returns { overlay, card, head, body,
// close, isOpen, onCleanup(fn) }, or null when this call closed an open one.
export function toggleModal(id, options = {}) {
  if (open.has(id)) {
    open.get(id)();
    return null;
  }
  return openModal(id, options);
}

export function openModal(id, { title = '', className = '', escape = true, above = 500, minZ = 0, onClose } = {}) {
  open.get(id)?.();
  byId(id)?.remove();
  const overlay = el('div', `modal-overlay qv-modal ${className}`.trim());
  overlay.id = id;
  overlay.style.display = 'flex';
  overlay.style.zIndex = String(Math.max(minZ, aboveRoomWindows(above)));
  const card = el('div', 'modal-card qv-modal-card');
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-modal', 'true');
  const head = el('div', 'qv-modal-head');
  const heading = el('h2', 'modal-title qv-modal-title', title);
  const x = el('button', 'qv-modal-close', '×');
  x.type = 'button';
  x.title = 'Close';
  x.setAttribute('aria-label', 'Close');
  head.append(heading, x);
  const body = el('div', 'qv-modal-body');
  card.append(head, body);
  overlay.append(card);

  const cleanups = [];
  let closed = false;
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    close();
  };
  function close() {
    if (closed) return;
    closed = true;
    open.delete(id);
    overlay.remove();
    if (escape) document.removeEventListener('keydown', onKey, true);
    for (const fn of cleanups) {
      try { fn(); } catch (e) { console.error(e); }
    }
    onClose?.();
  }
  x.addEventListener('click', close);
  overlay.addEventListener('mousedown', (e) => { if (e.target === overlay) overlay.dataset.downOnBackdrop = '1'; });
  overlay.addEventListener('click', (e) => {
    const fromBackdrop = overlay.dataset.downOnBackdrop === '1';
    delete overlay.dataset.downOnBackdrop;
    if (e.target === overlay && fromBackdrop) close();
  });
  if (escape) document.addEventListener('keydown', onKey, true);
  document.body.appendChild(overlay);
  open.set(id, close);
  return { overlay, card, head, body, close, isOpen: () => !closed, onCleanup: (fn) => cleanups.push(fn) };
}

// A status line: the text (as text) and its kind ("info", "success", "warning", "error").
const KINDS = ['info', 'success', 'warning', 'error'];

export function setStatus(line, message, kind = 'info') {
  if (!line) return;
  line.textContent = message || '';
  for (const k of KINDS) line.classList.toggle(`is-${k}`, !!message && k === kind);
  line.style.display = message ? '' : 'none';
}

export function statusLine(className = '') {
  const line = el('div', `qv-status ${className}`.trim());
  line.style.display = 'none';
  line.setAttribute('role', 'status');
  return line;
}
