// Version comparison and the update failure text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { compareVersions, updateFailedText } from '../../web/native/update/update-gate.js';

test('versions compare piece by piece as whole numbers', () => {
  const cases = [
    ['4.7.1', '4.7', 1], ['4.7.1', '4.7.1.1', -1], ['4.7.1', '4.10', -1], ['4.7.1', '4.7.1', 0],
    ['4.7.1', '4.7.1.0', 0], ['', '0', 0], ['', '0.0.1', -1], ['5', '4.99.99', 1], ['4.x', '4.0', 0],
    ['4.7.1-beta', '4.7.0', 0], ['10.0', '9.9', 1],
  ];
  for (const [a, b, r] of cases) {
    assert.equal(compareVersions(a, b), r, `${a} vs ${b}`);
    assert.equal(compareVersions(b, a), r === 0 ? 0 : -r, `${b} vs ${a}`);
  }
});

test('the failure text ends in one period and one piece of advice', () => {
  const cases = [
    ['Download failed (404)', 'Update failed: Download failed (404). Please try again.'],
    ['Download failed (404).  ', 'Update failed: Download failed (404). Please try again.'],
    ['', 'Update failed: could not reach the download server. Please try again.'],
    [null, 'Update failed: could not reach the download server. Please try again.'],
    ['The disk image is damaged. Try again later.', 'Update failed: The disk image is damaged. Try again later.'],
    ['Move Quelvane to the Applications folder first.', 'Update failed: Move Quelvane to the Applications folder first.'],
    ['Please download it from the website', 'Update failed: Please download it from the website.'],
    ['Try updating manually.', 'Update failed: Try updating manually.'],
    [new Error('socket hang up'), 'Update failed: socket hang up. Please try again.'],
  ];
  for (const [error, text] of cases) assert.equal(updateFailedText(error), text, String(error));
});
