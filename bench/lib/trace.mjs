// The engine's own account of a page's work: its trace events on the renderer main thread while
// fn runs, summed by name in thread time (time on a CPU, so a busy machine does not add to it).
const CATEGORIES = 'devtools.timeline,toplevel';

// client: a DevTools client of the page (send, on). Gives { value (fn's), ms: { name: thread ms },
// counts: { name: events } }. Nested events count in each of their names.
export async function traced(client, fn) {
  const events = [];
  let done;
  const complete = new Promise((resolve) => { done = resolve; });
  const onData = (p) => { for (const e of p.value) events.push(e); };
  client.on('Tracing.dataCollected', onData);
  client.on('Tracing.tracingComplete', () => done());
  await client.send('Tracing.start', { categories: CATEGORIES, transferMode: 'ReportEvents' });
  let value;
  try {
    value = await fn();
  } finally {
    await client.send('Tracing.end');
    await complete;
  }
  const main = new Set(events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const ms = {};
  const counts = {};
  const add = (name, us) => {
    ms[name] = (ms[name] || 0) + us / 1000;
    counts[name] = (counts[name] || 0) + 1;
  };
  const open = new Map();
  for (const e of events) {
    const thread = `${e.pid}:${e.tid}`;
    if (!main.has(thread)) continue;
    if (e.ph === 'X' && typeof e.tdur === 'number') add(e.name, e.tdur);
    else if (e.ph === 'B') {
      if (!open.has(thread)) open.set(thread, []);
      open.get(thread).push(e);
    } else if (e.ph === 'E') {
      const b = open.get(thread)?.pop();
      if (b && typeof b.tts === 'number' && typeof e.tts === 'number') add(b.name, e.tts - b.tts);
    }
  }
  return { value, ms, counts };
}
