// Attachment upload: a file or image sent into a room or conversation as a message of its own.
import { seams } from '../core/seams.js';
import { api, readJson } from '../net/api.js';
import { OFFLINE } from '../net/socket.js';
import { channelOf } from '../state/channels.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';

const MB = 1024 * 1024;

export function uploadSizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  if (n < MB) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / MB).toFixed(1)} MB`;
}

// The server setting in megabytes; 25 when absent, zero or not a number.
function uploadLimitMb() {
  const n = parseFloat(clientState.serverSettings.max_upload_mb);
  return n > 0 ? n : 25;
}

const isDmChannel = (code) => clientState.dmCodes.has(code)
  || !!channelOf(code)?.is_dm;

class Refused extends Error {}

// Posts the file; answers the server's record with its `url`, or throws Refused with the text to show.
async function postFile(file, name) {
  const form = new FormData();
  if (name) form.append('file', file, name);
  else form.append('file', file);
  const res = await api('/api/upload-file', { method: 'POST', auth: true, body: form });
  const body = await readJson(res);
  if (!res.ok || body.error) throw new Refused(body.error ? String(body.error) : 'Upload failed');
  // An answer without an address has nothing to send.
  if (typeof body.url !== 'string' || !body.url) throw new Refused('Upload failed');
  return body;
}

async function sendEncrypted(file, code, socket) {
  const enc = seams.dmEncryption(code);
  if (!enc?.instance?.ready) return notice("Encryption isn't ready yet — file not sent.");
  try {
    const key = await enc.partnerKey();
    if (!key) return notice("Couldn't fetch encryption key — file not sent.");
    if (!String(file.type || '').startsWith('image/')) {
      return notice("Encrypted file attachments aren't supported yet in DMs — only images can be sent here.");
    }
    const sealed = await enc.instance.encryptBytes(new Uint8Array(await file.arrayBuffer()), enc.partnerId, key);
    const body = await postFile(new Blob([sealed], { type: 'application/octet-stream' }), 'e2e-image.enc');
    const content = await enc.instance.encrypt(`e2e-img:${file.type || 'image/png'}:${body.url}`, enc.partnerId, key);
    socket.emit('send-message', { code, content, encrypted: true });
    return content;
  } catch (e) {
    return notice(e instanceof Refused ? e.message : 'Encryption failed — file not sent.');
  }
}

// Uploads the file and sends it into the channel; answers the content sent, or undefined (with a
// notice saying why nothing was sent).
export async function uploadAttachment(file, code) {
  if (!file) return undefined;
  const limit = uploadLimitMb();
  if (Number(file.size) > limit * MB) return notice(`File too large (max ${limit}MB)`);
  const socket = clientState.socket;
  if (!socket) return notice(OFFLINE.error);
  if (isDmChannel(code) && clientState.me?.differentCountryLogin) return sendEncrypted(file, code, socket);
  let body;
  try {
    body = await postFile(file);
  } catch (e) {
    return notice(e instanceof Refused ? e.message : 'Upload failed.');
  }
  const content = body.isImage === true ? body.url
    : `[file:${body.originalName ?? file.name}](${body.url}|${uploadSizeText(body.fileSize)})`;
  socket.emit('send-message', { code, content });
  return content;
}

const BANNER_TYPES = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/gif']);
export const isBannerImage = (file) => BANNER_TYPES.has(String(file?.type || '').toLowerCase());

// Posts one image as the multipart field to a path under the server base with the session token:
// { url } on success, else { error } with the server's text ("" when it gave none).
export async function postImage(path, field, file, name = file?.name || 'image') {
  const form = new FormData();
  form.append(field, file, name);
  try {
    const res = await api(path, { method: 'POST', auth: true, body: form });
    const body = await readJson(res);
    if (body.error) return { error: String(body.error) };
    if (!res.ok || typeof body.url !== 'string' || !body.url) return { error: '' };
    return { url: body.url };
  } catch {
    return { error: '' };
  }
}

// An announcement's banner through POST /api/upload (field "image"): its address, or null when the
// upload failed in any way (no notice: the announcement just does not go).
export async function uploadBanner(file) {
  const answer = await postImage('/api/upload', 'image', file, file.name || 'banner');
  return answer.url || null;
}
