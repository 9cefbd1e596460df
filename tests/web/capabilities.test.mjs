// The capability resolver: what a window may aim at other windows stays within what it may do itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resolveCapabilities } from '../../tools/capabilities.mjs';

const SETS = { 'window:default': ['window:is_visible'] };
const cap = (extra) => ({ identifier: 'pops', windows: ['a-*', 'b-*'], permissions: ['window:default', 'window:close'], ...extra });

test('a target names labels, "@id" the windows of another capability, "from" a part of its own windows', () => {
  const table = resolveCapabilities([
    cap({ targets: [{ from: ['a-*'], labels: ['@pops', 'c-*'], permissions: ['window:close'], reason: 'why' }] }),
  ], SETS);
  assert.deepEqual(table.get('plugin:window|close'), [
    { windows: ['a-*', 'b-*'], scope: [], targets: [] },
    { windows: ['a-*'], scope: [], targets: ['a-*', 'b-*', 'c-*'] },
  ]);
  assert.deepEqual(table.get('plugin:window|is_visible'), [{ windows: ['a-*', 'b-*'], scope: [], targets: [] }]);
});

test('a target the capability could not do to itself, from a window not its own, or without a reason is refused', () => {
  const rows = [
    [{ labels: ['c-*'], permissions: ['window:destroy'], reason: 'why' }, /plugin:window\|destroy on other windows/],
    [{ from: ['main'], labels: ['c-*'], permissions: ['window:close'], reason: 'why' }, /main is not one of its windows/],
    [{ labels: ['c-*'], permissions: ['window:close'] }, /without its reason/],
    [{ labels: ['@nothing'], permissions: ['window:close'], reason: 'why' }, /no capability nothing/],
  ];
  for (const [target, error] of rows) assert.throws(() => resolveCapabilities([cap({ targets: [target] })], SETS), error);
});

test('a native grant resolves under the command\'s own name, for the windows it names; a bad one is refused', () => {
  const table = resolveCapabilities([
    cap({ native: [{ commands: ['get_saved_password'], reason: 'why' }, { from: ['b-*'], commands: ['quit_app'], reason: 'why' }] }),
  ], SETS);
  assert.deepEqual(table.get('get_saved_password'), [{ windows: ['a-*', 'b-*'], scope: [], targets: [] }]);
  assert.deepEqual(table.get('quit_app'), [{ windows: ['b-*'], scope: [], targets: [] }]);
  const rows = [
    [{ commands: ['quit_app'] }, /native grant without its reason/],
    [{ from: ['main'], commands: ['quit_app'], reason: 'why' }, /main is not one of its windows/],
    [{ commands: ['plugin:window|close'], reason: 'why' }, /bad native command plugin:window\|close/],
    [{ commands: ['Quit_App'], reason: 'why' }, /bad native command Quit_App/],
  ];
  for (const [grant, error] of rows) assert.throws(() => resolveCapabilities([cap({ native: [grant] })], SETS), error);
});
