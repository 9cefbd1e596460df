// The role assignment centre's rules: offered roles and level bounds per caller, current, selected
// and preset values, reserved permissions, the role select's edits and what Save sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  channelEntries, chooseRole, clampLevel, editKey, ensureAssign, levelValue, maxLevel, offeredRoles, permChecked,
  permDisabled, saveRequests, scopeLabel, SERVER,
} from '../../web/native/admin/role-rules.js';

const roles = [
  { id: 1, name: 'Helper', level: 20, permissions: ['upload_files'] },
  { id: 2, name: 'Moderator', level: 40, permissions: ['kick_user', 'ban_user'] },
  { id: 3, name: 'Boss', level: 39, permissions: [] },
];
const channels = [{ id: 10, name: 'Lobby', parentId: null }, { id: 11, name: 'A', parentId: 10 },
  { id: 12, name: 'B', parentId: 10 }, { id: 20, name: 'Music', parentId: null }];
const river = { id: 2, username: 'river', currentRoles: [
  { role_id: 1, name: 'Helper', level: 25, channel_id: 10, permissions: ['upload_files', 'use_voice'] }] };
const modData = { users: [river], roles, channels, userChannelMap: { 2: [10, 11] }, callerIsAdmin: false, callerLevel: 40,
  callerPerms: ['kick_user', 'upload_files'] };
const adminData = { ...modData, callerIsAdmin: true, callerLevel: 100, callerPerms: ['*'] };

test('a moderator of level 40 is offered roles to 39 and levels to 39; an administrator all and 99', () => {
  assert.deepEqual(offeredRoles(modData).map((r) => r.name), ['Helper', 'Boss']);
  assert.equal(maxLevel(modData), 39);
  assert.deepEqual(offeredRoles(adminData).map((r) => r.name), ['Helper', 'Moderator', 'Boss']);
  assert.equal(maxLevel(adminData), 99);
  for (const [typed, want] of [['0', 1], ['-5', 1], ['abc', 1], ['', 1], ['12.7', 12], ['50', 39], ['39', 39]]) {
    assert.equal(clampLevel(typed, 39), want, typed);
  }
});

test('scopes: "Server-wide" only for administrators; shared channels and their subs for others', () => {
  assert.deepEqual(channelEntries(modData, river).map((e) => e.name), ['Lobby', 'A']);
  assert.deepEqual(channelEntries(adminData, river).map((e) => e.name), ['Server-wide', 'Lobby', 'A', 'B', 'Music']);
  assert.equal(channelEntries({ ...modData, userChannelMap: {} }, river).length, 0);
});

test('current, selected and preset: the current role keeps its own level and permissions', () => {
  assert.equal(levelValue(modData, river, '10', null), 25);
  assert.equal(permChecked('use_voice', modData, river, '10', null), true);
  const chosen = chooseRole(modData, river, '10', '3', null);
  assert.deepEqual(chosen, { action: 'assign', roleId: 3, level: 39, customPerms: [], applyToSubs: false });
  assert.equal(levelValue(modData, river, '10', chosen), 39);
  assert.equal(scopeLabel(modData, river, '10', chosen), 'Boss ✎');
  assert.equal(scopeLabel(modData, river, '10', null), 'Helper');
  // "-- No Role --" revokes what the scope holds, and is no edit where it holds nothing.
  assert.deepEqual(chooseRole(modData, river, '10', '', null), { action: 'revoke', revokeRoleIds: [1] });
  assert.equal(chooseRole(modData, river, '11', '', null), null);
  assert.equal(scopeLabel(modData, river, '10', { action: 'revoke', revokeRoleIds: [1] }), 'revoked');
  // A level change on the current role makes an assign edit with what is shown.
  assert.deepEqual(ensureAssign(modData, river, '10', null),
    { action: 'assign', roleId: 1, level: 25, customPerms: ['upload_files', 'use_voice'], applyToSubs: false });
});

test('the grid: reserved names and permissions the caller lacks are disabled, nothing without a role', () => {
  assert.equal(permDisabled('manage_server', modData, true), true);
  assert.equal(permDisabled('manage_server', adminData, true), false);
  assert.equal(permDisabled('kick_user', modData, true), false);
  assert.equal(permDisabled('ban_user', modData, true), true);
  assert.equal(permDisabled('kick_user', modData, false), true);
  assert.equal(permDisabled('ban_user', { ...modData, callerPerms: ['*'] }, true), false);
  assert.equal(permDisabled('transfer_admin', { ...modData, callerPerms: ['*'] }, true), true);
});

test('Save: apply-to-subs fans out to sub-channels without their own edit; revokes send one per role', () => {
  const pending = new Map();
  const put = (scope, edit) => pending.set(editKey(2, scope), { userId: 2, scope, edit });
  put('10', { action: 'assign', roleId: 3, level: 30, customPerms: [], applyToSubs: true });
  assert.deepEqual(saveRequests(adminData, pending), [
    ['assign-role', { userId: 2, roleId: 3, channelId: 10, customLevel: 30, customPerms: null }],
    ['assign-role', { userId: 2, roleId: 3, channelId: 11, customLevel: 30, customPerms: null }],
    ['assign-role', { userId: 2, roleId: 3, channelId: 12, customLevel: 30, customPerms: null }],
  ]);
  put('12', { action: 'revoke', revokeRoleIds: [1, 3] });
  put(SERVER, { action: 'revoke', revokeRoleIds: [] });
  assert.deepEqual(saveRequests(adminData, pending).map(([e, p]) => [e, p.channelId, p.roleId]), [
    ['assign-role', 10, 3], ['revoke-role', 12, 1], ['revoke-role', 12, 3], ['assign-role', 11, 3]]);
  const perms = new Map([[editKey(2, '10'), { userId: 2, scope: '10',
    edit: { action: 'assign', roleId: 1, level: 5, customPerms: ['use_voice'] } }]]);
  assert.deepEqual(saveRequests(adminData, perms)[0][1].customPerms, ['use_voice']);
});
