// The capability table resolved from config/: capability files and permission sets in, one list
// of grants per command key out. Pure; used by the context generator and by tests.
import fs from 'node:fs';
import path from 'node:path';

// A capability's `targets` names the other windows its windows may aim window commands at: each
// entry gives the labels ("@id" stands for the windows of the capability `id`), the commands (a
// part of the capability's own) and, with `from`, which of its windows. Everything else a window
// does with a window command it does to itself. For the window constructor the targets are the
// labels of the windows it may open.
//
// Its `native` entries grant the shell's guarded commands (the saved passwords, the update, quitting,
// input), each with `commands`, a `reason` and, with `from`, which of its windows; they resolve
// under the command's own name. The other native commands are open to every page of the application.
export function resolveCapabilities(capabilities, sets) {
  const table = new Map();  // key -> [{ windows, scope, targets }]
  const add = (key, grant) => {
    if (!table.has(key)) table.set(key, []);
    table.get(key).push(grant);
  };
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
  const byId = new Map(capabilities.map((c) => [c.identifier, c]));
  const labels = (list) => list.flatMap((l) => {
    if (!l.startsWith('@')) return [l];
    const cap = byId.get(l.slice(1));
    if (!cap) throw new Error(`no capability ${l.slice(1)}`);
    return cap.windows;
  });
  const ownWindows = (cap, from) => {
    const stranger = from.find((w) => !cap.windows.includes(w));
    if (stranger) throw new Error(`${cap.identifier}: ${stranger} is not one of its windows`);
    return from;
  };
  for (const cap of capabilities) {
    const perms = [];
    for (const p of cap.permissions) expand(p, perms);
    for (const { key, scope } of perms) add(key, { windows: cap.windows, scope, targets: [] });
    const own = new Set(perms.map((p) => p.key));
    for (const t of cap.targets || []) {
      const from = ownWindows(cap, t.from || cap.windows);
      if (!t.reason) throw new Error(`${cap.identifier}: a target without its reason`);
      const keys = [];
      for (const p of t.permissions) expand(p, keys);
      for (const { key } of keys) {
        if (!own.has(key)) throw new Error(`${cap.identifier}: ${key} on other windows but not on its own`);
        add(key, { windows: from, scope: [], targets: labels(t.labels) });
      }
    }
    for (const n of cap.native || []) {
      const from = ownWindows(cap, n.from || cap.windows);
      if (!n.reason) throw new Error(`${cap.identifier}: a native grant without its reason`);
      for (const name of n.commands) {
        if (!/^[a-z_]+$/.test(name)) throw new Error(`${cap.identifier}: bad native command ${name}`);
        add(name, { windows: from, scope: [], targets: [] });
      }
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
