// The members directory and role centre on the page: stale and unchanged answers, chunks of 60,
// live bans and room chips, a refused load, and Save with one failure out of three.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { timersFired, until } from './support/wait.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { directory, fillPass, load, openMembersDirectory, closeMembersDirectory, startMembersDirectory } from '../../web/native/admin/members-directory.js';
import { bindRoleAssign, openRoleAssign, rac } from '../../web/native/admin/role-assign.js';
import { bindMemberActions } from '../../web/native/admin/member-actions.js';
import { startUserMenu } from '../../web/native/people/user-menu.js';
import { startDms } from '../../web/native/dm/dm-start.js';

installDom();
window.CSS = window.CSS || { escape: (s) => s };
globalThis.CSS = window.CSS;
startMembersDirectory();
startUserMenu();
startDms();
// jsdom lays nothing out: rows read as 80 px high in a list 600 px high.
Object.defineProperty(document.getElementById('all-members-list'), 'scrollHeight', { get: () => document.querySelectorAll('#all-members-list .aml-row').length * 80 });
Object.defineProperty(document.getElementById('all-members-list'), 'clientHeight', { get: () => 600 });
let directoryReloads = 0;
bindRoleAssign({ reloadDirectory: () => { directoryReloads += 1; } });
const byId = (id) => document.getElementById(id);

// A socket whose acknowledgements the test gives by hand: pending[event] holds the callbacks.
function handSocket() {
  const s = { connected: true, sent: [], pending: {}, handlers: {},
    on(e, fn) { (this.handlers[e] ||= []).push(fn); },
    emit(event, payload, ack) {
      if (typeof payload === 'function') { ack = payload; payload = undefined; }
      this.sent.push({ event, payload });
      if (ack) (this.pending[event] ||= []).push(ack);
    },
    answer(event, value) { this.pending[event].shift()(value); },
    fire(event, p) { for (const fn of this.handlers[event] || []) fn(p); } };
  clientState.socket = s;
  return s;
}
const member = (id, more = {}) => ({ id, username: `user${id}`, displayName: `User ${id}`, online: false, roles: [], ...more });
const rows = () => [...document.querySelectorAll('#all-members-list .aml-row')].map((r) => r.dataset.userId);

beforeEach(() => {
  resetClientState();
  resetNotifications();
  closeMembersDirectory();
  Object.assign(directory, { members: null, callerPerms: {}, requestNo: 0, drawn: 0, filtered: [] });
  clientState.me = { id: 3, isAdmin: true, effectiveLevel: 100 };
});

test('a stale answer changes nothing; an unchanged one keeps the drawn rows; 500 members draw 60 at first', async () => {
  const s = handSocket();
  openMembersDirectory();
  openMembersDirectory();  // a second load overtakes the first
  const many = Array.from({ length: 500 }, (_, i) => member(i + 10));
  s.answer('get-all-members', { members: [member(1)], callerPerms: {}, allChannels: [] });
  await timersFired();
  assert.equal(directory.members, null);
  s.answer('get-all-members', { members: many, callerPerms: { canBan: true }, allChannels: [] });
  await timersFired();
  assert.equal(rows().length, 60);
  assert.equal(byId('all-members-count').textContent, `(${(500).toLocaleString()})`);
  assert.equal(byId('aml-stat-offline').textContent, (500).toLocaleString());
  const firstRow = document.querySelector('#all-members-list .aml-row');
  // Scrolled near the end, a pass adds a chunk.
  byId('all-members-list').scrollTop = 60 * 80 - 600;
  fillPass();
  assert.equal(rows().length, 120);
  const kept = document.querySelector('#all-members-list .aml-row');
  assert.equal(kept, firstRow);
  load(false);
  s.answer('get-all-members', { members: JSON.parse(JSON.stringify(many)), callerPerms: { canBan: true }, allChannels: [] });
  await timersFired();
  assert.equal(document.querySelector('#all-members-list .aml-row'), firstRow, 'not redrawn');
  assert.deepEqual(s.sent.filter((x) => x.event === 'watch-member-rooms').length >= 1, true);
});

