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

export function authHeader(t = token()) {
  return t ? { Authorization: `Bearer ${t}` } : {};
}

// options: { method, json (a body sent as JSON), body, auth (send the bearer header when a token is
// stored), headers, cache, signal, keepalive }; a page script that is handed its server and token
// names them: { base, token } (the header only when the token is not empty). Resolves with the
// Response; network failures reject.
export function api(path, options = {}) {
  const { method = 'GET', json, auth = false, base = ServerPicker.base, token: given, headers = {}, ...rest } = options;
  const bearer = given !== undefined ? authHeader(given) : auth ? authHeader() : {};
  const init = { method, headers: { ...bearer, ...headers }, ...rest };
  if (json !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(json);
  }
  return globalThis.fetch(base + path, init);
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
