// Waiting on a page's state with a deadline, and closing the pages a test opened once their pending
// promise chains have settled.
import { until as pollUntil } from '../../e2e/support/wait.mjs';

// The one polling wait of the tests (tests/e2e/support/wait.mjs: an empty list never ends it),
// with the argument order of the web units.
export const until = (predicate, what = 'condition', timeoutMs = 5000) => pollUntil(predicate, { what, timeoutMs, interval: 5 });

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
