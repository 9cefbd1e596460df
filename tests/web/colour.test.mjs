// The one hex colour check and the jobs over it: the value as given, the six-digit form, the channels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hex6Colour, hexColour, hexRgba, isHexColour, userColour } from '../../web/native/util/colour.js';

test('a hex colour is "#" and 3, 4, 6 or 8 digits; hex6Colour keeps the six-digit form; hexRgba reads the channels', () => {
  // value, hexColour, hex6Colour, hexRgba
  const cases = [
    ['#abc', '#abc', '', [170, 187, 204, 1]],
    ['#ABCD', '#ABCD', '', [170, 187, 204, 221 / 255]],
    ['#12abEF', '#12abEF', '#12abEF', [18, 171, 239, 1]],
    ['#ff000080', '#ff000080', '', [255, 0, 0, 128 / 255]],
    ['#000', '#000', '', [0, 0, 0, 1]],
    ['#12', '', '', null], ['#12345', '', '', null], ['#1234567', '', '', null], ['#123456789', '', '', null],
    ['#12345g', '', '', null], ['123456', '', '', null], [' #123456', '', '', null], ['#123456 ', '', '', null],
    ['#fff;background:url(x)', '', '', null], ['red', '', '', null], ['rgb(1, 2, 3)', '', '', null], ['', '', '', null],
    [null, '', '', null], [undefined, '', '', null], [0x123456, '', '', null], [['#abc'], '', '', null],
  ];
  for (const [value, hex, hex6, rgba] of cases) {
    const what = JSON.stringify(value) ?? String(value);
    assert.equal(isHexColour(value), hex !== '', what);
    assert.equal(hexColour(value), hex, what);
    assert.equal(hex6Colour(value), hex6, what);
    assert.deepEqual(hexRgba(value), rgba, what);
  }
});

test('a user\'s colour: the subscription colour, else the role\'s, else nothing; only hex colours count', () => {
  const rows = [
    [{ subColor: '#abc', role: { color: '#123456' } }, '#abc'],
    [{ subColor: '#12345', role: { color: '#123456' } }, '#123456'],
    [{ subColor: 'red', roleColor: '#fff' }, '#fff'],
    [{ role: { color: 'url(x)' }, roleColor: 'javascript:x' }, ''],
    [{}, ''], [null, ''], ['#abc', ''],
  ];
  for (const [user, want] of rows) assert.equal(userColour(user), want, JSON.stringify(user));
});
