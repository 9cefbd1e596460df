// The acknowledged emit under every request: one result shape for answers, silence and a socket that throws.
import { test, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { ACK_TIMEOUT_MS, emitAck } from '../../web/native/net/ack.js';
import { flush } from './support/wait.mjs';

// A socket whose server answers with `reply(args)` (undefined: never answers), or whose emit throws.
function socket({ reply, throws = false } = {}) {
  const calls = [];
  return {
    calls,
    emit(...args) {
      calls.push(args);
      if (throws) throw new Error('socket gone');
      const cb = args.at(-1);
      if (reply) reply(cb);
    },
  };
}

afterEach(() => mock.timers.reset());

test('emitAck settles with { answered, answer, timedOut } for every way an emit can end', async () => {
  const cases = [
    ['an object answer', { reply: (cb) => cb({ ok: true }) }, { answered: true, answer: { ok: true }, timedOut: false }],
    ['a plain value', { reply: (cb) => cb('yes') }, { answered: true, answer: 'yes', timedOut: false }],
    ['an answer without a value', { reply: (cb) => cb() }, { answered: true, answer: undefined, timedOut: false }],
    ['a null answer', { reply: (cb) => cb(null) }, { answered: true, answer: null, timedOut: false }],
    ['an answer later, within the time', { reply: (cb) => setTimeout(() => cb(7), 10) }, { answered: true, answer: 7, timedOut: false }],
    ['an emit that throws', { throws: true }, { answered: false, answer: undefined, timedOut: false }],
  ];
  for (const [what, server, want] of cases) {
    assert.deepEqual(await emitAck(socket(server), 'thing', { a: 1 }, 200), want, what);
  }
});

test('without a payload nothing is sent in its place; null and other values go as given', async () => {
  for (const [payload, sent] of [[undefined, 1], [null, 2], [0, 2], [{ code: 'lobby' }, 2]]) {
    const s = socket({ reply: (cb) => cb(true) });
    await emitAck(s, 'ping-check', payload);
    assert.equal(s.calls[0].length, sent + 1, String(payload));
    assert.equal(typeof s.calls[0].at(-1), 'function');
    if (sent === 2) assert.equal(s.calls[0][1], payload);
  }
});

test('silence times out at the limit (8 s unless given), and a late answer is dropped', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  for (const limit of [undefined, 300]) {
    const s = socket();
    let result = null;
    const p = emitAck(s, 'slow', {}, limit).then((r) => { result = r; });
    const ms = limit ?? ACK_TIMEOUT_MS;
    mock.timers.tick(ms - 1);
    await flush();
    assert.equal(result, null, `still waiting before ${ms} ms`);
    mock.timers.tick(1);
    await p;
    assert.deepEqual(result, { answered: false, answer: undefined, timedOut: true });
    s.calls[0].at(-1)({ ok: true });
    await flush();
    assert.deepEqual(result, { answered: false, answer: undefined, timedOut: true }, 'the late answer changes nothing');
  }
  assert.equal(ACK_TIMEOUT_MS, 8000);
});
