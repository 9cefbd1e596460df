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
