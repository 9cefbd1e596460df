// The administration's windows follow the server's events: the admin feature started as a window
// starts it, on the real page, each event sent through the event table on the window's socket, and
// what the administrator then sees.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { flush, until } from './support/wait.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { startAdmin } from '../../web/native/admin/start-admin.js';
import { closeMembersDirectory, directory } from '../../web/native/admin/members-directory.js';
import { startTextStyle } from '../../web/native/chat/text-style-events.js';

installDom();
window.CSS = window.CSS || { escape: (s) => s };
globalThis.CSS = window.CSS;
// No window factory: the directory and the subscriptions open in this page.
useFramework(null);
startTextStyle();
startAdmin();
// jsdom lays nothing out: rows read as 80 px high in a list 600 px high.
Object.defineProperty(document.getElementById('all-members-list'), 'scrollHeight', { get: () => document.querySelectorAll('#all-members-list .aml-row').length * 80 });
Object.defineProperty(document.getElementById('all-members-list'), 'clientHeight', { get: () => 600 });

const $ = (id) => document.getElementById(id);
const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
const said = () => notifications.list.map((n) => `${n.title}: ${n.message}`).reverse();
const realFetch = globalThis.fetch;
let socket;
const push = (event, payload) => socket.fire(event, payload);
const sent = (event) => socket.emitted.filter((e) => e.event === event);
// Answers the newest acknowledged request of that event.
const answer = (event, value) => sent(event).at(-1).ack(value);

beforeEach(() => {
  resetClientState();
  resetNotifications();
  ServerPicker.base = 'http://127.0.0.1:4000';
  sessionStorage.setItem('zomel_token', 'tok');
  clientState.me = { id: 3, username: 'boss', isAdmin: true, effectiveLevel: 100 };
  socket = serverSocket();
  for (const id of ['bans-modal', 'deleted-users-modal', 'create-account-modal', 'font-modal', 'gift-modal', 'role-modal',
    'subscriptions-modal']) $(id).style.display = 'none';
  closeMembersDirectory();
  Object.assign(directory, { members: null, callerPerms: {}, requestNo: 0, drawn: 0, filtered: [] });
});
afterEach(() => {
  mock.timers.reset();
  globalThis.fetch = realFetch;
});

test('"ban-list" and "deleted-users-list" fill the windows their buttons opened', () => {
  $('view-bans-btn').click();
  assert.deepEqual(texts('#bans-list > *'), ['Loading...']);
  push('ban-list', [{ user_id: 7, username: '<b>pest</b>', reason: 'spam' }, { user_id: 8, username: 'troll' }]);
  assert.deepEqual(texts('#bans-list .ban-user'), ['<b>pest</b>', 'troll']);
  assert.deepEqual(texts('#bans-list .ban-reason'), ['spam', 'No reason given']);

  $('view-deleted-users-btn').click();
  push('deleted-users-list', [{ username: 'gone', reason: '' }, { display_name: 'Removed One', reason: 'by staff' }]);
  assert.deepEqual(texts('#deleted-users-list .deleted-name'), ['gone', 'Removed One']);
  assert.deepEqual(texts('#deleted-users-list .deleted-reason'), ['Self-deleted', 'by staff']);
});

test('"admin-success" is a success notice; "server-setting-changed" for the icon redraws it', () => {
  push('admin-success', 'Settings saved');
  push('admin-success', '');
  assert.deepEqual(said(), ['Success: Settings saved']);
  push('server-setting-changed', { key: 'server_icon', value: '/uploads/icon.png' });
  assert.equal($('server-icon-preview').getAttribute('src'), 'http://127.0.0.1:4000/uploads/icon.png');
  assert.notEqual($('server-icon-preview').style.display, 'none');
  push('server-setting-changed', { key: 'server_icon', value: '' });
  assert.equal($('server-icon-preview').getAttribute('src'), null);
});

test('Create Account: the availability answer, the server\'s refusal on its field, and the account made', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  $('open-create-account-btn').click();
  const name = $('create-account-username');
  name.value = 'newbie';
  name.dispatchEvent(new window.Event('input'));
  $('create-account-password').value = 'longenough';
  $('create-account-password').dispatchEvent(new window.Event('input'));
  mock.timers.tick(450);
  assert.deepEqual(sent('admin-check-username').map((e) => e.payload), [{ username: 'newbie' }]);
  push('admin-username-availability', { username: 'someone-else', available: true });
  assert.equal($('create-account-save-btn').disabled, true, 'an answer for another name changes nothing');
  push('admin-username-availability', { username: 'newbie', available: true });
  assert.equal($('create-account-username-hint').textContent, 'Username is available.');
  assert.equal($('create-account-save-btn').disabled, false);

  $('create-account-save-btn').click();
  push('admin-error', 'Username already exists');
  assert.equal($('create-account-username-hint').textContent, 'Username already exists');
  push('admin-error', 'Database busy');
  assert.equal($('create-account-status').textContent, 'Database busy');
  push('account-created', {});
  assert.equal($('create-account-modal').style.display, 'none');
  assert.deepEqual(said(), ['Error: Username already exists', 'Error: Database busy', 'Success: Account created.']);
});

