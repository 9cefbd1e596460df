// HTTP conventions of the chat server: paths under the server base, asset URLs, the bearer header, JSON.
import { ServerPicker } from './server-picker.js';
import { session } from '../state/storage.js';

export const token = () => session.get('zomel_token') || '';

export const apiUrl = (path) => ServerPicker.base + path;

// Files the server names: absolute http(s) addresses stay (a scheme in any case is one), anything
// else is a path on the server.
export function assetUrl(value) {
  if (!value) return '';
  const v = String(value);
  if (/^https?:\/\//i.test(v)) return v;
  return ServerPicker.base + (v.startsWith('/') ? '' : '/') + v;
}

// A file the chat server itself holds: an address under its "/uploads/" (after the path is
// normalised, so "/uploads/../api" is not one). Anything else a message names is an outside address.
export function isServerUpload(value) {
  try {
    const u = new URL(assetUrl(value));
    return u.origin === new URL(ServerPicker.base).origin && u.pathname.startsWith('/uploads/');
  } catch {
    return false;
  }
}

// The bearer header of a token; none without one.
export const bearer = (t) => (t ? { Authorization: `Bearer ${t}` } : {});

export const authHeader = () => bearer(token());

// A request to a whole address. options: { method, json (a body sent as JSON), body, auth (send the
// bearer header when a token is stored), token (send this one instead: the page scripts have theirs
// from their host), headers, cache, signal, keepalive }. Resolves with the Response; network failures
// reject.
export function apiAt(url, options = {}) {
  const { method = 'GET', json, auth = false, token: given, headers = {}, ...rest } = options;
  const credentials = given !== undefined ? bearer(given) : auth ? authHeader() : {};
  const init = { method, headers: { ...credentials, ...headers }, ...rest };
  if (json !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(json);
  }
  return globalThis.fetch(url, init);
}

// The same on a path of the server base.
export const api = (path, options = {}) => apiAt(apiUrl(path), options);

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
