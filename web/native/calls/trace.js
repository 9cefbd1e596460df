// The call engine's trace: the last 200 lines, each stamped with the time of day.
const MAX = 200;

export function createTrace() {
  const lines = [];
  const stamp = (d = new Date()) => [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':')
    + `.${String(d.getMilliseconds()).padStart(3, '0')}`;
  return {
    add(text) {
      lines.push(`${stamp()} ${text}`);
      if (lines.length > MAX) lines.splice(0, lines.length - MAX);
    },
    lines: () => lines.slice(),
  };
}
