// The administrator's Edit Username dialog: the target's login name looked up first, checked live,
// and changed with the administrator's password.
import { seams } from '../core/seams.js';
import { request } from '../net/socket.js';
import { button, el } from '../ui/elements.js';
import { dialogFrame, field, input, onEnter, passwordSubmit } from './moderation-frame.js';
import { checkUsername, USERNAME_HINT, USERNAME_MAX } from './moderation-rules.js';

const LOOKUP_MS = 1500;
const ELU_Z = 100000020;

async function lookUpUsername(userId, fallback) {
  const ack = await request('get-user-profile', { userId, silent: true }, LOOKUP_MS);
  return typeof ack.username === 'string' && ack.username ? ack.username : fallback;
}

export async function openEditUsername(t) {
  const current = await lookUpUsername(t.userId, t.name);
  const f = dialogFrame('elu-dialog', { heading: 'Edit Username', minZ: ELU_Z });
  const name = input('text', { maxLength: USERNAME_MAX, value: current });
  const hint = el('div', 'qv-mod-hint', USERNAME_HINT);
  const password = input('password', { placeholder: 'Enter your password to confirm' });
  password.autocomplete = 'off';
  const toggle = button('qv-mod-toggle', 'Show');
  toggle.addEventListener('click', () => {
    password.type = password.type === 'password' ? 'text' : 'password';
    toggle.textContent = password.type === 'password' ? 'Show' : 'Hide';
  });
  const pwRow = el('div', 'qv-mod-password');
  pwRow.append(password, toggle);
  const error = el('div', 'qv-mod-error');
  const cancel = button('btn btn-secondary', 'Cancel');
  const confirm = button('btn btn-primary', 'Change Username');
  f.body.append(field('Username', name).box, hint,
    el('p', 'qv-mod-note', `Changes ${t.name}'s login credential and signs out their active sessions.`), pwRow, error);
  f.actions.append(cancel, confirm);
  cancel.addEventListener('click', f.close);

  const live = () => {
    const c = checkUsername(name.value, current);
    hint.textContent = c.text;
    hint.classList.toggle('is-error', !c.ok && !c.neutral);
    hint.classList.toggle('is-success', c.ok);
    return c;
  };
  name.addEventListener('input', live);
  live();

  const submit = passwordSubmit({ frame: f, confirm, password, error, busyText: 'Changing…',
    failText: 'Could not change the username.',
    check: () => {
      if (live().ok) return true;
      name.focus();
      return false;
    },
    send: (pw) => request('admin-rename-username', { userId: t.userId, newUsername: name.value.trim(), password: pw }),
    done: (ack) => seams.memberRenamed(t.userId, { username: ack.username || name.value.trim(), displayName: ack.displayName }) });
  confirm.addEventListener('click', submit);
  onEnter(submit, name, password);
  name.focus();
  return f;
}
