// Moments seen from outside the measured processes, each { at: monotonic ns, ... }, and waiting for
// the first one after a start.
export function timeline(what) {
  const entries = [];
  const waiters = new Set();
  return {
    add(entry) {
      entries.push(entry);
      for (const w of [...waiters]) if (w.test(entry)) { waiters.delete(w); w.resolve(entry); }
    },
    // The first entry at or after `since` that matches.
    first(match, since, { timeoutMs = 30000 } = {}) {
      const test = (e) => e.at >= since && match(e);
      const found = entries.find(test);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const w = { test, resolve };
        waiters.add(w);
        setTimeout(() => { if (waiters.delete(w)) reject(new Error(`timed out waiting for ${what}`)); }, timeoutMs);
      });
    },
    after(since, options) { return this.first(() => true, since, options).then((e) => e.at); },
  };
}
