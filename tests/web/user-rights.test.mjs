// The user's rights every feature builds on: permissions as names or records and "*", the administrator's
// pass and the rules without it, levels on both sides of each limit, the role-level fallback, staff, perks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clientState } from '../../web/native/state/client-state.js';
import { canScreenShare, hasPerk } from '../../web/native/net/catalogues.js';
import {
  atLevel, hasPermission, hasPermissionStartingWith, holdsPermissionItself, isStaff, levelOf, levelOrRoleLevel,
  permissionName, roleLevelOf,
} from '../../web/native/state/user-rights.js';

const show = (v) => JSON.stringify(v);

test('permissions: names and records, "*", the administrator\'s pass and the rules that go without it', () => {
  for (const [p, name] of [['announcement', 'announcement'], [{ name: 'announcement', id: 3 }, 'announcement'], ['*', '*'],
    [{ name: 7 }, ''], [{ id: 'announcement' }, ''], [null, ''], [42, ''], [['announcement'], '']]) {
    assert.equal(permissionName(p), name, show(p));
  }
  const perm = 'manage_music_queue';
  // [who, record, hasPermission, holdsPermissionItself]
  const cases = [
    ['the name', { permissions: [perm] }, true, true],
    ['a record with the name', { permissions: [{ name: perm }] }, true, true],
    ['"*"', { permissions: ['*'] }, true, true],
    ['a record named "*"', { permissions: [{ name: '*' }] }, true, true],
    ['the name among others and junk', { permissions: [null, 5, {}, 'kick_user', perm] }, true, true],
    ['another permission', { permissions: ['kick_user', { name: 'manage_music' }] }, false, false],
    ['a record that only carries the name elsewhere', { permissions: [{ id: perm }] }, false, false],
    ['permissions that are no list', { permissions: perm }, false, false],
    ['an administrator without permissions', { isAdmin: true }, true, false],
    ['an administrator holding "*"', { isAdmin: true, permissions: ['*'] }, true, true],
    ['a developer', { isDev: true }, false, false],
    ['no user', null, false, false],
  ];
  for (const [who, me, has, holds] of cases) {
    assert.deepEqual([hasPermission(me, perm), holdsPermissionItself(me, perm)], [has, holds], who);
  }
  // A family of permissions by the start of the name: "*" is none of them, an administrator has them all.
  for (const [me, want] of [[{ permissions: ['create_channel'] }, true], [{ permissions: [{ name: 'create_channel_x3' }] }, true],
    [{ permissions: ['*'] }, false], [{ permissions: ['may_create_channel'] }, false], [{ isAdmin: true }, true], [{}, false]]) {
    assert.equal(hasPermissionStartingWith(me, 'create_channel'), want, show(me));
  }
});

test('levels: both sides of each limit, administrators at every level, the role levels behind a missing one', () => {
  for (const [v, level] of [[50, 50], ['49', 49], [null, 0], [undefined, 0], ['', 0], ['high', 0]]) {
    assert.equal(levelOf({ effectiveLevel: v }), level, show(v));
  }
  for (const limit of [25, 30, 50, 99]) {
    assert.deepEqual([limit - 1, limit].map((l) => atLevel({ effectiveLevel: l }, limit)), [false, true], `limit ${limit}`);
    assert.equal(atLevel({ isAdmin: true, effectiveLevel: 1 }, limit), true, `an administrator at ${limit}`);
    assert.equal(atLevel({ isDev: true }, limit), false, `a developer at ${limit}`);
  }
  assert.equal(atLevel(null, 25), false);

  const roles = [{ name: 'Helper', level: 10 }, { name: 'Moderator', level: '40' }, { name: 'Odd' }, null];
  assert.deepEqual([roleLevelOf({ roles }), roleLevelOf({ roles: [] }), roleLevelOf({ roles: 'x' }), roleLevelOf(null)], [40, 0, 0, 0]);
  // [effectiveLevel, the level with the fallback]: a level of 0 is a level, a missing one falls back to the roles.
  for (const [effectiveLevel, want] of [[0, 0], [5, 5], ['35', 35], [null, 40], [undefined, 40], ['', 40], ['high', 40]]) {
    assert.equal(levelOrRoleLevel({ effectiveLevel, roles }), want, show(effectiveLevel));
  }
  assert.equal(levelOrRoleLevel({}), 0);
});

test('staff are administrators and developers; a perk of the own tier, or administrators and level 30 without one', () => {
  for (const [me, staff] of [[{ isAdmin: true }, true], [{ isDev: true }, true], [{ effectiveLevel: 99, permissions: ['*'] }, false],
    [null, false]]) {
    assert.equal(isStaff(me), staff, show(me));
  }
  const saved = { catalog: clientState.serviceCatalog, subs: clientState.subscriptions, me: clientState.me };
  clientState.serviceCatalog = { user: [{ id: 'pro', featureScreenshare: true, featureKaraoke: false }] };
  try {
    const cases = [
      ['no user', null, 'pro', false],
      ['level 29 without a tier', { effectiveLevel: 29 }, null, false],
      ['level 30 without a tier', { effectiveLevel: 30 }, null, true],
      ['an administrator without a tier', { isAdmin: true }, null, true],
      ['a developer without a tier', { isDev: true }, null, false],
      ['a tier with the feature', { effectiveLevel: 1 }, 'pro', true],
      ['a tier without it', { effectiveLevel: 1 }, 'basic', false],
    ];
    for (const [who, me, tier, want] of cases) {
      clientState.subscriptions = { ...saved.subs, user: tier ? { tier } : null };
      assert.equal(hasPerk(me, 'featureScreenshare'), want, who);
    }
    clientState.subscriptions = { ...saved.subs, user: { tier: 'pro' } };
    assert.equal(hasPerk({ effectiveLevel: 1 }, 'featureKaraoke'), false, 'the tier grants only its own features');
    // The screen right asks about the signed-in user unless told another.
    clientState.me = { effectiveLevel: 1 };
    assert.deepEqual([canScreenShare(), canScreenShare(null)], [true, false]);
  } finally {
    Object.assign(clientState, { serviceCatalog: saved.catalog, subscriptions: saved.subs, me: saved.me });
  }
});
