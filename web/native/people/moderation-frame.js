// The frame of the moderation and report dialogs (the page's run-time modal with an actions row, closed
// by its close button, a backdrop click or its owner; a new dialog replaces one with its id), their
// fields, busy buttons and the password-confirmed submit.
import { el } from '../ui/elements.js';
import { openModal } from '../ui/modal.js';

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

// The page's run-time modal with a row of actions under its body, 1000 above the room windows (minZ:
// a stacking order it never goes below); Escape closes it only where the dialog says so. Returns
// { overlay, card, body, actions, close, isOpen }: onClose runs once, whichever way the dialog went.
export function dialogFrame(id, { heading, minZ = 0, escape = false, onClose } = {}) {
  const m = openModal(id, { title: heading, escape, above: 1000, minZ, onClose });
  m.head.querySelector('.qv-modal-title').classList.add('qv-mod-title');
  const actions = el('div', 'modal-actions qv-mod-actions');
  m.card.append(actions);
  return { overlay: m.overlay, card: m.card, body: m.body, actions, close: m.close, isOpen: m.isOpen };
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
