// The Transfer Admin dialog: the administrator's rights handed to another user, confirmed with the
// administrator's own password.
import { request } from '../net/socket.js';
import { busy, button, dialogFrame, el, field, input } from './moderation-frame.js';

export function openTransferAdmin(t) {
  const f = dialogFrame('transfer-admin-dialog', { heading: '🔑 Transfer Admin' });
  const password = input('password', { placeholder: 'Your password' });
  password.autocomplete = 'off';
  const error = el('div', 'qv-mod-error');
  const cancel = button('Cancel');
  const confirm = button('Transfer Admin', 'btn danger');
  f.body.append(
    el('p', 'qv-mod-warning', `This will transfer your server admin rights to ${t.name}. You will lose admin access immediately.`),
    el('p', 'qv-mod-note', 'This can only be reversed by the new admin (or a server operator).'),
    field('Confirm your password', password).box, error);
  f.actions.append(cancel, confirm);
  cancel.addEventListener('click', f.close);
  let sending = false;
  const submit = async () => {
    if (sending) return;
    if (!password.value) {
      error.textContent = 'Password is required.';
      password.focus();
      return;
    }
    error.textContent = '';
    sending = true;
    const restore = busy(confirm, 'Transferring…');
    const ack = await request('transfer-admin', { userId: t.userId, password: password.value });
    sending = false;
    if (!f.isOpen()) return;
    if (ack.success && !ack.error) {
      f.close();
      return;
    }
    error.textContent = String(ack.error || 'Could not transfer admin rights.');
    password.value = '';
    restore();
  };
  confirm.addEventListener('click', submit);
  password.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    }
  });
  password.focus();
  return f;
}
