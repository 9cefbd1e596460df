// The managers' one request helper: the bearer token, JSON or multipart bodies, and the failure
// text a manager shows (the answer's error, else the status).
import { api, readJson } from '../net/api.js';

// Resolves { ok, status, body } or { ok: false, network: true } when the server was not reached.
export async function send(path, { method = 'GET', json, form } = {}) {
  try {
    const res = await api(path, { method, auth: true, ...(json !== undefined ? { json } : {}), ...(form ? { body: form } : {}) });
    const body = await readJson(res);
    return { ok: res.ok && body.success !== false && !body.error, status: res.status, body };
  } catch {
    return { ok: false, network: true, status: 0, body: {} };
  }
}

export const failure = (r, fallback = `Request failed (${r.status})`) => r.body?.error || fallback;