test('live events: a ban counts the member banned and offline, a deletion removes it, rooms make chips', async () => {
  const s = handSocket();
  openMembersDirectory();
  s.answer('get-all-members', { members: [member(1, { online: true }), member(2, { online: true })], callerPerms: {}, allChannels: [] });
  await timersFired();
  assert.equal(byId('aml-stat-online').textContent, '2');
  s.fire('user-ban-changed', { userId: 1, banned: true });
  assert.deepEqual([byId('aml-stat-online').textContent, byId('aml-stat-banned').textContent, byId('aml-stat-offline').textContent], ['1', '1', '0']);
  assert.ok(document.querySelector('.aml-row[data-user-id="1"] .aml-badge.is-banned'));
  s.fire('member-rooms-changed', { userId: 2, rooms: [{ name: 'Lobby' }, { name: '<b>x</b>' }] });
  const row = document.querySelector('.aml-row[data-user-id="2"]');
  assert.equal(row.querySelector('.aml-rooms-toggle').textContent, 'In 2 rooms');
  assert.deepEqual([...row.querySelectorAll('.aml-room-chip')].map((c) => c.textContent), ['📍 Lobby', '📍 <b>x</b>']);
  assert.equal(row.querySelector('.aml-room-chip b'), null);
  s.fire('user-deleted', { userId: 1 });
  assert.deepEqual(rows(), ['2']);
  // Hidden, a rooms event only stops the watch.
  closeMembersDirectory();
  const before = s.sent.length;
  s.fire('member-rooms-changed', { userId: 2, rooms: [] });
  assert.deepEqual(s.sent.slice(before).map((x) => x.event), ['unwatch-member-rooms']);
});

test('a refused first load shows the server\'s text; not connected warns and sends nothing', async () => {
  const s = handSocket();
  openMembersDirectory();
  s.answer('get-all-members', { success: false, error: 'Permission denied' });
  await timersFired();
  assert.equal(byId('all-members-list').textContent, 'Permission denied');
  s.connected = false;
  closeMembersDirectory();
  directory.members = null;
  const sent = s.sent.length;
  openMembersDirectory();
  assert.equal(s.sent.length, sent);
  assert.equal(notifications.list[0].message, 'Not connected to the server.');
});

test("a row's Direct Message and Edit QV Balance reach the conversations and the user menu's coins editor", async () => {
  const s = handSocket();
  openMembersDirectory();
  s.answer('get-all-members', { members: [member(7, { qvBalance: 30 })], callerPerms: {}, allChannels: [] });
  await timersFired();
  const action = (label) => document.querySelector(`#all-members-list .aml-row[data-user-id="7"] [data-action="${label}"]`);
  action('Direct Message').click();
  assert.deepEqual(s.sent.filter((e) => e.event === 'start-dm').map((e) => e.payload), [{ targetUserId: 7 }]);
  action('Edit QV Balance').click();
  const editor = byId('edit-coins-dialog');
  assert.ok(editor, 'the balance editor opens');
  assert.match(editor.textContent, /Member: User 7/);
  assert.match(editor.textContent, /Current balance: 30 QV/);
  editor.remove();
});

