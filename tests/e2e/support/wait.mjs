// When a wait of the tests is over, and the one polling wait that every waiting helper uses.
import { performance } from 'node:perf_hooks';

// A truthy value that is not an empty list. A predicate that returns a filtered list holds only once
// the list has an entry: an empty array is truthy and would end the wait before anything happened.
export const holds = (value) => (Array.isArray(value) ? value.length > 0 : !!value);

// Resolves with the first value of predicate() (which may be async) that holds; a predicate that
// throws is asked again (unless stopOn(error) says the wait is lost already), and its last error is
// told when the deadline passes. interval 0 polls between turns of the event loop, which mocked
// timers leave alone; the deadline runs on the real clock for the same reason.
export async function until(predicate, { timeoutMs = 10000, interval = 0, what = 'condition', stopOn } = {}) {
  const deadline = performance.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await predicate();
      if (holds(value)) return value;
    } catch (e) {
      if (stopOn?.(e)) throw e;
      last = e;
    }
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((r) => (interval > 0 ? setTimeout(r, interval) : setImmediate(r)));
  }
}
