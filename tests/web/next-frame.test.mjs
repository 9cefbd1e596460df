// nextFrame: the next frame, else a timer; a hidden page, which gets no frames, waits one task only.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { nextFrame } from '../../web/native/util/dom.js';

const settled = async (p) => {
  let done = false;
  p.then(() => { done = true; });
  for (let i = 0; i < 5; i++) await Promise.resolve();
  return done;
};

test('nextFrame waits for a frame, else 50 ms, and a hidden page one task', async (t) => {
  const saved = { document: globalThis.document, raf: globalThis.requestAnimationFrame };
  t.after(() => {
    globalThis.document = saved.document;
    globalThis.requestAnimationFrame = saved.raf;
  });
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const cases = [
    { what: 'hidden, no frame', visibility: 'hidden', frame: false, after0: true, after50: true },
    { what: 'visible, no frame', visibility: 'visible', frame: false, after0: false, after50: true },
    { what: 'visible, a frame', visibility: 'visible', frame: true, after0: true, after50: true },
  ];
  for (const c of cases) {
    globalThis.document = { visibilityState: c.visibility };
    const frames = [];
    globalThis.requestAnimationFrame = (cb) => frames.push(cb);
    const p = nextFrame();
    if (c.frame) frames.forEach((cb) => cb(0));
    mock.timers.tick(0);
    assert.equal(await settled(p), c.after0, `${c.what}: after one task`);
    mock.timers.tick(50);
    assert.equal(await settled(p), c.after50, `${c.what}: after 50 ms`);
  }
});
