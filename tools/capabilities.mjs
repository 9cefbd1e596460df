// The capability table resolved from config/: capability files and permission sets in, one list
// of grants per command key out. Pure; used by the context generator and by tests.
import fs from 'node:fs';
import path from 'node:path';

export function resolveCapabilities(capabilities, sets) {
  const table = new Map();  // key -> [{ windows, scope, targets }]
  const expand = (perm, out, seen = new Set()) => {
    const id = typeof perm === 'string' ? perm : perm.identifier;
    if (sets[id]) {
      if (seen.has(id)) throw new Error(`permission set ${id} includes itself`);
      seen.add(id);
      for (const p of sets[id]) expand(p, out, seen);
      return;
    }
    const m = /^([a-z]+):([a-z_]+)$/.exec(id);
    if (!m) throw new Error(`bad permission ${id}`);
    out.push({ key: `plugin:${m[1]}|${m[2]}`, scope: typeof perm === 'object' ? perm.allow || [] : [] });
  };
  for (const cap of capabilities) {
    const perms = [];
    for (const p of cap.permissions) expand(p, perms);
    for (const { key, scope } of perms) {
      if (!table.has(key)) table.set(key, []);
      table.get(key).push({ windows: cap.windows, scope, targets: cap.targets || [] });
    }
  }
  return table;
}

// The resolved table of a config folder.
export function loadCapabilities(configDir) {
  const readJson = (p) => JSON.parse(fs.readFileSync(p, 'utf8'));
  const sets = readJson(path.join(configDir, 'permission-sets.json'));
  const capDir = path.join(configDir, 'capabilities');
  const caps = fs.readdirSync(capDir).filter((f) => f.endsWith('.json')).sort()
    .map((f) => readJson(path.join(capDir, f)));
  return resolveCapabilities(caps, sets);
}
