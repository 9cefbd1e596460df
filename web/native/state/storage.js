// Local and session storage behind wrappers that swallow every failure: storage errors never stop the client.
function wrap(store) {
  return {
    get(key) {
      try { return store().getItem(key); } catch { return null; }
    },
    // Returns whether the value was stored.
    set(key, value) {
      try { store().setItem(key, String(value)); return true; } catch { return false; }
    },
    remove(key) {
      try { store().removeItem(key); } catch { /* ignored */ }
    },
  };
}

export const local = wrap(() => globalThis.localStorage);
export const session = wrap(() => globalThis.sessionStorage);

// Boolean preferences are the texts "true" and "false"; one that is on by default stays on unless "false".
export const prefOn = (key) => local.get(key) !== 'false';
