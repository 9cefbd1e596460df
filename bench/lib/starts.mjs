// A cold and a warm start of a subject on one HOME, timed from outside: from process start to the
// main window mapped (as each subject counts it) and to the page's version check at the chat server.
const msSince = (t0, t) => Number(t - t0) / 1e6;

// onCold(l): runs once the cold start's window is shown, before it stops. Gives { cold, warm }, each
// { shown, check } in ms, or { error } of that figure where it did not come.
export async function timedStarts(world, s, { home, urls, flags, onCold } = {}) {
  const out = {};
  for (const temper of ['cold', 'warm']) {
    const l = await s.launch({ display: world.display.display, home, urls, flags });
    try {
      const [shown, check] = await Promise.allSettled([l.shown, world.versionChecks.after(l.t0)]);
      const ms = (r) => (r.status === 'fulfilled' ? msSince(l.t0, r.value) : { error: r.reason });
      out[temper] = { shown: ms(shown), check: ms(check) };
      if (temper === 'cold' && shown.status === 'fulfilled' && onCold) await onCold(l);
    } finally {
      await l.stop();
    }
  }
  return out;
}
