// The Transfer Admin dialog: the administrator's rights handed to another user, confirmed with the
// administrator's own password.
import { request } from '../net/socket.js';
import { button, el } from '../ui/elements.js';
import { dialogFrame, field, input, onEnter, passwordSubmit } from './moderation-frame.js';

export function openTransferAdmin(t) {
  const f = dialogFrame('transfer-admin-dialog', { heading: '🔑 Transfer Admin' });
  const password = input('password', { placeholder: 'Your password' });
  password.autocomplete = 'off';
  const error = el('div', 'qv-mod-error');
  const cancel = button('btn btn-secondary', 'Cancel');
  const confirm = button('btn danger', 'Transfer Admin');
  f.body.append(
    el('p', 'qv-mod-warning', `This will transfer your server admin rights to ${t.name}. You will lose admin access immediately.`),
    el('p', 'qv-mod-note', 'This can only be reversed by the new admin (or a server operator).'),
    field('Confirm your password', password).box, error);
  f.actions.append(cancel, confirm);
  cancel.addEventListener('click', f.close);
  const submit = passwordSubmit({ frame: f, confirm, password, error, busyText: 'Transferring…',
    failText: 'Could not transfer admin rights.',
    send: (pw) => request('transfer-admin', { userId: t.userId, password: pw }) });
  confirm.addEventListener('click', submit);
  onEnter(submit, password);
  password.focus();
  return f;
}
