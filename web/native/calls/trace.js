// The call engine's trace: the last 200 lines, each stamped with the time of day.
const MAX = 200;

export function createTrace() {
  const lines = [];
  const pad = (n, width = 2) => String(n).padStart(width, '0');
  const stamp = (d = new Date()) => `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
  return {
    add(text) {
      lines.push(`${stamp()} ${text}`);
      if (lines.length > MAX) lines.splice(0, lines.length - MAX);
    },
    lines: () => lines.slice(),
  };
}
