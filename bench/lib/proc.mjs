// Process trees from /proc: the descendants of a process, their summed proportional set size, and
// stopping a whole tree by process id.
import fs from 'node:fs';

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and brackets; the fields after its last ')' are plain.
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;  // gone meanwhile
  }
}

// The process and every descendant that is alive now.
export function processTree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const ppid = parentOf(name);
    if (ppid === null) continue;
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(name));
  }
  const out = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    if (!fs.existsSync(`/proc/${pid}`)) continue;
    out.push(pid);
    queue.push(...(children.get(pid) || []));
  }
  return out;
}

// PSS of one process in KiB, from the kernel's rollup of its mappings.
function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// Summed PSS of the whole tree, in MiB, with the process count.
export function treePss(root) {
  const pids = processTree(root);
  const kib = pids.reduce((sum, pid) => sum + pssKiB(pid), 0);
  return { mib: kib / 1024, processes: pids.length };
}

const alive = (pid) => {
  try { process.kill(pid, 0); return true; } catch { return false; }
};

// Asks the root to end (SIGTERM), waits for it, then kills whatever of its tree is left.
export async function stopTree(child, { graceMs = 5000 } = {}) {
  const pids = processTree(child.pid);
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await Promise.race([exited, new Promise((r) => setTimeout(r, graceMs))]);
  }
  for (const pid of pids) if (alive(pid)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  const deadline = Date.now() + graceMs;
  while (pids.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
}