test('the gatekeeper\'s list and the answers to its search field', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  push('gatekeeper-list', [{ username: 'river' }, { username: 'ash' }]);
  assert.deepEqual(texts('#gatekeeper-list .gatekeeper-name'), ['river', 'ash']);
  push('gatekeeper-list', []);
  assert.deepEqual(texts('#gatekeeper-list > *'), ['No invited users yet.']);

  const field = $('gatekeeper-username-input');
  field.value = 'ri';
  field.dispatchEvent(new window.Event('input'));
  mock.timers.tick(220);
  assert.deepEqual(sent('gatekeeper-user-search').map((e) => e.payload), [{ query: 'ri' }]);
  push('gatekeeper-user-search-results', { query: 'r', users: [{ username: 'old' }] });
  assert.equal($('gatekeeper-search-results').style.display, 'none', 'an answer to an older query is dropped');
  push('gatekeeper-user-search-results', { query: 'ri', users: [{ username: 'river', invited: true }, { username: 'rita' }] });
  assert.notEqual($('gatekeeper-search-results').style.display, 'none');
  assert.deepEqual(texts('#gatekeeper-search-results .gatekeeper-result-tag'), ['invited', '+ invite']);
});

test('"fonts-updated" reloads the chat fonts and redraws the open font manager', async () => {
  let fonts = [{ key: 'vibes', label: 'Great Vibes', sort_order: 0, format: 'woff2' }];
  const asked = routeFetch({ '/api/fonts': () => ({ body: { fonts } }) });
  $('open-font-manager-btn').click();
  await until(() => document.querySelectorAll('#font-mgr-list .font-mgr-row').length === 1, 'the first list');
  fonts = [...fonts, { key: 'pacifico', label: 'Pacifico', sort_order: 1, format: 'woff2' }];
  asked.length = 0;
  push('fonts-updated', {});
  await until(() => document.querySelectorAll('#font-mgr-list .font-mgr-row').length === 2, 'the new list');
  assert.deepEqual([...document.querySelectorAll('#font-mgr-list .font-mgr-label')].map((i) => i.value), ['Great Vibes', 'Pacifico']);
  assert.ok(asked.some((c) => c.path === '/api/fonts' && c.query === ''), 'the chat fonts are asked for again');
});

test('"gifts-updated" reloads the catalogue and redraws the open gift manager', async () => {
  let gifts = [{ id: 1, name: 'Rose', cost: 10, emoji: '🌹' }];
  routeFetch({ '/api/gifts': () => ({ body: { gifts } }) });
  $('open-gift-manager-btn').click();
  await until(() => document.querySelectorAll('#gift-mgr-list .gift-mgr-row').length === 1, 'the first list');
  gifts = [...gifts, { id: 2, name: 'Rocket', cost: 50, emoji: '🚀' }];
  push('gifts-updated', {});
  await until(() => document.querySelectorAll('#gift-mgr-list .gift-mgr-row').length === 2, 'the new list');
  assert.deepEqual([...document.querySelectorAll('#gift-mgr-list .gift-mgr-name')].map((i) => i.value), ['Rose', 'Rocket']);
  await until(() => clientState.giftCatalog.length === 2, 'the catalogue reloaded');
});

test('"user-profile-changed" renames a member in the open directory', async () => {
  $('view-all-members-btn').click();
  answer('get-all-members', { members: [{ id: 9, username: 'river', displayName: 'River', roles: [] }], callerPerms: {}, allChannels: [] });
  await until(() => texts('#all-members-list .aml-name').length === 1, 'the directory drawn');
  push('user-profile-changed', { userId: 9, displayName: 'River Song' });
  await flush();
  assert.deepEqual(texts('#all-members-list .aml-name'), ['River Song']);
});

test('"roles-updated" reloads an open Role Manager', async () => {
  $('open-role-editor-btn').click();
  answer('get-roles', { roles: [{ id: 1, name: 'Mod', level: 50 }] });
  await until(() => texts('#role-list .role-name').length === 1, 'the roles drawn');
  const before = sent('get-roles').length;
  push('roles-updated', { roles: [], effectiveLevel: 100, permissions: ['*'] });
  assert.ok(sent('get-roles').length > before, 'the roles are asked for again');
  answer('get-roles', { roles: [{ id: 1, name: 'Mod', level: 50 }, { id: 2, name: 'Helper', level: 30 }] });
  await until(() => texts('#role-list .role-name').length === 2, 'the new roles drawn');
  assert.deepEqual(texts('#role-list .role-name'), ['Mod', 'Helper']);
});

test('the subscriptions window: subscriptions, wallets and GCash payments as the server sends them', () => {
  $('home-link-subscriptions').click();
  assert.deepEqual(sent('admin-get-subscriptions').length, 1);
  push('admin-subscriptions', [{ user_id: 4, username: 'ann', sub_type: 'user', tier: 'gold' },
    { user_id: 5, username: 'bo', sub_type: 'room', tier: 'basic' }]);
  assert.deepEqual(texts('#subs-list-user .subs-user'), ['ann']);
  assert.deepEqual(texts('#subs-list-room .subs-user'), ['bo']);
  push('admin-wallet-richlist', [{ username: 'rich', balance: 250000 }, { username: 'less', balance: 100 }]);
  assert.deepEqual(texts('#subs-list-wallet .wallet-user'), ['rich', 'less']);
  assert.deepEqual(texts('#subs-list-wallet .wallet-amount'), ['₱2,500.00', '₱1.00']);
  push('admin-gcash-payments', [{ ref_code: 'R1', username: 'ann', tier: 'gold', sub_type: 'user', status: 'submitted' },
    { ref_code: 'R2', username: 'bo', status: 'approved' }]);
  assert.deepEqual(texts('#subs-list-gcash .gcash-ref'), ['Ref R1', 'Ref R2']);
  assert.equal(document.querySelectorAll('#subs-list-gcash button').length, 2, 'Approve and Reject for the pending one');
  assert.equal(texts('.subs-hero-card .subs-hero-num').at(-1), '1', 'one pending payment counted');
});
