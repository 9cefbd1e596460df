// Where features plug into the global socket event table: they name the server event they handle,
// and the table calls them after its own share of the work, only when one is there.
const handlers = new Map();  // event name -> [fn(payload, socket)]
const followers = new Map(); // event name -> [fn(payload, socket)]: steps after the features' own

// Registered once per page, not per socket: every socket of this window reaches the same handlers.
export function onServerEvent(name, fn) {
  return add(handlers, name, fn);
}

// A step that waits on another feature's handling of the event (a view redrawn once the reload that
// feature starts is in): run after the features, and never counted as a feature that shows the event.
export function afterServerEvent(name, fn) {
  return add(followers, name, fn);
}

function add(map, name, fn) {
  if (!map.has(name)) map.set(name, []);
  map.get(name).push(fn);
  return () => {
    const list = map.get(name) || [];
    const at = list.indexOf(fn);
    if (at >= 0) list.splice(at, 1);
  };
}

export const hasFeature = (name) => (handlers.get(name) || []).length > 0;

export function runFeatures(name, payload, socket) {
  for (const fn of [...(handlers.get(name) || []), ...(followers.get(name) || [])]) {
    try {
      const r = fn(payload, socket);
      if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
    } catch (e) {
      console.error(e);
    }
  }
}
