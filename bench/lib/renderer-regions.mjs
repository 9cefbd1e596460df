// Where a Qt WebEngine renderer's private memory lies, from its mappings: the engine's own memory
// dumps are not reachable over this engine's DevTools (a dump request closes the connection), but its
// allocators reserve address space in shapes of their own, which /proc/<pid>/smaps shows.
import fs from 'node:fs';

const GiB = 2 ** 30;

// The regions, in MiB of private pages (Private_Clean + Private_Dirty), summing to the process's USS:
//   gc:        the garbage-collected heaps, each in a 4 GiB cage of its own (the script heap and the
//              DOM's), and the script engine's code range (the anonymous reservation with code in it)
//   partition: the engine's partition allocator, one large reservation (strings, layout, style, buffers)
//   malloc:    the C heap, its arenas, thread stacks and other anonymous memory
//   shared:    shared memory (/dev/shm, memfd), which the process shares with the browser process
//   fonts:     private pages of mapped font files (the system fonts the page draws with)
//   files:     private pages of other mapped files (the libraries' relocated data, and the like)
export function rendererRegions(pid) {
  const out = { gc: 0, partition: 0, malloc: 0, shared: 0, fonts: 0, files: 0 };
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return null;
  }
  // One reservation: adjacent anonymous mappings, whatever their protection.
  let run = null;
  const close = () => {
    if (!run) return;
    const size = Number(run.end - run.start);
    const where = size >= 16 * GiB ? 'partition' : size >= 4 * GiB || run.exec ? 'gc' : 'malloc';
    out[where] += run.kib;
    run = null;
  };
  let cur = null;
  const finish = () => {
    if (!cur) return;
    const kib = (cur.Private_Clean || 0) + (cur.Private_Dirty || 0);
    if (cur.name === '') {
      if (run && run.end === cur.start) {
        run.end = cur.end;
        run.kib += kib;
        run.exec ||= cur.perm.includes('x');
      } else {
        close();
        run = { start: cur.start, end: cur.end, kib, exec: cur.perm.includes('x') };
      }
    } else {
      close();
      const shared = cur.name.startsWith('/dev/shm/') || /^\/?memfd:/.test(cur.name);
      const font = /\.(ttf|otf|ttc|pfb|woff2?)$/i.test(cur.name);
      const own = cur.name.startsWith('[') ? 'malloc' : shared ? 'shared' : font ? 'fonts' : 'files';
      out[own] += kib;
    }
  };
  for (const line of text.split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      finish();
      cur = { start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), perm: head[3], name: head[4] };
      continue;
    }
    const field = /^(Private_Clean|Private_Dirty):\s+(\d+) kB/.exec(line);
    if (field && cur) cur[field[1]] = Number(field[2]);
  }
  finish();
  close();
  for (const k of Object.keys(out)) out[k] = Math.round((out[k] / 1024) * 10) / 10;
  return out;
}
