// The frame of the moderation and report dialogs: a backdrop above the room windows holding one card,
// closed by its close button, a backdrop click or its owner; a new dialog replaces one with its id.
import { seams } from '../core/seams.js';
import { button, el } from '../ui/elements.js';
import { byId } from '../util/dom.js';

const FLOOR_Z = 10000010;
const open = new Map();  // element id -> close()

// A labelled field: { box, input }.
export function field(labelText, input) {
  const box = el('label', 'modal-field qv-mod-field');
  box.append(el('span', 'qv-mod-label', labelText), input);
  return { box, input };
}

export function input(type, { placeholder = '', maxLength, value = '' } = {}) {
  const i = el(type === 'textarea' ? 'textarea' : 'input', 'qv-mod-input');
  if (type !== 'textarea') i.type = type;
  if (placeholder) i.placeholder = placeholder;
  if (maxLength) i.maxLength = maxLength;
  i.value = value;
  return i;
}

// { overlay, card, body, actions, close }: onClose runs once, whichever way the dialog went.
export function dialogFrame(id, { heading, minZ = 0, onClose } = {}) {
  open.get(id)?.();
  byId(id)?.remove();
  const overlay = el('div', 'modal-overlay qv-mod-overlay');
  overlay.id = id;
  overlay.style.zIndex = String(Math.max(minZ, FLOOR_Z, (Number(seams.roomsTopZ()) || 0) + 1000));
  const card = el('div', 'modal-card qv-mod-card');
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-modal', 'true');
  const head = el('div', 'modal-header qv-mod-head');
  const x = button('qv-mod-close', '×', { label: 'Close' });
  head.append(el('h3', 'modal-title qv-mod-title', heading), x);
  const body = el('div', 'qv-mod-body');
  const actions = el('div', 'modal-actions qv-mod-actions');
  card.append(head, body, actions);
  overlay.append(card);
  document.body.append(overlay);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    open.delete(id);
    overlay.remove();
    onClose?.();
  };
  open.set(id, close);
  x.addEventListener('click', close);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
  return { overlay, card, body, actions, close, isOpen: () => !closed };
}

// A button that shows a busy text while its work runs and can be given back its label.
export function busy(b, text) {
  if (b.dataset.idle === undefined) b.dataset.idle = b.textContent;
  b.textContent = text;
  b.disabled = true;
  return () => {
    b.textContent = b.dataset.idle;
    delete b.dataset.idle;
    b.disabled = false;
  };
}

// The submit of a dialog confirmed with the administrator's password: checks first, sends once; a
// refusal shows its text, clears the password and gives the button back; success closes the dialog.
export function passwordSubmit({ frame, confirm, password, error, busyText, failText, check = () => true, send, done = () => {} }) {
  let sending = false;
  return async () => {
    if (sending || !check()) return;
    if (!password.value) {
      error.textContent = 'Password is required.';
      password.focus();
      return;
    }
    error.textContent = '';
    sending = true;
    const restore = busy(confirm, busyText);
    const ack = await send(password.value);
    sending = false;
    if (!frame.isOpen()) return;
    if (ack.success && !ack.error) {
      frame.close();
      done(ack);
      return;
    }
    error.textContent = String(ack.error || failText);
    password.value = '';
    restore();
  };
}

// Enter in any of the inputs runs fn.
export function onEnter(fn, ...inputs) {
  for (const i of inputs) {
    i.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        fn();
      }
    });
  }
}
