// HTTP conventions of this window's chat server: paths under the server base, asset URLs, its stored token.
import { ServerPicker } from './server-picker.js';
import { session } from '../state/storage.js';
import { apiAt } from './http.js';

export { readJson } from './http.js';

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

// A request on a path of the server base (options as apiAt's); auth sends the stored token, unless
// options give one.
export const api = (path, { auth = false, ...options } = {}) =>
  apiAt(apiUrl(path), auth && options.token === undefined ? { ...options, token: token() } : options);
