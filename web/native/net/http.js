// Requests to a whole address and the reading of their answers. A page script has its server and token
// from its host and asks only through these; the window's own server and token are net/api.js's.

// The bearer header of a token; none without one.
const bearer = (t) => (t ? { Authorization: `Bearer ${t}` } : {});

// A request to a whole address. options: { method, json (a body sent as JSON), body, token (sent as the
// bearer header; none when empty or missing), headers, cache, signal, keepalive }. Resolves with the
// Response; network failures reject.
export function apiAt(url, options = {}) {
  const { method = 'GET', json, token, headers = {}, ...rest } = options;
  const init = { method, headers: { ...bearer(token), ...headers }, ...rest };
  if (json !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(json);
  }
  return globalThis.fetch(url, init);
}

// A body that does not parse counts as an empty object.
export async function readJson(res) {
  try {
    const v = await res.json();
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

// An answer as { ok, status, body }.
export const answerOf = async (res) => ({ ok: res.ok, status: res.status, body: await readJson(res) });

// The body of an answer the server agreed to; a refusal rejects with the server's error text, else
// "Request failed (status)".
export async function agreedBody(res) {
  const { ok, status, body } = await answerOf(res);
  if (!ok) throw new Error(typeof body.error === 'string' && body.error ? body.error : `Request failed (${status})`);
  return body;
}
