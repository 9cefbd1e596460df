// A cold and a warm start of a subject on one HOME, timed from outside: from process start to the
// main window mapped (as each subject counts it) and to the page's version check at the chat server;
// and the CPU time the process tree had used when the window was mapped, which a loaded machine
// does not stretch as it does the wall clock.
import { treeCpuSeconds } from './proc.mjs';

const msSince = (t0, t) => Number(t - t0) / 1e6;

// onCold(l): runs once the cold start's window is shown, before it stops. Gives { cold, warm }, each
// { shown, check, cpu } in ms, or { error } of that figure where it did not come.
export async function timedStarts(world, s, { home, urls, flags, onCold } = {}) {
  const out = {};
  for (const temper of ['cold', 'warm']) {
    const l = await s.launch({ display: world.display.display, home, urls, flags });
    try {
      const cpu = l.shown.then(() => treeCpuSeconds(l.child.pid) * 1000);
      const [shown, check, used] = await Promise.allSettled([l.shown, world.versionChecks.after(l.t0), cpu]);
      const ms = (r) => (r.status === 'fulfilled' ? msSince(l.t0, r.value) : { error: r.reason });
      out[temper] = { shown: ms(shown), check: ms(check), cpu: used.status === 'fulfilled' ? used.value : { error: used.reason } };
      if (temper === 'cold' && shown.status === 'fulfilled' && onCold) await onCold(l);
    } finally {
      await l.stop();
    }
  }
  return out;
}
