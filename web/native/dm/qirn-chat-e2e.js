// QirnChatE2E: end-to-end encryption of direct messages on Web Crypto, with the key pair in IndexedDB and its
// password-wrapped backup on the server.
import { keyDatabaseName } from '../state/key-database.js';

const WRAP_SALT = 'quill-k7m-foldout-r8z';
const WRAP_ITERATIONS = 210000;
const BACKUP_ITERATIONS = 600000;
const CONVERSATION_SALT = 'gourd-p3w-hq-t7';
const CONVERSATION_INFO = 'aes-gcm-key';
const DB_VERSION = 2;
const STORE = 'keys';
const WAIT_MS = 5000;
const KEEP_MS = 30 * 24 * 60 * 60 * 1000;
const IV_BYTES = 12;
const SALT_BYTES = 32;
const ECDH = { name: 'ECDH', namedCurve: 'P-256' };

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();
const subtle = () => globalThis.crypto.subtle;
const randomBytes = (n) => globalThis.crypto.getRandomValues(new Uint8Array(n));
const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const filled = (v) => typeof v === 'string' && v !== '';

// Only what happened goes into a log line: never a key, a secret, a password or a message.
const log = (what, e) => console.warn(`[E2E] ${what}${e && e.name ? ` (${e.name})` : ''}`);

function toBase64(bytes) {
  let s = '';
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text) {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

const hex = (bytes) => Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');

function openDatabase(name) {
  return new Promise((resolve, reject) => {
    const req = globalThis.indexedDB.open(name, DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error('database blocked'));
  });
}

function transaction(db, mode, work) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(STORE, mode);
    const result = work(tx.objectStore(STORE));
    tx.oncomplete = () => resolve(result);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('aborted'));
  });
}

// Emits and waits for the first of the answers that passes accept; null after 5 s.
function exchange(socket, event, payload, answers, accept = () => true, ms = WAIT_MS) {
  return new Promise((resolve) => {
    const handlers = [];
    let timer = null;
    const finish = (value) => {
      clearTimeout(timer);
      for (const [name, fn] of handlers) socket.off(name, fn);
      resolve(value);
    };
    for (const name of answers) {
      const fn = (data) => { if (accept(data, name)) finish({ event: name, data }); };
      handlers.push([name, fn]);
      socket.on(name, fn);
    }
    timer = setTimeout(() => finish(null), ms);
    try {
      if (payload === undefined) socket.emit(event);
      else socket.emit(event, payload);
    } catch (e) {
      log(`${event} could not be sent`, e);
      finish(null);
    }
  });
}

const publicMembers = (jwk) => ({ kty: jwk.kty, crv: jwk.crv, x: jwk.x, y: jwk.y });
const isPublicJwk = (jwk) => isObject(jwk) && jwk.kty === 'EC' && jwk.crv === 'P-256' && filled(jwk.x) && filled(jwk.y);

function importPublic(jwk) {
  if (!isPublicJwk(jwk)) throw new Error('not a P-256 public key');
  return subtle().importKey('jwk', { ...publicMembers(jwk), ext: true }, ECDH, true, []);
}

async function importPair(privateJwk) {
  if (!isPublicJwk(privateJwk) || !filled(privateJwk.d)) throw new Error('not a P-256 private key');
  const { kty, crv, x, y, d } = privateJwk;
  const privateKey = await subtle().importKey('jwk', { kty, crv, x, y, d, ext: true }, ECDH, true, ['deriveKey', 'deriveBits']);
  const publicKey = await importPublic(privateJwk);
  return { publicKey, privateKey };
}

async function backupKey(wrapSecret, salt) {
  const base = await subtle().importKey('raw', utf8.encode(wrapSecret), 'PBKDF2', false, ['deriveKey']);
  return subtle().deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: BACKUP_ITERATIONS }, base,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

async function wrapPair(pair, wrapSecret) {
  const salt = randomBytes(SALT_BYTES);
  const key = await backupKey(wrapSecret, salt);
  const iv = randomBytes(IV_BYTES);
  const jwk = await subtle().exportKey('jwk', pair.privateKey);
  const sealed = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, utf8.encode(JSON.stringify(jwk))));
  const out = new Uint8Array(IV_BYTES + sealed.length);
  out.set(iv);
  out.set(sealed, IV_BYTES);
  return { encryptedKey: toBase64(out), salt: toBase64(salt) };
}

