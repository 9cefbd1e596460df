// The CPU time of renderer main threads, from the scheduler's own accounting (nanoseconds on a CPU,
// /proc/<pid>/task/<pid>/schedstat): what a page's work costs, whatever else the machine runs,
// since time spent waiting for a CPU is not counted.
import fs from 'node:fs';
import { processTree } from './proc.mjs';

const isRenderer = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).includes('--type=renderer');
  } catch {
    return false;
  }
};

// A renderer's main thread is the thread that started the process.
const onCpuNs = (pid) => {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]);
  } catch {
    return null;
  }
};

// Starts counting every renderer of root's tree; stop() gives the milliseconds of the busiest one's
// main thread since, which is the page that did the work while the others sat still.
export function rendererMainCpu(root = process.pid) {
  const start = new Map(processTree(root).filter(isRenderer).map((pid) => [pid, onCpuNs(pid)]));
  return {
    stop() {
      let most = 0;
      for (const [pid, t0] of start) {
        const t1 = onCpuNs(pid);
        if (t0 !== null && t1 !== null) most = Math.max(most, t1 - t0);
      }
      return most / 1e6;
    },
  };
}
