// POST /api/upload-file (multipart field "file", account required), POST /api/upload (field "image",
// images only, for banners) and the files they keep, served under /uploads/ with their type. Tests
// script the answers through state.script.uploadFile and state.script.uploadImage ({ status, body },
// e.g. { body: { error: 'Too big' } }, { status: 502 }, an answer without `url`, or 'hang');
// undefined gives the normal answer.
import crypto from 'node:crypto';

const IMAGE_EXT = ['jpg', 'jpeg', 'png', 'gif', 'webp'];
// Types served as they were sent; anything else is served as plain bytes.
const SERVED_TYPE = /^(?:image\/(?:jpeg|png|gif|webp)|audio\/[\w.+-]+|video\/[\w.+-]+|application\/pdf)$/;
const BY_EXT = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', gif: 'image/gif', webp: 'image/webp',
  mp3: 'audio/mpeg', wav: 'audio/wav', ogg: 'audio/ogg', mp4: 'video/mp4', webm: 'video/webm', pdf: 'application/pdf' };

export function uploadStore(state) {
  if (!state.uploads) state.uploads = new Map();  // stored name -> { bytes, type }
  return state.uploads;
}

export function storeUpload(state, name, bytes, type) {
  uploadStore(state).set(name, { bytes, type });
  return `/uploads/${name}`;
}

// The parts of a multipart/form-data body: [{ name, filename, type, data }].
export function parseMultipart(body, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType || '');
  if (!m) return [];
  const delimiter = Buffer.from(`--${m[1] || m[2]}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const start = at + delimiter.length;
    if (body.subarray(start, start + 2).toString() === '--') break;
    const next = body.indexOf(delimiter, start);
    if (next < 0) break;
    const part = body.subarray(start + 2, next - 2);  // past the CRLF after the delimiter, before the one ahead
    const split = part.indexOf('\r\n\r\n');
    if (split >= 0) {
      const head = part.subarray(0, split).toString('utf8');
      const disposition = /content-disposition:[^\r\n]*/i.exec(head)?.[0] || '';
      parts.push({
        name: /\bname="([^"]*)"/i.exec(disposition)?.[1] ?? '',
        filename: /\bfilename="([^"]*)"/i.exec(disposition)?.[1]?.replace(/%22/g, '"') ?? null,
        type: /content-type:\s*([^\r\n;]+)/i.exec(head)?.[1]?.trim().toLowerCase() || '',
        data: part.subarray(split + 4),
      });
    }
    at = next;
  }
  return parts;
}

export function register(ctx) {
  const { state } = ctx;
  state.script.uploadFile = undefined;
  uploadStore(state);

  ctx.route('POST', '/api/upload-file', ({ req, body }) => {
    if (!ctx.bearer(req)?.user) return { status: 401, body: { error: 'Authentication required' } };
    const file = parseMultipart(body, req.headers['content-type']).find((p) => p.name === 'file' && p.filename !== null);
    if (!file) return { status: 400, body: { error: 'No file' } };
    if (state.script.uploadFile) return state.script.uploadFile;
    const limitMb = parseFloat(state.settings.max_upload_mb) > 0 ? parseFloat(state.settings.max_upload_mb) : 25;
    if (file.data.length > limitMb * 1024 * 1024) return { status: 413, body: { error: `File too large (max ${limitMb}MB)` } };
    const ext = (/\.([A-Za-z0-9]{1,8})$/.exec(file.filename)?.[1] || 'bin').toLowerCase();
    const stored = `${Date.now().toString(36)}-${crypto.randomBytes(6).toString('hex')}.${ext}`;
    const type = file.type || BY_EXT[ext] || 'application/octet-stream';
    const url = storeUpload(state, stored, Buffer.from(file.data), type);
    return { body: { url, isImage: IMAGE_EXT.includes(ext) && type.startsWith('image/'), originalName: file.filename,
      fileSize: file.data.length } };
  });

  state.script.uploadImage = undefined;
  ctx.route('POST', '/api/upload', ({ req, body }) => {
    if (!ctx.bearer(req)?.user) return { status: 401, body: { error: 'Authentication required' } };
    const scripted = state.script.uploadImage;
    if (scripted === 'hang') return 'hang';
    const file = parseMultipart(body, req.headers['content-type']).find((p) => p.name === 'image' && p.filename !== null);
    if (!file) return { status: 400, body: { error: 'No image' } };
    if (scripted) return scripted;
    const ext = (/\.([A-Za-z0-9]{1,8})$/.exec(file.filename)?.[1] || '').toLowerCase();
    if (!IMAGE_EXT.includes(ext) || !/^image\/(?:jpeg|png|gif|webp)$/.test(file.type)) return { status: 400, body: { error: 'Images only' } };
    const stored = `${Date.now().toString(36)}-${crypto.randomBytes(6).toString('hex')}.${ext}`;
    return { body: { url: storeUpload(state, stored, Buffer.from(file.data), file.type) } };
  });

  ctx.route('GET', /^\/uploads\/(?<name>[A-Za-z0-9._-]+)$/, ({ params }) => {
    const f = uploadStore(state).get(params.name);
    if (!f) return { status: 404, body: { error: 'Not found' } };
    return { status: 200, raw: f.bytes, headers: { 'Content-Type': SERVED_TYPE.test(f.type) ? f.type : 'application/octet-stream',
      'Content-Length': String(f.bytes.length) } };
  });
}
