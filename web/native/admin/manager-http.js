// The administration's one request helper: the bearer token, JSON or multipart bodies, a time
// limit, and the failure text a manager shows (the answer's error, else the status).
import { api, readJson } from '../net/api.js';

const WAIT_MS = 30000;

// api() with a time limit, so that no administration request waits for ever; a request over the
// limit fails like a network failure.
export function timedApi(path, options = {}, ms = WAIT_MS) {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), ms);
  return api(path, { ...options, signal: ctl.signal }).finally(() => clearTimeout(timer));
}

// Resolves { ok, status, body } or { ok: false, network: true } when the server was not reached.
export async function send(path, { method = 'GET', json, form, timeoutMs = WAIT_MS } = {}) {
  try {
    const res = await timedApi(path, { method, auth: true, ...(json !== undefined ? { json } : {}), ...(form ? { body: form } : {}) }, timeoutMs);
    const body = await readJson(res);
    return { ok: res.ok && body.success !== false && !body.error, status: res.status, body };
  } catch {
    return { ok: false, network: true, status: 0, body: {} };
  }
}

export const failure = (r, fallback = `Request failed (${r.status})`) => r.body?.error || fallback;
