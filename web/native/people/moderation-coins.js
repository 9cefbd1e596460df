// Coins for a member: the Add Currency dialog of the user menu and the balance editor of the members
// directory, each refusing amounts outside its range before anything is sent.
import { seams } from '../core/seams.js';
import { request } from '../net/socket.js';
import { button, el } from '../ui/elements.js';
import { send } from './moderation-prompts.js';
import { busy, dialogFrame, field, input } from './moderation-frame.js';
import { balanceChange, currencyAmount, newBalance, NOTE_MAX } from './moderation-rules.js';

function keys(f, submit, ...inputs) {
  for (const i of inputs) {
    i.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        submit();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        f.close();
      }
    });
  }
}

const noteInput = () => input('text', { maxLength: NOTE_MAX, placeholder: 'Reason or note…' });

function amountInput(min, max, placeholder) {
  const i = input('number', { placeholder });
  Object.assign(i, { min: String(min), max: String(max), step: '1' });
  return i;
}
const noteOf = (i) => i.value.trim().slice(0, NOTE_MAX);

export function openAddCurrency(t) {
  const f = dialogFrame('add-currency-dialog', { heading: '💰 Add QV Coins' });
  const amount = amountInput(1, 1000000, '1');
  const note = noteInput();
  const cancel = button('btn btn-secondary', 'Cancel');
  const confirm = button('btn btn-primary', 'Add Currency');
  f.body.append(el('p', 'qv-mod-line', `Recipient: ${t.name}`), field('Amount (QV Coins)', amount).box,
    field('Note (optional)', note).box);
  f.actions.append(cancel, confirm);
  cancel.addEventListener('click', f.close);
  amount.addEventListener('input', () => amount.classList.remove('qv-mod-invalid'));
  const submit = () => {
    const n = currencyAmount(amount.value);
    if (n === null) {
      amount.classList.add('qv-mod-invalid');
      amount.focus();
      return;
    }
    busy(confirm, 'Adding…');
    send('admin-add-wallet-currency', { userId: t.userId, amount: n, note: noteOf(note) });
    f.close();
  };
  confirm.addEventListener('click', submit);
  keys(f, submit, amount, note);
  amount.focus();
  return f;
}

// The members directory's editor: the change is applied on the server, which answers the new balance.
export function openBalanceEditor(userId, name, balance) {
  const current = Number(balance) || 0;
  const f = dialogFrame('edit-coins-dialog', { heading: '🪙 Edit QV Balance' });
  const amount = amountInput(-10000000, 10000000, '0');
  const note = noteInput();
  const preview = el('div', 'qv-mod-preview');
  const cancel = button('btn btn-secondary', 'Cancel');
  const apply = button('btn btn-primary', 'Apply');
  const showPreview = () => {
    preview.classList.remove('is-error');
    preview.textContent = `New balance: ${newBalance(current, balanceChange(amount.value) || 0)} QV`;
  };
  f.body.append(el('p', 'qv-mod-line', `Member: ${name || 'User'}`), el('p', 'qv-mod-line', `Current balance: ${current} QV`),
    field('Amount to add (use a negative number to deduct)', amount).box, field('Note (optional)', note).box, preview);
  f.actions.append(cancel, apply);
  cancel.addEventListener('click', f.close);
  amount.addEventListener('input', () => {
    amount.classList.remove('qv-mod-invalid');
    showPreview();
  });
  showPreview();
  let sending = false;
  const submit = async () => {
    if (sending) return;
    const n = balanceChange(amount.value);
    if (n === null) {
      amount.classList.add('qv-mod-invalid');
      amount.focus();
      return;
    }
    sending = true;
    const restore = busy(apply, 'Applying…');
    const ack = await request('admin-add-wallet-currency', { userId, currency: 'coins', amount: n, note: noteOf(note) });
    sending = false;
    if (!f.isOpen()) return;
    if (ack.error || !ack.ok) {
      preview.textContent = String(ack.error || 'Could not change the balance.');
      preview.classList.add('is-error');
      restore();
      return;
    }
    const qv = Number(ack.qvBalance);
    if (ack.qvBalance !== null && ack.qvBalance !== '' && Number.isFinite(qv)) seams.memberBalanceChanged(userId, qv);
    f.close();
  };
  apply.addEventListener('click', submit);
  keys(f, submit, amount, note);
  amount.focus();
  return f;
}
