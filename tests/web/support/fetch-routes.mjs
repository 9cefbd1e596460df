// A fetch stand-in answering by path: { status, body, headers }, a function of the request, an Error
// (a network failure) or HANG (never answers; an abort signal still ends it). Records every call.
export const HANG = Symbol('hang');

export function routeFetch(routes) {
  const calls = [];
  globalThis.fetch = async (url, init = {}) => {
    const u = new URL(String(url));
    calls.push({ path: u.pathname, query: u.search, method: init.method || 'GET', headers: init.headers || {},
      body: typeof init.body === 'string' ? init.body : init.body, json: (() => {
        try { return JSON.parse(init.body); } catch { return undefined; }
      })() });
    let a = routes[u.pathname];
    if (typeof a === 'function') a = a(calls.at(-1));
    if (a === undefined) a = { status: 404, body: { error: 'Not found' } };
    if (a instanceof Error) throw a;
    if (a === HANG) {
      return new Promise((resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    }
    const text = a.raw !== undefined ? a.raw : JSON.stringify(a.body ?? {});
    return new Response(text, { status: a.status ?? 200, headers: { 'Content-Type': 'application/json', ...(a.headers || {}) } });
  };
  return calls;
}
