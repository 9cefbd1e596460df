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

// What a process of an engine's tree is for: its --type (and utility sub-type), or "main". The
// engines rewrite their command lines, so arguments may be split by spaces instead of NULs.
function processKind(pid) {
  try {
    const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
    const value = (name) => args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
    const type = value('type');
    if (!type) return 'main';
    const sub = value('utility-sub-type');
    return sub ? `${type}:${sub.split('.')[0]}` : type;
  } catch {
    return 'gone';
  }
}

// Summed PSS of the whole tree in MiB, with the process count and the MiB of each kind of process.
export function treePss(root) {
  const byKind = {};
  let kib = 0;
  const pids = processTree(root);
  for (const pid of pids) {
    const k = pssKiB(pid);
    const kind = processKind(pid);
    byKind[kind] = Math.round(((byKind[kind] || 0) + k / 1024) * 10) / 10;
    kib += k;
  }
  return { mib: kib / 1024, processes: pids.length, byKind };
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
