// Encryption of this window's direct messages: starting QirnChatE2E after each connect, partner keys,
// decrypting batches, encrypting for sending, re-sync and "Enable Secure Messaging".
import { channelOf } from '../state/channels.js';
import { clientState } from '../state/client-state.js';
import { session } from '../state/storage.js';
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { DECRYPT_FAILED } from '../messages/renderer.js';
import { isRecord } from '../util/records.js';
import { isEnvelope, keyStore } from '../host/key-store.js';

export const WAITING_FOR_KEY = '[Encrypted — waiting for key…]';

export const e2e = {
  instance: null,
  partnerKeys: new Map(),    // partner user id (text) -> public key
  enableAsked: false,        // "Enable Secure Messaging" is offered once per window
  startSeq: 0,
  starting: null,            // the start in flight: a history that arrives meanwhile waits for it
};

const settled = () => (e2e.starting ? e2e.starting.then(() => {}, () => {}) : Promise.resolve());

const wired = new WeakSet();  // sockets with this module's listeners
const log = (what) => console.warn(`[E2E] ${what}`);

const isDm = (code) => clientState.dmCodes.has(code) || !!channelOf(code)?.is_dm;
const partnerOf = (code) => {
  const t = channelOf(code)?.dm_target;
  return isRecord(t) && t.id !== undefined && t.id !== null && t.id !== '' ? t : null;
};

export const e2eReady = () => !!e2e.instance?.ready;
const needsEncryption = (code) => isDm(code) && !!clientState.me?.differentCountryLogin;
export { isEnvelope };

function storeKey(userId, jwk) {
  const id = String(userId);
  const old = e2e.partnerKeys.get(id);
  if (old && old.x !== jwk.x) e2e.instance?.clearSharedKey(id);
  e2e.partnerKeys.set(id, jwk);
}

function onPublicKey(p) {
  if (!isRecord(p) || p.userId === undefined || p.userId === null || !isRecord(p.jwk)) return;
  if (typeof p.jwk.x !== 'string' || !p.jwk.x) return;
  storeKey(p.userId, p.jwk);
}

function wireSocket(socket) {
  if (!socket || wired.has(socket)) return;
  wired.add(socket);
  socket.on('public-key-result', onPublicKey);
  socket.on('e2e-key-sync', () => {
    if (e2e.instance && keyStore()?.recallWrap(clientState.me?.username)) resync();
  });
}

async function takeOverBackup(wrap) {
  const socket = clientState.socket;
  const inst = e2e.instance;
  if (!inst || !socket || !(await inst.syncFromServer(socket, wrap))) return false;
  await inst.publishKey(socket, true);
  e2e.partnerKeys.clear();
  return true;
}

// Takes over the server's backup; without a kept wrap secret the password is asked for.
async function resync() {
  const me = clientState.me?.username;
  let wrap = keyStore()?.recallWrap(me);
  if (!wrap) {
    const password = await dialog({ title: 'Re-sync Encryption', text: 'Encryption keys changed on another device. Enter your password to sync.',
      value: '', placeholder: 'Password', okLabel: 'Sync', inputType: 'password' });
    if (password === null) {
      notice('Encryption keys changed on another device — re-enter your password to sync', 'error');
      return false;
    }
    try { wrap = await keyStore().deriveWrappingKey(password); } catch { wrap = null; }
    if (!wrap || !(await takeOverBackup(wrap))) {
      notice('Could not sync encryption keys — try re-entering your password', 'error');
      return false;
    }
    keyStore().rememberWrap(wrap, me);
  } else if (!(await takeOverBackup(wrap))) {
    notice('Could not sync encryption keys — try re-entering your password', 'error');
    return false;
  }
  notice('Encryption keys synced from another device', 'success');
  return true;
}

async function publishOwnKey(inst, socket) {
  const published = await inst.publishKey(socket, inst.keysWereReset);
  if (!published.conflict) return true;
  log('the server holds another key for this account; syncing');
  if (await resync()) return true;
  if (e2e.instance === inst) e2e.instance = null;
  return false;
}

// After each connect. The wrap secret of the sign-in leaves the session store at the first start,
// whatever comes of it; from then on it is kept in memory only.
export function startE2E() {
  const run = startOnce();
  e2e.starting = run;
  run.finally(() => { if (e2e.starting === run) e2e.starting = null; }).catch(() => {});
  return run;
}

async function startOnce() {
  const Cls = keyStore();
  const socket = clientState.socket;
  const me = clientState.me;
  if (typeof Cls !== 'function' || !socket || !me?.username) return false;
  const seq = ++e2e.startSeq;
  let wrap = session.get('zomel_e2e_wrap');
  session.remove('zomel_e2e_wrap');
  if (typeof wrap === 'string' && /^[0-9a-f]{64}$/.test(wrap)) Cls.rememberWrap(wrap, me.username);
  else wrap = Cls.recallWrap(me.username);
  const inst = new Cls(me.username);
  const ok = await inst.init(socket, wrap || null);
  if (seq !== e2e.startSeq) return false;  // a newer start took over
  if (!ok) {
    e2e.instance = null;
    return false;
  }
  e2e.instance = inst;
  wireSocket(socket);
  return publishOwnKey(inst, socket);
}

