// Waiting in the web units: for a page's state with a deadline, for the pending work of the modules
// under test, for real or mocked time, and closing the pages a test opened once their pending
// promise chains have settled.
import { mock } from 'node:test';
import { until as pollUntil } from '../../e2e/support/wait.mjs';

// The one polling wait of the tests (tests/e2e/support/wait.mjs: an empty list never ends it),
// with the argument order of the web units.
export const until = (predicate, what = 'condition', timeoutMs = 5000) => pollUntil(predicate, { what, timeoutMs, interval: 5 });

// The promise chains pending now have run, and the ones they start in turn through a few further
// turns of the event loop (a fake socket's answer, a mocked fetch's body). setImmediate, which the
// tests' mocked timers leave alone, so it serves with them and without them. It waits for no timer:
// real time is timersFired's, the mocked clock tick's.
export async function flush() {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
}

// Real time has passed (never with setTimeout mocked): every real timer due within ms has fired, the
// modules' setTimeout(fn, 0) among them, also one that the pending work sets within those ms.
export const timersFired = (ms = 5) => new Promise((resolve) => setTimeout(resolve, ms));

// A frame of the page has been drawn: the window's requestAnimationFrame callbacks have run, and the
// timers they set without a delay (win: a jsdom window made with pretendToBeVisual; by default the
// one installed behind the globals).
export const nextFrame = (win = globalThis) => new Promise((resolve) => win.requestAnimationFrame(() => setTimeout(resolve, 0)));

// The mocked clock moves on by ms in steps of 20 ms, the pending work run first and after each step
// (flush), so that intervals fire as often as they would and timers that promise chains set fall
// due within the same tick.
export async function tick(ms) {
  await flush();
  for (let left = ms; left > 0; left -= 20) {
    mock.timers.tick(Math.min(20, left));
    await flush();
  }
  await flush();
}

// keep(win) remembers a jsdom window; closeAll() (for afterEach) closes them after one macrotask.
export function pageTracker() {
  const pages = [];
  return {
    keep(win) { pages.push(win); return win; },
    async closeAll() {
      await new Promise((r) => setTimeout(r, 0));
      while (pages.length) pages.pop().close();
    },
  };
}
