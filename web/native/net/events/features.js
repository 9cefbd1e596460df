// Where features plug into the global socket event table: they name the server event they handle,
// and the table calls them after its own share of the work, only when one is there.
const handlers = new Map();  // event name -> [fn(payload, socket)]

// Registered once per page, not per socket: every socket of this window reaches the same handlers.
export function onServerEvent(name, fn) {
  if (!handlers.has(name)) handlers.set(name, []);
  handlers.get(name).push(fn);
  return () => {
    const list = handlers.get(name) || [];
    const at = list.indexOf(fn);
    if (at >= 0) list.splice(at, 1);
  };
}

export const hasFeature = (name) => (handlers.get(name) || []).length > 0;

export function runFeatures(name, payload, socket) {
  for (const fn of [...(handlers.get(name) || [])]) {
    try {
      const r = fn(payload, socket);
      if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
    } catch (e) {
      console.error(e);
    }
  }
}
