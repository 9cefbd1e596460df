// Waiting on a page's state with a deadline, and closing the pages a test opened once their pending
// promise chains have settled.
import assert from 'node:assert/strict';

export async function until(predicate, what = 'condition', timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (!predicate()) {
    if (Date.now() > deadline) assert.fail(`${what} never came`);
    await new Promise((r) => setTimeout(r, 5));
  }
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
