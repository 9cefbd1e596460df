// Notices into the notification list, field states and busy buttons.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { notice } from '../../web/native/state/notice.js';
import { fieldError, clearFieldStates, buttonBusy } from '../../web/native/ui/form-states.js';
import { notifications, pushNotification, replaceNotifications, resetNotifications } from '../../web/native/state/notifications.js';

const $ = (id) => document.getElementById(id);

beforeEach(() => {
  installDom();
  resetNotifications();
  notifications.localCounter = 0;
});

test('a notice is a local system record titled by its type', () => {
  const cases = [['success', 'Success'], ['error', 'Error'], ['warning', 'Warning'], ['info', 'Notice'],
    ['celebration', 'Notice'], [undefined, 'Error']];
  for (const [type] of cases) notice(`m-${type}`, type);
  notice(undefined, 'info');
  const [blank, ...rest] = notifications.list;
  assert.equal(blank.message, '');
  assert.deepEqual(rest.reverse().map((n) => n.title), cases.map((c) => c[1]));
  const n = rest[0];
  assert.equal(n.id, 'local-1');
  assert.equal(n.type, 'system');
  assert.equal(n.local, true);
  assert.equal(n.message, 'm-success');
  assert.ok(!Number.isNaN(Date.parse(n.createdAt)));
  assert.equal(blank.id, 'local-7');
});

test('the 101st entry drops the oldest, local or from the server', () => {
  replaceNotifications([{ id: 9, type: 'mention', title: 'server', readAt: null }]);
  for (let i = 0; i < 100; i++) notice(`n${i}`, 'info');
  assert.equal(notifications.list.length, 100);
  assert.ok(!notifications.list.some((n) => n.id === 9), 'the server entry was the oldest');
  assert.equal(notifications.list[0].message, 'n99');
  assert.equal(notifications.list[99].message, 'n0');
});

test('the bell badge shows the unread count, 99+ above 99, nothing at 0', () => {
  const badge = $('home-notif-badge');
  assert.equal(badge.style.display, 'none');
  notice('one');
  assert.equal(badge.textContent, '1');
  assert.equal(badge.style.display, '');
  for (let i = 0; i < 99; i++) pushNotification({ id: i, readAt: null });
  assert.equal(notifications.unread, 100);
  assert.equal(badge.textContent, '99+');
  // The list answered at connect replaces the server's entries and recounts: the notice stays unread.
  replaceNotifications([{ id: 1, readAt: null }, { id: 2, readAt: '2026-01-01T00:00:00Z' }]);
  assert.equal(badge.textContent, '2');
  resetNotifications();
  assert.equal(badge.style.display, 'none');
});

test('a field error on an input with a hint uses the hint and clearing restores it', () => {
  const input = $('reg-username');
  const hint = input.parentElement.querySelector('.input-hint');
  hint.classList.add('is-checking');
  fieldError(input, 'Must be at least 5 characters.');
  assert.ok(input.classList.contains('field-error'));
  assert.equal(hint.textContent, 'Must be at least 5 characters.');
  assert.deepEqual([...hint.classList], ['input-hint', 'is-error']);
  assert.equal(document.activeElement, input);
  fieldError(input, 'Username is not available.');
  assert.equal(hint.dataset.default, '5–26 chars: a–z, 0–9, _ or -', 'the first text is remembered once');
  clearFieldStates($('register-form'));
  assert.equal(hint.textContent, '5–26 chars: a–z, 0–9, _ or -');
  assert.deepEqual([...hint.classList], ['input-hint']);
  assert.ok(!input.classList.contains('field-error'));
});

test('a field error without a hint creates its message once and reuses it', () => {
  const input = $('login-password');
  fieldError(input, 'Password is required.');
  fieldError(input, 'Incorrect password.');
  const msgs = input.parentElement.querySelectorAll('.field-error-msg');
  assert.equal(msgs.length, 1);
  assert.equal(msgs[0].textContent, 'Incorrect password.');
  assert.ok(msgs[0].classList.contains('visible'));
  assert.equal(input.nextElementSibling.tagName, 'LABEL', 'the floating label still follows its input');
  clearFieldStates($('login-form'));
  assert.ok(!msgs[0].classList.contains('visible'));
});

test('a busy button swaps its caption and gets it back', () => {
  const button = $('login-form').querySelector('button[type=submit]');
  buttonBusy(button, true, 'Signing in…');
  assert.equal(button.disabled, true);
  assert.equal(button.textContent, 'Signing in…');
  assert.ok(button.classList.contains('btn-loading'));
  buttonBusy(button, true, 'Still signing in…');
  buttonBusy(button, false);
  assert.equal(button.disabled, false);
  assert.equal(button.textContent, 'Sign In');
  assert.ok(!button.classList.contains('btn-loading'));
  const plain = $('native-dialog-ok');
  buttonBusy(plain, true, 'Busy');
  assert.equal(plain.textContent, 'OK', 'a button without a span only disables');
  assert.equal(plain.disabled, true);
});
