// Windows appearing on the X display, as the watcher program reports them (monotonic nanoseconds,
// the same clock as process.hrtime.bigint()).
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { timeline } from './timeline.mjs';

// Resolves with a timeline of { at, id, pid, name } once the watcher listens, plus stop().
export async function startXWatch(binary, display) {
  const proc = spawn(binary, [], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  const maps = timeline('a window on the display');
  const lines = readline.createInterface({ input: proc.stdout });
  await new Promise((resolve, reject) => {
    proc.once('exit', (code) => reject(new Error(`the X watcher exited with ${code}`)));
    lines.on('line', (line) => {
      if (line === 'ready') return resolve();
      const m = /^(\d+) (\d+) (\d+) ?(.*)$/.exec(line);
      if (m) maps.add({ at: BigInt(m[1]), id: m[2], pid: Number(m[3]), name: m[4] });
    });
  });
  return Object.assign(maps, { stop: () => proc.kill('SIGTERM') });
}
