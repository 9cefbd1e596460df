// Keeping a test's seams to itself.
import { beforeEach } from 'node:test';
import { provide, seams } from '../../../web/native/core/seams.js';

// Saves the seams as they are now and provides them again before each test of the file, so that
// every test starts from them and what one test provides ends with it. Returns the saved seams,
// for a world a test builds anew: provide({ ...saved, ...its own }).
export function keepSeams() {
  const saved = { ...seams };
  beforeEach(() => provide(saved));
  return saved;
}
