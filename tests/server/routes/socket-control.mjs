// Holding socket events back on command: a silent event is never answered, a delayed one late.
export function register(ctx) {
  ctx.state.script.silent = new Set();
  ctx.state.script.delays = new Map();
  ctx.onEventFilter((socket, event) => {
    if (ctx.state.script.silent.has(event)) return { skip: true };
    const delayMs = ctx.state.script.delays.get(event);
    return delayMs ? { delayMs } : null;
  });
  Object.assign(ctx.commands, {
    silence(event) { ctx.state.script.silent.add(event); },
    delay(event, ms) { ctx.state.script.delays.set(event, ms); },
    answerNormally() { ctx.state.script.silent.clear(); ctx.state.script.delays.clear(); },
  });
}
