// The call guard: what the guarded call gives back, and that every failure is logged and none escapes.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { safe } from '../../web/native/util/safe.js';

test('safe hands back what the call gives and turns every failure into a logged undefined', async (t) => {
  const logged = t.mock.method(console, 'error', () => {});
  const failure = new Error('broken seam');
  const engine = { code: 'lobby' };
  const cases = [
    ['a value', () => 42, [], 42, 0],
    ['its arguments', (a, b) => `${a}-${b}`, ['x', 2], 'x-2', 0],
    ['an object', () => engine, [], engine, 0],
    ['nothing', () => undefined, [], undefined, 0],
    ['a throw', () => { throw failure; }, [], undefined, 1],
    ['no function at all', undefined, [], undefined, 1],
    ['a promise that resolves', async () => 'done', [], 'done', 0],
    ['a promise that rejects', async () => { throw failure; }, [], undefined, 1],
    ['a thenable that rejects', () => ({ then: (_, reject) => reject(failure) }), [], undefined, 1],
  ];
  for (const [what, fn, args, want, logs] of cases) {
    logged.mock.resetCalls();
    const r = safe(fn, ...args);
    assert.equal(await r, want, what);
    assert.equal(logged.mock.callCount(), logs, `${what}: logged`);
  }
});

test('a guarded promise never rejects, so nothing is left unhandled', async (t) => {
  t.mock.method(console, 'error', () => {});
  const unhandled = mock.fn();
  process.on('unhandledRejection', unhandled);
  t.after(() => process.off('unhandledRejection', unhandled));
  const r = safe(() => Promise.reject(new Error('late')));
  assert.equal(typeof r.then, 'function', 'still a promise for a caller that awaits it');
  await new Promise(setImmediate);
  assert.equal(await r, undefined);
  assert.equal(unhandled.mock.callCount(), 0);
});