test('the dialogs of a row name the member as the row shows it: the local nickname, else the display name', async () => {
  const s = handSocket();
  bindMemberActions();
  localStorage.setItem('zomel_nicknames', JSON.stringify({ 7: 'Bassist' }));
  openMembersDirectory();
  s.answer('get-all-members', { members: [member(7), member(8)], callerPerms: { canBan: true, canChangePassword: true, canKick: true },
    allChannels: [{ id: 10, name: 'Lobby', parentId: null }] });
  await timersFired();
  const action = (id, label) => document.querySelector(`#all-members-list .aml-row[data-user-id="${id}"] [data-action="${label}"]`);
  const texts = (id) => {
    action(id, 'Ban').click();
    const ban = byId('admin-action-title').textContent;
    byId('cancel-admin-action-btn').click();
    action(id, 'Change Password').click();
    const pass = byId('change-pass-desc').textContent;
    byId('change-pass-cancel-btn').click();
    action(id, 'Add to Channel').click();
    const picker = document.querySelector('.aml-channel-picker .modal-title').textContent;
    document.querySelector('.aml-channel-picker').remove();
    return [ban, pass, picker];
  };
  assert.deepEqual(texts(7), ['Ban — Bassist', 'Enter a new password for Bassist.', 'Add Bassist to channels']);
  assert.deepEqual(texts(8), ['Ban — User 8', 'Enter a new password for User 8.', 'Add User 8 to channels']);
  localStorage.removeItem('zomel_nicknames');
  closeMembersDirectory();
});

const assignment = {
  users: [{ id: 2, username: 'river', displayName: 'River', serverLevel: 10, currentRoles: [] }],
  channels: [{ id: 10, name: 'Lobby', parentId: null }, { id: 11, name: 'A', parentId: 10 }, { id: 12, name: 'B', parentId: 10 }],
  roles: [{ id: 1, name: 'Moderator', level: 40, permissions: ['kick_user'] }], userChannelMap: { 2: [10, 11, 12] },
  callerIsAdmin: true, callerLevel: 100, callerPerms: ['*'],
};

test('role centre: apply to sub-channels sends three, one failure shows and keeps the window, data reloads', async () => {
  const s = handSocket();
  const opening = openRoleAssign(2);
  s.answer('get-role-assignment-data', assignment);
  await opening;
  document.querySelector('#rac-channel-list [data-scope="10"]').click();
  const select = document.querySelector('.rac-role-select');
  select.value = '1';
  select.dispatchEvent(new window.Event('change'));
  const level = document.querySelector('.rac-level');
  level.value = '0';
  level.dispatchEvent(new window.Event('change'));
  assert.equal(document.querySelector('.rac-level').value, '1');
  const subs = document.querySelector('.rac-subs input');
  subs.checked = true;
  subs.dispatchEvent(new window.Event('change'));
  assert.equal(byId('rac-save-btn').disabled, false);
  byId('rac-save-btn').click();
  await until(() => (s.pending['assign-role'] || []).length === 3, 'three assignments sent');
  assert.deepEqual(s.sent.filter((x) => x.event === 'assign-role').map((x) => [x.payload.channelId, x.payload.customLevel]), [[10, 1], [11, 1], [12, 1]]);
  s.answer('assign-role', { success: true });
  s.answer('assign-role', { error: 'Permission denied' });
  s.answer('assign-role', { success: true });
  await until(() => notifications.list.length > 0, 'the failure shown');
  assert.equal(notifications.list[0].message, 'Permission denied');
  assert.equal(byId('role-assign-center-modal').style.display, 'flex');
  assert.equal(rac.pending.size, 0);
  assert.equal(byId('rac-save-btn').disabled, true);
  s.answer('get-role-assignment-data', assignment);
  await until(() => directoryReloads === 1, 'the directory reload');
});

test('role centre: a user out of reach is warned about; "-- No Role --" on an empty scope leaves Save off', async () => {
  const s = handSocket();
  const opening = openRoleAssign(99);
  s.answer('get-role-assignment-data', { ...assignment, callerIsAdmin: false, callerLevel: 40, callerPerms: ['kick_user'] });
  await opening;
  assert.equal(notifications.list[0].message, 'You can only manage roles for users below your rank that you share a channel with.');
  document.querySelector('.rac-user').click();
  assert.equal(document.querySelector('#rac-channel-list [data-scope="server"]'), null);
  document.querySelector('#rac-channel-list [data-scope="10"]').click();
  const select = document.querySelector('.rac-role-select');
  select.value = '';
  select.dispatchEvent(new window.Event('change'));
  assert.equal(byId('rac-save-btn').disabled, true);
  assert.deepEqual([...select.options].map((o) => o.value), ['']);
});
