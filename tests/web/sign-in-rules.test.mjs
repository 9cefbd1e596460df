// The rules of the sign-in screen that need no server: remembered names and their list, and the
// registration field rules.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import {
  addRemembered, drawDropdown, forgetRemembered, rememberedNames, savedPassword,
} from '../../web/native/auth/login-history.js';
import { ageProblem, CHAR_RULE, emailValid, usernameProblem } from '../../web/native/auth/register.js';
import { reject } from '../e2e/support/double-hub.mjs';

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
