// The rules of the sign-in screen that need no server: remembered names and their list, and the
// registration field rules.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import {
  addRemembered, bindLoginHistory, drawDropdown, forgetRemembered, rememberedNames, savedPassword,
} from '../../web/native/auth/login-history.js';
import { ageProblem, CHAR_RULE, emailValid, usernameProblem } from '../../web/native/auth/register.js';
import { reject } from '../e2e/support/double-hub.mjs';
import { until } from './support/wait.mjs';

let hub;
beforeEach(() => {
  installDom();
  const d = frameworkDouble();
  hub = d.hub;
  useFramework(d.fw);
});
afterEach(() => useFramework(undefined));

test('remembered names: newest first, one entry per name whatever its case, at most 15', () => {
  for (let i = 1; i <= 16; i++) addRemembered(`user${i}`);
  assert.equal(rememberedNames().length, 15);
  assert.equal(rememberedNames()[0], 'user16');
  assert.ok(!rememberedNames().includes('user1'), 'the 16th drops the oldest');
  addRemembered('USER5');
  assert.deepEqual(rememberedNames().slice(0, 2), ['USER5', 'user16']);
  assert.equal(rememberedNames().filter((n) => n.toLowerCase() === 'user5').length, 1);
  localStorage.setItem('quelvane_login_history', '{not json');
  assert.deepEqual(rememberedNames(), []);
});

test('the list filters by what is typed; forgetting a name deletes its saved password', async () => {
  const list = document.getElementById('login-username-dropdown');
  const input = document.getElementById('login-username');
  drawDropdown();
  assert.equal(list.textContent, 'No saved accounts yet');
  for (const n of ['alice', 'bob', 'Alina']) addRemembered(n);
  input.value = 'AL';
  drawDropdown();
  const names = [...list.querySelectorAll('.combo-item')].map((i) => [i.querySelector('.combo-avatar').textContent, i.querySelector('.combo-name').textContent]);
  assert.deepEqual(names, [['A', 'Alina'], ['A', 'alice']]);
  assert.equal(list.querySelector('.combo-remove').title, 'Forget this account');
  input.value = 'zed';
  drawDropdown();
  assert.equal(list.textContent, 'No matching accounts');

  input.value = '';
  forgetRemembered('ALICE');
  await new Promise(setImmediate);
  assert.deepEqual(rememberedNames(), ['Alina', 'bob']);
  assert.deepEqual(hub.callsOf('delete_saved_password').map((c) => c.args), [{ username: 'ALICE' }]);
  assert.equal(list.querySelectorAll('.combo-item').length, 2, 'redrawn');

  hub.command('get_saved_password', reject('Platform secure storage failure: locked'));
  assert.equal(await savedPassword('bob'), null, 'a refusal is like nothing saved');
  hub.command('get_saved_password', 's3cret');
  assert.equal(await savedPassword('bob'), 's3cret');
});

test('the name field\'s list from its controls: focus, typing, a pick, the toggle, Escape, a click outside and ×', async () => {
  const $ = (id) => document.getElementById(id);
  const list = $('login-username-dropdown');
  const input = $('login-username');
  const open = () => list.style.display !== 'none' && !list.hidden;
  const down = (el) => el.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  const type = (text) => { input.value = text; input.dispatchEvent(new window.Event('input', { bubbles: true })); };
  const shownNames = () => [...list.querySelectorAll('.combo-name')].map((n) => n.textContent);
  hub.command('get_saved_password', ({ username }) => (username === 'Alice' ? 'pw-alice' : null));
  bindLoginHistory();
  input.dispatchEvent(new window.FocusEvent('focus'));
  assert.equal(open(), false, 'focus with no names keeps the list shut');

  for (const n of ['bob', 'Alice']) addRemembered(n);
  input.dispatchEvent(new window.FocusEvent('focus'));
  assert.equal(open(), true, 'focus opens it once names are kept');
  assert.deepEqual(shownNames(), ['Alice', 'bob']);
  input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(open(), false, 'Escape shuts it');

  // Typing filters; a remembered name in any case fills the password saved under the name as remembered.
  $('save-password').checked = false;
  type('ALICE');
  assert.equal(open(), true);
  assert.deepEqual(shownNames(), ['Alice']);
  await until(() => $('login-password').value === 'pw-alice', 'the saved password');
  assert.deepEqual(hub.callsOf('get_saved_password').map((c) => c.args), [{ username: 'Alice' }]);
  assert.equal($('save-password').checked, true, 'a saved password keeps its box ticked');
  type('al');
  assert.equal(hub.callsOf('get_saved_password').length, 1, 'part of a name asks the keychain nothing');

  // A pick fills the name, shuts the list and moves on to the password; one without a saved password leaves it.
  $('login-password').value = 'typed';
  type('');
  down(list.querySelector('.combo-item[data-username="bob"]'));
  assert.equal(input.value, 'bob');
  assert.equal(open(), false);
  await until(() => document.activeElement === $('login-password'), 'the password focused');
  assert.equal($('login-password').value, 'typed');

  // The toggle opens and shuts; a click elsewhere shuts; × forgets without picking.
  const toggle = $('login-username-toggle');
  down(toggle);
  assert.equal(open(), true, 'the toggle opens');
  down(toggle);
  assert.equal(open(), false, 'the toggle shuts');
  down(toggle);
  down(document.body);
  assert.equal(open(), false, 'a click outside shuts it');
  down(toggle);
  input.value = '';
  drawDropdown();
  down(list.querySelector('.combo-item[data-username="Alice"] .combo-remove'));
  assert.deepEqual(rememberedNames(), ['bob']);
  assert.equal(input.value, '', 'forgetting is no pick');
  assert.deepEqual(shownNames(), ['bob'], 'the list redrawn');
});

test('registration rules: the user name, the age and the e-mail address', () => {
  const names = [['abcd', 'Must be at least 5 characters.'], ['abcd-', CHAR_RULE], ['_abcd', CHAR_RULE], ['Abcde', CHAR_RULE],
    ['a'.repeat(27), 'Must be 26 characters or fewer.'], ['abc.de', CHAR_RULE], ['ab-c_d', null], ['a'.repeat(26), null], ['12345', null]];
  for (const [name, problem] of names) assert.equal(usernameProblem(name), problem, name);
  const ages = [['17', 'You must be at least 18 years old to register.'], ['121', 'Age must be 120 or under.'], ['18', null], ['120', null]];
  for (const [age, problem] of ages) assert.equal(ageProblem(age), problem, age);
  const emails = [['a@b.co', true], ['first.last+tag@mail.example.org', true], ['a@b.c', false], ['a b@c.de', false], ['@c.de', false],
    ['a@b', false], ['a@b.c0m', false]];
  for (const [email, ok] of emails) assert.equal(emailValid(email), ok, email);
});
