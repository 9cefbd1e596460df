// Direct-message encryption written with Node's own crypto module, apart from the client's Web Crypto
// code: key backups and message envelopes to open and to check. Run directly, it writes e2e-fixtures.json.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const WRAP_SALT = 'quill-k7m-foldout-r8z';
const WRAP_ITERATIONS = 210000;
const BACKUP_ITERATIONS = 600000;
const CONVERSATION_SALT = 'gourd-p3w-hq-t7';
const CONVERSATION_INFO = 'aes-gcm-key';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const unb64 = (text) => Buffer.from(text, 'base64');

export const wrapSecretOf = (password) =>
  crypto.pbkdf2Sync(Buffer.from(password, 'utf8'), Buffer.from(WRAP_SALT, 'utf8'), WRAP_ITERATIONS, 32, 'sha256').toString('hex');

function seal(key, plain) {
  const iv = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  return Buffer.concat([iv, cipher.update(plain), cipher.final(), cipher.getAuthTag()]);
}

function open(key, sealed) {
  const decipher = crypto.createDecipheriv('aes-256-gcm', key, sealed.subarray(0, 12));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return Buffer.concat([decipher.update(sealed.subarray(12, sealed.length - 16)), decipher.final()]);
}

const backupKey = (wrapSecret, salt) => crypto.pbkdf2Sync(Buffer.from(wrapSecret, 'utf8'), salt, BACKUP_ITERATIONS, 32, 'sha256');

export function sealBackup(privateJwk, wrapSecret) {
  const salt = crypto.randomBytes(32);
  return { encryptedKey: b64(seal(backupKey(wrapSecret, salt), Buffer.from(JSON.stringify(privateJwk), 'utf8'))), salt: b64(salt) };
}

export const openBackup = (backup, wrapSecret) =>
  JSON.parse(open(backupKey(wrapSecret, unb64(backup.salt)), unb64(backup.encryptedKey)).toString('utf8'));

export function conversationKey(privateJwk, publicJwk) {
  const secret = crypto.diffieHellman({
    privateKey: crypto.createPrivateKey({ key: privateJwk, format: 'jwk' }),
    publicKey: crypto.createPublicKey({ key: publicJwk, format: 'jwk' }),
  });
  return Buffer.from(crypto.hkdfSync('sha256', secret, Buffer.from(CONVERSATION_SALT, 'utf8'), Buffer.from(CONVERSATION_INFO, 'utf8'), 32));
}

export function sealText(key, text) {
  const sealed = seal(key, Buffer.from(text, 'utf8'));
  return JSON.stringify({ v: 2, iv: b64(sealed.subarray(0, 12)), ct: b64(sealed.subarray(12)) });
}

export function openText(key, envelope) {
  const { iv, ct } = JSON.parse(envelope);
  return open(key, Buffer.concat([unb64(iv), unb64(ct)])).toString('utf8');
}

export const sealBytes = (key, bytes) => seal(key, bytes);
export const openBytes = (key, sealed) => open(key, Buffer.from(sealed));

const publicOf = ({ kty, crv, x, y }) => ({ kty, crv, x, y });

function user(wrapSecret) {
  const { privateKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const jwk = privateKey.export({ format: 'jwk' });
  return { jwk, fixture: { publicJwk: publicOf(jwk), backup: sealBackup(jwk, wrapSecret) } };
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const password = 'pässwörd 🔑';
  const wrapSecret = wrapSecretOf(password);
  const alice = user(wrapSecret);
  const bob = user(wrapSecret);
  const key = conversationKey(alice.jwk, bob.fixture.publicJwk);
  const text = 'Meet at the lobby — 8 pm 🎶';
  const bytes = crypto.randomBytes(48);
  const fixtures = {
    password,
    wrapSecret,
    alice: alice.fixture,
    bob: bob.fixture,
    message: { from: 'alice', to: 'bob', text, envelope: sealText(key, text) },
    bytes: { from: 'alice', to: 'bob', plain: b64(bytes), sealed: b64(sealBytes(key, bytes)) },
  };
  const out = path.join(path.dirname(fileURLToPath(import.meta.url)), 'e2e-fixtures.json');
  fs.writeFileSync(out, `${JSON.stringify(fixtures, null, 2)}\n`);
}
