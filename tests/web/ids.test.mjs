// Id comparison: numbers and texts of one id match; an empty or missing id matches nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sameId } from '../../web/native/util/ids.js';

test('sameId matches one id in either spelling and never an empty or missing one', () => {
  const cases = [
    [1, 1, true], [1, '1', true], ['42', 42, true], ['abc', 'abc', true], [0, '0', true],
    [1, 2, false], ['1', '01', false], [1, ' 1', false],
    ['', '', false], [null, null, false], [undefined, undefined, false], [null, undefined, false],
    ['', 0, false], [0, '', false], [null, 'null', false], ['undefined', undefined, false], [1, null, false], [undefined, 1, false],
  ];
  for (const [a, b, want] of cases) {
    assert.equal(sameId(a, b), want, `${JSON.stringify(a)} ~ ${JSON.stringify(b)}`);
    assert.equal(sameId(b, a), want, 'the same either way round');
  }
});
