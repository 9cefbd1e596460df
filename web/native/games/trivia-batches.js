// The room's own trivia batches over HTTP (bearer), room codes and batch ids encoded in the paths.
import { api, readJson } from '../net/api.js';

const base = (code) => `/api/rooms/${encodeURIComponent(code)}/trivia/batches`;

export const TEMPLATE_CSV = 'question,answers,hint,category\n' +
  '"What is the capital of Japan?","Tokyo",Populated since 1457,Geography\n' +
  '"Name two primary colors","red;blue;yellow",Think paint,General\n';

// { ok, batches } ; a network failure gives ok false; an answer that is not ok an empty list.
export async function loadBatches(code) {
  try {
    const res = await api(base(code), { auth: true, cache: 'no-store' });
    if (!res.ok) return { ok: true, batches: [] };
    const body = await readJson(res);
    return { ok: true, batches: Array.isArray(body.batches) ? body.batches.filter((b) => b && typeof b === 'object') : [] };
  } catch {
    return { ok: false, batches: [] };
  }
}

export async function setBatchEnabled(code, id, enabled) {
  try {
    const res = await api(`${base(code)}/${encodeURIComponent(id)}`, { method: 'PATCH', auth: true, json: { enabled } });
    if (res.ok) return { ok: true };
    const body = await readJson(res);
    return { ok: false, error: typeof body.error === 'string' && body.error ? body.error : 'Failed to update batch' };
  } catch {
    return { ok: false, error: 'Failed to update batch' };
  }
}

export async function deleteBatch(code, id) {
  try {
    const res = await api(`${base(code)}/${encodeURIComponent(id)}`, { method: 'DELETE', auth: true });
    return res.ok;
  } catch {
    return false;
  }
}

// { ok, inserted, errors } or { ok: false, error }.
export async function uploadBatch(code, file, name) {
  const form = new FormData();
  form.append('file', file);
  if (name) form.append('name', name);
  try {
    const res = await api(base(code), { method: 'POST', auth: true, body: form });
    const body = await readJson(res);
    if (!res.ok) return { ok: false, error: typeof body.error === 'string' && body.error ? body.error : 'Upload failed' };
    return { ok: true, inserted: Number(body.inserted) || 0, errors: Array.isArray(body.errors) ? body.errors : [] };
  } catch {
    return { ok: false, error: 'Upload failed' };
  }
}

export const countText = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function uploadedText(inserted, errors) {
  let t = `Uploaded ${countText(inserted, 'question')}`;
  if (errors.length) t += ` (${countText(errors.length, 'row')} skipped)`;
  return t;
}
