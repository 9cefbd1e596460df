// The members directory's rules: outranking and each viewer's buttons, new/online/banned on a fixed
// clock, the search text following every field, the count badge and unchanged answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  countBadge, filterMembers, isNewMember, memberButtons, memberCounts, outranks, profileColour, sameAnswer, searchText,
  timeLeft,
} from '../../web/native/admin/member-rules.js';

const NOW = Date.parse('2026-06-10T12:00:00Z');
const daysAgo = (d) => new Date(NOW - d * 86400000).toISOString();
const moderator = { id: 9, effectiveLevel: 40 };
const admin = { id: 3, isAdmin: true, effectiveLevel: 100 };
const member = (level, more = {}) => ({ id: 20 + level, roles: level ? [{ name: `L${level}`, level }] : [], ...more });

test('outranking: administrators over all, nobody over an administrator, level 0 over all, else a higher level', () => {
  const table = [
    [admin, member(99), true], [admin, { id: 1, isAdmin: true }, true],
    [moderator, { id: 1, isAdmin: true }, false], [moderator, member(30), true], [moderator, member(40), false],
    [moderator, member(0), true], [{ id: 1, effectiveLevel: 0 }, member(90), true],
    [moderator, { id: 2, roles: [{ level: 10 }, { level: 45 }] }, false],
  ];
  for (const [me, m, want] of table) assert.equal(outranks(me, m), want, JSON.stringify([me, m]));
});

test('the buttons a row offers, by caller rights and member state', () => {
  const all = { canChangePassword: true, canPromote: true, canKick: true, canBan: true, canViewProfile: true };
  const mod = { canKick: true, canBan: true, canViewProfile: true };
  const table = [
    ['own row', admin, all, { id: 3 }, []],
    ['moderator over level 30', moderator, mod, member(30),
      ['Direct Message', 'Set Nickname', 'Add to Channel', 'Remove from Channel', 'Ban']],
    ['moderator over level 40', moderator, mod, member(40), ['Direct Message', 'Set Nickname', 'Add to Channel']],
    ['moderator over a banned member', moderator, mod, member(10, { banned: true }), ['Direct Message', 'Set Nickname', 'Unban']],
    ['administrator over a member', admin, all, member(10), ['Direct Message', 'Edit Username', 'Edit QV Balance',
      'Change Password', 'Set Nickname', 'Assign Role', 'Add to Channel', 'Remove from Channel', 'Ban', 'Delete from Server']],
    ['administrator over an administrator', admin, all, { id: 5, isAdmin: true }, ['Direct Message', 'Edit Username',
      'Edit QV Balance', 'Change Password', 'Set Nickname', 'Assign Role', 'Add to Channel', 'Remove from Channel', 'Ban']],
    ['renamer who outranks', { id: 1, effectiveLevel: 30, permissions: ['change_login_username'] }, {}, member(10),
      ['Direct Message', 'Edit Username', 'Set Nickname']],
    ['renamer who does not', { id: 1, effectiveLevel: 30, permissions: [{ name: 'change_login_username' }] }, {}, member(30),
      ['Direct Message', 'Set Nickname']],
  ];
  for (const [name, me, perms, m, want] of table) assert.deepEqual(memberButtons(me, perms, m), want, name);
});

test('new, online, offline and banned on a fixed clock', () => {
  const list = [
    { id: 1, createdAt: daysAgo(6), online: true },
    { id: 2, createdAt: daysAgo(8), online: true, banned: true },
    { id: 3, createdAt: 'not a date' },
    { id: 4, createdAt: daysAgo(0.5), online: false },
  ];
  assert.deepEqual(list.map((m) => isNewMember(m, NOW)), [true, false, false, true]);
  assert.deepEqual(memberCounts(list, NOW), { online: 1, offline: 2, new: 2, banned: 1 });
  assert.deepEqual(filterMembers(list, { filter: 'online', now: NOW }).map((m) => m.id), [1]);
  assert.deepEqual(filterMembers(list, { filter: 'banned', now: NOW }).map((m) => m.id), [2]);
  assert.deepEqual(filterMembers(list, { filter: 'new', now: NOW }).map((m) => m.id), [1, 4]);
});

test('the search text covers every field and follows changes of banned, online, mac and country', () => {
  const m = { id: 1, username: 'river', displayName: 'River', ip: '10.0.0.7', mac: 'aa:bb', statusText: 'Bass',
    country: { name: 'Norway', code: 'NO', city: 'Oslo' }, roles: [{ name: 'Helper' }], channelList: [{ id: 1, name: 'Lobby' }] };
  for (const q of ['river', 'oslo', 'no', 'aa:bb', 'helper', 'lobby', 'bass', 'offline']) {
    assert.equal(filterMembers([m], { query: q }).length, 1, q);
  }
  assert.equal(filterMembers([m], { query: 'banned' }).length, 0);
  m.banned = true;
  assert.match(searchText(m), / banned offline$/);
  m.banned = false;
  m.online = true;
  assert.match(searchText(m), / online$/);
  m.mac = 'cc:dd';
  m.country = { name: 'Chile', code: 'CL', city: 'Santiago' };
  assert.equal(filterMembers([m], { query: 'santiago' }).length, 1);
  assert.equal(filterMembers([m], { query: 'aa:bb' }).length, 0);
  assert.equal(filterMembers([m], { query: 'cc:dd' }).length, 1);
  // Nicknames count, the query is trimmed and at most 40 characters.
  assert.equal(filterMembers([m], { query: '  BUDDY ', nickOf: () => 'Buddy' }).length, 1);
  assert.equal(filterMembers([m], { query: `river${'x'.repeat(50)}` }).length, 0);
});

test('the count badge, unchanged answers and the profile texts', () => {
  assert.equal(countBadge(3, 1200, true), `3 / ${(1200).toLocaleString()}`);
  assert.equal(countBadge(1200, 1200, false), `(${(1200).toLocaleString()})`);
  const a = { members: [{ id: 1, online: true }], callerPerms: { canBan: true } };
  assert.equal(sameAnswer(a, JSON.parse(JSON.stringify(a))), true);
  assert.equal(sameAnswer(a, { ...a, callerPerms: { canBan: false } }), false);
  assert.equal(sameAnswer(a, { ...a, members: [{ id: 1, online: false }] }), false);
  assert.equal(timeLeft(new Date(NOW + 3 * 86400000).toISOString(), NOW), '3 days left');
  assert.equal(timeLeft(new Date(NOW + 30 * 60000).toISOString(), NOW), '1h left');
  assert.equal(timeLeft(new Date(NOW + 30 * 3600000).toISOString(), NOW), '30h left');
  for (const [v, ok] of [['#abc', true], ['rgb(1, 2, 3)', true], ['hsla(1, 2%, 3%, 0.5)', true],
    ['red', false], ['#abc;background:url(x)', false], ['rgb(1,2,3) url(x)', false]]) {
    assert.equal(!!profileColour(v), ok, v);
  }
});