// The partner's key, cached or asked for; null without encryption here or without an answer.
async function partnerKey(code) {
  await settled();
  const partner = partnerOf(code);
  if (!partner || !e2eReady()) return null;
  const cached = e2e.partnerKeys.get(String(partner.id));
  if (cached) return cached;
  const socket = clientState.socket;
  if (!socket?.connected) return null;
  const jwk = await e2e.instance.requestPartnerKey(socket, partner.id);
  if (jwk) storeKey(partner.id, jwk);
  return jwk;
}

// Makes sure the partner's key is at hand when this conversation needs one; offers to enable
// encryption once per window when there is no instance.
export async function ensurePartnerKey(code, { needed = needsEncryption(code) } = {}) {
  await settled();
  if (!partnerOf(code)) return null;
  if (!e2e.instance) {
    if (needed && !e2e.enableAsked) {
      e2e.enableAsked = true;
      enableSecureMessaging(code);
    }
    return null;
  }
  return partnerKey(code);
}

// Each encrypted text becomes its plain text, the waiting text or the failure text, marked for the renderer.
export async function decryptBatch(code, messages) {
  const list = Array.isArray(messages) ? messages : [];
  if (list.some((m) => isRecord(m) && isEnvelope(m.content))) await settled();
  if (!e2eReady()) return list;
  const partner = partnerOf(code);
  const key = partner ? e2e.partnerKeys.get(String(partner.id)) || null : null;
  const out = [];
  for (const m of list) {
    if (!isRecord(m) || !isEnvelope(m.content)) {
      out.push(m);
      continue;
    }
    let content = WAITING_FOR_KEY;
    if (key) {
      try {
        content = (await e2e.instance.decrypt(m.content, partner.id, key)) ?? DECRYPT_FAILED;
      } catch {
        content = DECRYPT_FAILED;
      }
    }
    out.push({ ...m, content, encrypted: true, raw_content: m.content });
  }
  return out;
}

export async function decryptOne(code, content) {
  if (!isEnvelope(content)) return content;
  const [m] = await decryptBatch(code, [{ content }]);
  return m.content;
}

class EncryptionError extends Error {}

// What goes to the server for this text: { content, encrypted } or a thrown EncryptionError with the reason.
export async function sealForSending(code, text) {
  if (!needsEncryption(code)) return { content: text, encrypted: false };
  await settled();
  if (!e2eReady()) throw new EncryptionError('Encryption is not ready yet.');
  const partner = partnerOf(code);
  if (!partner) throw new EncryptionError('No DM partner for this channel.');
  const key = await partnerKey(code);
  if (!key) throw new EncryptionError('Could not fetch encryption key for this DM.');
  try {
    return { content: await e2e.instance.encrypt(text, partner.id, key), encrypted: true };
  } catch (e) {
    throw new EncryptionError(e?.message || 'Encryption failed.');
  }
}

const reload = (code) => {
  if (code && clientState.socket?.connected) clientState.socket.emit('get-messages', { code });
};

export async function enableSecureMessaging(code) {
  const Cls = keyStore();
  const socket = clientState.socket;
  const me = clientState.me;
  if (typeof Cls !== 'function' || !socket || !me?.username) return false;
  const password = await dialog({ title: 'Enable Secure Messaging',
    text: 'Enter your password to unlock encrypted messages and enable secure messaging on this device.',
    value: '', placeholder: 'Password', okLabel: 'Enable', inputType: 'password' });
  if (password === null) return false;
  let wrap;
  try { wrap = await Cls.deriveWrappingKey(password); } catch { wrap = null; }
  if (!wrap) {
    notice('Could not verify password', 'error');
    return false;
  }
  const inst = new Cls(me.username);
  if (!(await inst.init(socket, wrap))) {
    notice('Incorrect password — could not enable encryption', 'error');
    return false;
  }
  Cls.rememberWrap(wrap, me.username);
  e2e.instance = inst;
  wireSocket(socket);
  if (!(await publishOwnKey(inst, socket))) return false;
  e2e.partnerKeys.clear();
  notice('Secure messaging enabled on this device', 'success');
  if (code) {
    await partnerKey(code);
    reload(code);
  }
  return true;
}

// A click on the failure mark of a conversation: a key repair.
export async function repairFromFailMark(code) {
  if (!e2e.instance) return enableSecureMessaging(code);
  if (await resync()) reload(code);
  return true;
}

// Sign-out: the instance and every partner key go.
export function stopE2E() {
  e2e.instance = null;
  e2e.partnerKeys.clear();
  e2e.enableAsked = false;
  e2e.startSeq += 1;
  e2e.starting = null;
}

// The seam the attachment upload uses: the instance, the partner and the partner's key.
export function dmEncryption(code) {
  const partner = partnerOf(code);
  if (!e2e.instance || !partner) return null;
  return { instance: e2e.instance, partnerId: partner.id, partnerKey: () => partnerKey(code) };
}
