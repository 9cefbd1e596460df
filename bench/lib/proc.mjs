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

// PSS and USS (what only this process holds: its private pages) of one process in KiB, from the
// kernel's rollup of its mappings.
function memoryKiB(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] || 0);
    return { pss: field('Pss'), uss: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return { pss: 0, uss: 0 };
  }
}

// What a process of an engine's tree is for: its --type (and utility sub-type), or "main". The
// engines rewrite their command lines, so arguments may be split by spaces instead of NULs.
export function processKind(pid) {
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

const mib = (kib) => Math.round((kib / 1024) * 10) / 10;

// Summed PSS of the whole tree in MiB, with the process count, the MiB of each kind of process, and
// each process (pid, kind, PSS and USS in MiB).
export function treePss(root) {
  const byKind = {};
  const procs = [];
  let kib = 0;
  const pids = processTree(root);
  for (const pid of pids) {
    const m = memoryKiB(pid);
    const kind = processKind(pid);
    byKind[kind] = Math.round(((byKind[kind] || 0) + m.pss / 1024) * 10) / 10;
    procs.push({ pid, kind, pss: mib(m.pss), uss: mib(m.uss) });
    kib += m.pss;
  }
  return { mib: kib / 1024, processes: pids.length, byKind, procs };
}

// The resident pages of a process: the page frame of every present page of its mappings that hold
// any (from /proc/<pid>/pagemap, which gives frame numbers to root only). Empty when it is gone.
function pageFrames(pid) {
  let smaps;
  let fd;
  try {
    smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
    fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return [];
  }
  const frames = [];
  try {
    const re = /^([0-9a-f]+)-([0-9a-f]+) .*\n(?:(?!Rss:).*\n)*?Rss:\s+(\d+) kB/gm;
    for (let m; (m = re.exec(smaps));) {
      if (m[3] === '0') continue;
      const first = parseInt(m[1], 16) / PAGE;
      const count = (parseInt(m[2], 16) - parseInt(m[1], 16)) / PAGE;
      const buf = Buffer.alloc(count * 8);
      const got = fs.readSync(fd, buf, 0, buf.length, first * 8);
      for (let i = 0; i + 8 <= got; i += 8) {
        const high = buf.readUInt32LE(i + 4);
        if (!(high & 0x80000000)) continue;  // not present
        frames.push(buf.readUInt32LE(i) + (high & 0x7fffff) * 2 ** 32);
      }
    }
  } catch {
    // gone meanwhile: what was read counts
  } finally {
    fs.closeSync(fd);
  }
  if (frames.length && frames.every((f) => f === 0)) throw new Error('page frames need root (/proc/<pid>/pagemap)');
  return frames;
}
const PAGE = 4096;

// The memory of a process tree with its pages counted among the tree only: a page the tree's
// processes share is split between them, and a page they share with programs outside the tree (the
// engine's libraries in other instances on the machine) counts in full, as if the tree ran alone.
// So the figure does not move with what else runs on the machine, as PSS does. Gives { mib (every
// page once), processes, byKind, procs }, with each process's share (`mib`) and the pages only it
// holds in the tree (`alone`), in MiB.
export function treePages(root) {
  const per = processTree(root).map((pid) => ({ pid, kind: processKind(pid), frames: pageFrames(pid) }));
  const holders = new Map();
  for (const p of per) for (const f of new Set(p.frames)) holders.set(f, (holders.get(f) || 0) + 1);
  const byKind = {};
  const procs = per.map(({ pid, kind, frames }) => {
    let share = 0;
    let alone = 0;
    for (const f of new Set(frames)) {
      const n = holders.get(f);
      share += 1 / n;
      if (n === 1) alone++;
    }
    const out = { pid, kind, mib: (share * PAGE) / 2 ** 20, alone: (alone * PAGE) / 2 ** 20 };
    byKind[kind] = (byKind[kind] || 0) + out.mib;
    return out;
  });
  return { mib: (holders.size * PAGE) / 2 ** 20, processes: per.length, byKind, procs };
}

// CPU time (user + system) a process has used so far, in seconds; 0 once it is gone.
const TICKS_PER_S = 100;
export function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(f[11]) + Number(f[12])) / TICKS_PER_S;
  } catch {
    return 0;
  }
}

// The CPU time the processes of a tree that are alive now have used so far, in seconds.
export const treeCpuSeconds = (root) => processTree(root).reduce((n, pid) => n + cpuSeconds(pid), 0);

// The CPU time a whole tree uses from now on: stop() gives the seconds since start, per kind of
// process too. A process that started meanwhile counts from 0; one that ended meanwhile is left out,
// since its time can no longer be read.
export function treeCpu(root) {
  const start = new Map(processTree(root).map((pid) => [pid, cpuSeconds(pid)]));
  return {
    stop() {
      const byKind = {};
      let total = 0;
      for (const pid of new Set([...start.keys(), ...processTree(root)])) {
        const now = cpuSeconds(pid);
        if (!now && start.has(pid)) continue;
        const used = Math.max(0, now - (start.get(pid) || 0));
        const kind = processKind(pid);
        byKind[kind] = (byKind[kind] || 0) + used;
        total += used;
      }
      return { seconds: total, byKind };
    },
  };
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
