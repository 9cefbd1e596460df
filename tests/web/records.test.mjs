// What counts as a record from outside: plain objects with fields, never lists, null or primitives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isRecord } from '../../web/native/util/records.js';

test('isRecord takes objects and refuses lists, null and every primitive', () => {
  const cases = [
    [{}, true], [{ code: 'lobby' }, true], [Object.create(null), true], [new Date(0), true],
    [[], false], [[{ code: 'lobby' }], false], [null, false], [undefined, false],
    ['{}', false], ['', false], [0, false], [1, false], [true, false], [false, false], [() => ({}), false],
  ];
  for (const [value, want] of cases) assert.equal(isRecord(value), want, Object.prototype.toString.call(value));
});
