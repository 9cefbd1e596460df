// The account requests of the settings sections: bearer token, JSON both ways, no caching, and a
// time limit, so that a server that never answers gives the section's failure text like any other.
import { api, readJson } from '../net/api.js';

const REQUEST_LIMIT_MS = 15000;
const NETWORK_ERROR = 'Network error — please try again.';

// { ok, status, body } for any answer; { network: true } when nothing (or nothing in time) came back.
export async function accountRequest(path, { method = 'GET', json, limitMs = REQUEST_LIMIT_MS } = {}) {
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), limitMs);
  try {
    const res = await api(path, { method, json, auth: true, cache: 'no-store', signal: ctrl.signal });
    return { ok: res.ok, status: res.status, body: await readJson(res) };
  } catch {
    return { ok: false, network: true, body: {} };
  } finally {
    clearTimeout(timer);
  }
}

// The server's own error text when it gave one, else the section's.
const errorText = (body, fallback) => (typeof body?.error === 'string' && body.error ? body.error : fallback);

// What a section shows for a failed request (null when it succeeded): the network text, the server's, or its own.
export function failureText(r, fallback) {
  if (r.network) return NETWORK_ERROR;
  return r.ok ? null : errorText(r.body, fallback);
}

// A status line: its text and one of the kinds "error" and "success" (or none).
export function setStatus(el, text, kind = '') {
  if (!el) return;
  el.textContent = text || '';
  el.classList.toggle('error', kind === 'error');
  el.classList.toggle('success', kind === 'success');
}

// Codes and keys as one line each, built as text.
export function fillCodes(el, codes) {
  if (!el) return;
  el.replaceChildren(...codes.map((c) => {
    const line = document.createElement('div');
    line.className = 'settings-code';
    line.textContent = String(c);
    return line;
  }));
}

export const codeStrings = (v) => (Array.isArray(v) ? v.filter((c) => typeof c === 'string' || typeof c === 'number').map(String) : []);

export async function copyLines(lines, doneText) {
  try {
    await navigator.clipboard.writeText(lines.join('\n'));
    return doneText;
  } catch {
    return null;
  }
}