async function unwrapPair(backup, wrapSecret) {
  const key = await backupKey(wrapSecret, fromBase64(backup.salt));
  const bytes = fromBase64(backup.encryptedKey);
  if (bytes.length <= IV_BYTES) throw new Error('backup too short');
  const plain = await subtle().decrypt({ name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES) }, key, bytes.subarray(IV_BYTES));
  return importPair(JSON.parse(fromUtf8.decode(plain)));
}

// The server's answer: { backup } when it holds one, { none: true } when it said it has none, and
// { failed: true } for a timeout or an answer that is neither (never taken for "no backup").
async function fetchBackup(socket) {
  const answer = await exchange(socket, 'get-encrypted-key', undefined, ['encrypted-key-result']);
  if (!answer || !isObject(answer.data)) return { failed: true };
  const { encryptedKey, salt } = answer.data;
  const absent = (v) => v === undefined || v === null || v === '';
  if (filled(encryptedKey) && filled(salt)) return { backup: { encryptedKey, salt } };
  if (absent(encryptedKey) && absent(salt)) return { none: true };
  return { failed: true };
}

async function uploadBackup(socket, pair, wrapSecret) {
  const backup = await wrapPair(pair, wrapSecret);
  const answer = await exchange(socket, 'store-encrypted-key', backup, ['encrypted-key-stored']);
  if (!answer) throw new Error('Upload timeout');
  if (isObject(answer.data) && (answer.data.success === false || filled(answer.data.error))) throw new Error('Upload refused');
}

const envelope = (text) => {
  if (typeof text !== 'string' || text.length < 20) return null;
  let v;
  try { v = JSON.parse(text); } catch { return null; }
  if (!isObject(v) || (v.v !== 1 && v.v !== 2) || !filled(v.iv) || !filled(v.ct)) return null;
  return v;
};

let kept = null;  // { k, u, t }: the wrap secret of the running sign-in, in memory only

function signedInName() {
  try {
    const user = JSON.parse(globalThis.sessionStorage?.getItem('zomel_user') || 'null');
    return isObject(user) && filled(user.username) ? user.username : '';
  } catch {
    return '';
  }
}

export class QirnChatE2E {
  constructor(username) {
    this.username = typeof username === 'string' ? username : '';
    this.dbName = keyDatabaseName(this.username);
    this.pair = null;
    this.publicKeyJwk = null;
    this.sharedKeys = new Map();  // partner id -> { x, key }
    this.ready = false;
    this.keysWereReset = false;
    this.serverBackupExists = false;
    this.freshlyGenerated = false;
  }

  static async deriveWrappingKey(password) {
    const base = await subtle().importKey('raw', utf8.encode(String(password ?? '')), 'PBKDF2', false, ['deriveBits']);
    const bits = await subtle().deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: utf8.encode(WRAP_SALT),
      iterations: WRAP_ITERATIONS }, base, 256);
    return hex(bits);
  }

  static isEncrypted(text) {
    return envelope(text) !== null;
  }

  static rememberWrap(wrapSecret, username) {
    const name = filled(username) ? username : signedInName();
    if (!filled(wrapSecret) || !name) return;
    kept = { k: wrapSecret, u: name.toLowerCase(), t: Date.now() };
  }

  static recallWrap(username) {
    const name = filled(username) ? username.toLowerCase() : signedInName().toLowerCase();
    if (kept && name && kept.u === name && Date.now() - kept.t < KEEP_MS) return kept.k;
    kept = null;
    return null;
  }

  static forgetWrap() {
    kept = null;
  }

  async withDatabase(mode, work) {
    const db = await openDatabase(this.dbName);
    try {
      return await transaction(db, mode, work);
    } finally {
      db.close();
    }
  }

  async loadPair() {
    const found = {};
    await this.withDatabase('readonly', (store) => {
      const pub = store.get('pub');
      const priv = store.get('priv');
      pub.onsuccess = () => { found.pub = pub.result; };
      priv.onsuccess = () => { found.priv = priv.result; };
    });
    return found.pub && found.priv ? { publicKey: found.pub, privateKey: found.priv } : null;
  }

  storePair(pair) {
    return this.withDatabase('readwrite', (store) => {
      store.clear();
      store.put(pair.publicKey, 'pub');
      store.put(pair.privateKey, 'priv');
    });
  }

  async adopt(pair) {
    this.pair = pair;
    this.publicKeyJwk = publicMembers(await subtle().exportKey('jwk', pair.publicKey));
    this.sharedKeys.clear();
    this.ready = true;
  }

  async init(socket, wrapSecret) {
    try {
      this.ready = false;
      this.keysWereReset = false;
      this.serverBackupExists = false;
      this.freshlyGenerated = false;
      let pair = await this.loadPair();
      let serverHasNone = false;
      if (socket && wrapSecret) {
        const fetched = await fetchBackup(socket);
        if (fetched.failed) {
          // No backup to take over: the pair stored here serves. Nothing is uploaded or made, since
          // the server may hold a backup that an upload would replace.
          log('the key backup could not be fetched; the stored key pair serves until the next connection');
          if (!pair) return false;
          await this.adopt(pair);
          return true;
        }
        if (fetched.backup) {
          this.serverBackupExists = true;
          try {
            pair = await unwrapPair(fetched.backup, wrapSecret);
            await this.storePair(pair);
          } catch (e) {
            log('the server key backup could not be unwrapped', e);
          }
        } else {
          serverHasNone = true;
          if (pair) await uploadBackup(socket, pair, wrapSecret).catch((e) => log('key backup upload failed', e));
        }
      }
      if (!pair && wrapSecret && serverHasNone) {
        pair = await subtle().generateKey(ECDH, true, ['deriveKey', 'deriveBits']);
        await this.storePair(pair);
        this.freshlyGenerated = true;
      }
      if (!pair) {
        log('no key pair on this device');
        return false;
      }
      await this.adopt(pair);
      if (this.freshlyGenerated && socket && wrapSecret) {
        await uploadBackup(socket, pair, wrapSecret).catch((e) => log('key backup upload failed', e));
      }
      return true;
    } catch (e) {
      log('start failed', e);
      this.ready = false;
      return false;
    }
  }

  async resetKeys(socket, wrapSecret) {
    try {
      const pair = await subtle().generateKey(ECDH, true, ['deriveKey', 'deriveBits']);
      await uploadBackup(socket, pair, wrapSecret);
      await this.storePair(pair);
      await this.adopt(pair);
      this.keysWereReset = true;
      this.serverBackupExists = true;
      return true;
    } catch (e) {
      log('key reset failed', e);
      return false;
    }
  }

  // After a password change: the backup the server holds is opened with the old wrap secret and
  // stored again under the new one. Only a backup that exists is: without one nothing is made.
  async reWrapKey(socket, wrapSecret, oldWrapSecret) {
    try {
      const fetched = await fetchBackup(socket);
      if (fetched.failed) throw new Error('the key backup could not be fetched');
      if (!fetched.backup) return true;
      const pair = await unwrapPair(fetched.backup, oldWrapSecret);
      await uploadBackup(socket, pair, wrapSecret);
      this.serverBackupExists = true;
      return true;
    } catch (e) {
      log('key re-wrap failed', e);
      return false;
    }
  }

  // Replaces the pair only once the server's backup is fetched, unwrapped and imported.
  async syncFromServer(socket, wrapSecret) {
    try {
      const fetched = await fetchBackup(socket);
      if (!fetched.backup) return false;
      const pair = await unwrapPair(fetched.backup, wrapSecret);
      await this.storePair(pair);
      await this.adopt(pair);
      this.serverBackupExists = true;
      return true;
    } catch (e) {
      log('sync from the server failed', e);
      return false;
    }
  }

  clearSharedKey(userId) {
    this.sharedKeys.delete(String(userId));
  }

  async sharedKey(partnerId, partnerJwk) {
    const id = String(partnerId);
    const cached = this.sharedKeys.get(id);
    if (cached && cached.x === partnerJwk?.x) return cached.key;
    const partner = await importPublic(partnerJwk);
    const bits = await subtle().deriveBits({ name: 'ECDH', public: partner }, this.pair.privateKey, 256);
    const base = await subtle().importKey('raw', bits, 'HKDF', false, ['deriveKey']);
    const key = await subtle().deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: utf8.encode(CONVERSATION_SALT),
      info: utf8.encode(CONVERSATION_INFO) }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    this.sharedKeys.set(id, { x: partnerJwk.x, key });
    return key;
  }

  async encrypt(text, partnerId, partnerJwk) {
    if (!this.ready) throw new Error('E2E not ready');
    const key = await this.sharedKey(partnerId, partnerJwk);
    const iv = randomBytes(IV_BYTES);
    const ct = await subtle().encrypt({ name: 'AES-GCM', iv }, key, utf8.encode(String(text)));
    return JSON.stringify({ v: 2, iv: toBase64(iv), ct: toBase64(ct) });
  }

  async decrypt(text, partnerId, partnerJwk) {
    try {
      const env = envelope(text);
      if (!env || !this.ready) return null;
      const key = await this.sharedKey(partnerId, partnerJwk);
      const plain = await subtle().decrypt({ name: 'AES-GCM', iv: fromBase64(env.iv) }, key, fromBase64(env.ct));
      return fromUtf8.decode(plain);
    } catch {
      return null;
    }
  }

  async encryptBytes(bytes, partnerId, partnerJwk) {
    if (!this.ready) throw new Error('E2E not ready');
    const key = await this.sharedKey(partnerId, partnerJwk);
    const iv = randomBytes(IV_BYTES);
    const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, bytes));
    const out = new Uint8Array(IV_BYTES + ct.length);
    out.set(iv);
    out.set(ct, IV_BYTES);
    return out;
  }

  async decryptBytes(bytes, partnerId, partnerJwk) {
    if (!this.ready) throw new Error('E2E not ready');
    const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const key = await this.sharedKey(partnerId, partnerJwk);
    return new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv: b.subarray(0, IV_BYTES) }, key, b.subarray(IV_BYTES)));
  }

  async getVerificationCode(a, b) {
    const [first, second] = [a, b].sort((p, q) => (String(p?.x) < String(q?.x) ? -1 : String(p?.x) > String(q?.x) ? 1 : 0));
    const digest = new Uint8Array(await subtle().digest('SHA-512', utf8.encode(JSON.stringify(first) + JSON.stringify(second))));
    const view = new DataView(digest.buffer);
    const groups = [];
    for (let i = 0; i < 12; i++) groups.push(String(view.getUint32(4 * i, false) % 100000).padStart(5, '0'));
    return groups.join(' ');
  }

  async publishKey(socket, force = false) {
    try {
      if (!this.publicKeyJwk) return { ok: false, conflict: false, serverKey: null };
      const answer = await exchange(socket, 'publish-public-key', { jwk: this.publicKeyJwk, force: !!force },
        ['public-key-published', 'public-key-conflict']);
      if (!answer) return { ok: false, conflict: false, serverKey: null };
      if (answer.event === 'public-key-published') return { ok: true, conflict: false, serverKey: null };
      if (force) {
        socket.emit('publish-public-key', { jwk: this.publicKeyJwk, force: true });
        return { ok: true, conflict: false, serverKey: null };
      }
      const existing = isObject(answer.data) && isPublicJwk(answer.data.existing) ? publicMembers(answer.data.existing) : null;
      return { ok: false, conflict: true, serverKey: existing };
    } catch (e) {
      log('publishing the key failed', e);
      return { ok: false, conflict: false, serverKey: null };
    }
  }

  async requestPartnerKey(socket, userId) {
    try {
      const answer = await exchange(socket, 'get-public-key', { userId }, ['public-key-result'],
        (data) => isObject(data) && String(data.userId) === String(userId));
      return answer && isPublicJwk(answer.data.jwk) ? publicMembers(answer.data.jwk) : null;
    } catch (e) {
      log('fetching a partner key failed', e);
      return null;
    }
  }
}
