// The window's encryption start over a scripted server: the sign-in's wrap secret leaves the session
// store at once, listeners once per socket, the re-sync after "e2e-key-sync" and after a conflict,
// sealing for sending with its refusals, batches decrypted, waiting or failed, and the key backup
// wrapped again after a password change by the instance that runs here.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { installDom, root } from './support/dom.mjs';
import { until } from './support/wait.mjs';
import { KeyServer, freshUser, loadE2E } from './support/e2e.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import {
  WAITING_FOR_KEY, decryptBatch, e2e, ensurePartnerKey, sealForSending, startE2E, stopE2E,
} from '../../web/native/dm/dm-e2e.js';
import { DECRYPT_FAILED } from '../../web/native/messages/renderer.js';
import { startDms } from '../../web/native/dm/dm-start.js';
import { rewrapKeyBackup } from '../../web/native/settings/key-rewrap.js';

installDom();
const E2E = loadE2E();
const vectors = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'e2e-vectors.json'), 'utf8'));
const WRAP = vectors.wrap[0].secret;
const CODE = 'dm-x';
const lastNotice = () => notifications.list[0]?.message;
const count = (socket, event) => socket.emitted.filter((e) => e.event === event).length;

// A partner with a ready instance and a published key.
async function partner() {
  const inst = new E2E(freshUser('partner'));
  await inst.init(new KeyServer().socket(), WRAP);
  return inst;
}

function signedIn(server, { encrypted = true } = {}) {
  const socket = server.socket();
  clientState.socket = socket;
  clientState.me = { id: 1, username: freshUser('me'), differentCountryLogin: encrypted };
  clientState.channels = [{ code: CODE, is_dm: true, dm_target: { id: 2, username: 'river' } }, { code: 'lobby', name: 'Lobby' }];
  clientState.dmCodes.add(CODE);
  return socket;
}

beforeEach(() => {
  resetClientState();
  stopE2E();
  E2E.forgetWrap();
  sessionStorage.clear();
});

test('the wrap secret leaves the session store at the first start, even when that start fails; the next one uses the kept one', async () => {
  const server = new KeyServer({ script: { 'get-encrypted-key': () => ({ event: 'encrypted-key-result', data: { salt: 'only-one' } }) } });
  const socket = signedIn(server);
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  assert.equal(await startE2E(), false);
  assert.equal(sessionStorage.getItem('zomel_e2e_wrap'), null);
  assert.equal(e2e.instance, null);
  assert.equal(server.uploads.length, 0, 'a malformed answer never makes the device upload or generate');
  await assert.rejects(sealForSending(CODE, 'hi'), /Encryption is not ready yet\./);

  delete server.script['get-encrypted-key'];
  assert.equal(await startE2E(), true, 'the reconnect finds the kept secret');
  assert.equal(e2e.instance.ready, true);
  assert.equal(server.uploads.length, 1);
  assert.equal(server.published.length, 1);
  assert.equal(count(socket, 'get-encrypted-key'), 2);
});

test('three reconnects on one socket, then "e2e-key-sync": one re-sync', async () => {
  const server = new KeyServer();
  const socket = signedIn(server);
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  for (let i = 0; i < 4; i++) assert.equal(await startE2E(), true);
  assert.equal(socket.listenerCount('e2e-key-sync'), 1);
  assert.equal(socket.listenerCount('public-key-result'), 1);
  const before = count(socket, 'get-encrypted-key');
  socket.fire('e2e-key-sync', {});
  await until(() => lastNotice() === 'Encryption keys synced from another device', 'the keys synced', 15000);
  assert.equal(count(socket, 'get-encrypted-key') - before, 1);
  assert.equal(lastNotice(), 'Encryption keys synced from another device');
});

test('a conflict at publishing takes the server\'s backup over; when that fails encryption stops here', async () => {
  const elsewhere = await partner();
  let asked = 0;
  // No backup at the start, so the device makes a pair; the publish conflicts; the backup then fetched does not open.
  const server = new KeyServer({ publicKey: elsewhere.publicKeyJwk, script: {
    'get-encrypted-key': () => ({ event: 'encrypted-key-result',
      data: asked++ === 0 ? { encryptedKey: null, salt: null } : { encryptedKey: 'AAAAAAAAAAAAAAAAAAAAAAAA', salt: 'AAAA' } }),
  } });
  signedIn(server);
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  assert.equal(await startE2E(), false);
  assert.equal(asked, 2);
  assert.equal(e2e.instance, null);
  assert.equal(lastNotice(), 'Could not sync encryption keys — try re-entering your password');
});

test('sealing for sending: plain where no encryption is asked for, the refusals, an envelope otherwise', async () => {
  const river = await partner();
  const server = new KeyServer({ partners: { 2: river.publicKeyJwk } });
  signedIn(server, { encrypted: false });
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  await startE2E();
  assert.deepEqual(await sealForSending(CODE, 'plain'), { content: 'plain', encrypted: false }, 'no differentCountryLogin');
  clientState.me.differentCountryLogin = true;
  assert.deepEqual(await sealForSending('lobby', 'room text'), { content: 'room text', encrypted: false }, 'not a conversation');
  const sealed = await sealForSending(CODE, 'for river');
  assert.equal(sealed.encrypted, true);
  assert.equal(E2E.isEncrypted(sealed.content), true);
  assert.equal(await river.decrypt(sealed.content, 1, e2e.instance.publicKeyJwk), 'for river');

  clientState.channels[0].dm_target = null;
  await assert.rejects(sealForSending(CODE, 'x'), /No DM partner for this channel\./);
  clientState.channels[0].dm_target = { id: 3, username: 'nobody' };
  await assert.rejects(sealForSending(CODE, 'x'), /Could not fetch encryption key for this DM\./);
});

test('a batch: opened texts, the waiting text without a key, the failure text; a changed key is taken', async () => {
  const river = await partner();
  const server = new KeyServer();
  const socket = signedIn(server);
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  await startE2E();
  const mine = e2e.instance.publicKeyJwk;
  const good = await river.encrypt('hello', 1, mine);
  const bad = JSON.stringify({ ...JSON.parse(good), ct: Buffer.from('tampered tampered!').toString('base64') });
  const batch = [{ id: 1, content: good }, { id: 2, content: 'plain' }, { id: 3, content: bad }, null];
  const waiting = await decryptBatch(CODE, batch);
  assert.deepEqual(waiting.map((m) => m?.content ?? null), [WAITING_FOR_KEY, 'plain', WAITING_FOR_KEY, null]);
  socket.fire('public-key-result', { userId: 2, jwk: river.publicKeyJwk });
  const opened = await decryptBatch(CODE, batch);
  assert.deepEqual(opened.map((m) => m?.content ?? null), ['hello', 'plain', DECRYPT_FAILED, null]);
  assert.deepEqual(opened.map((m) => m?.encrypted ?? false), [true, false, true, false]);

  const next = await partner();
  socket.fire('public-key-result', { userId: 2, jwk: next.publicKeyJwk });
  assert.equal(e2e.partnerKeys.get('2').x, next.publicKeyJwk.x);
  assert.equal(e2e.instance.sharedKeys.has('2'), false, 'the old conversation key is gone');
  const fromNext = await next.encrypt('new key', 1, mine);
  assert.equal((await decryptBatch(CODE, [{ id: 4, content: fromNext }]))[0].content, 'new key');
});

test('a history that arrives while encryption still starts waits for it, and never asks for the password', async () => {
  const river = await partner();
  const server = new KeyServer({ partners: { 2: river.publicKeyJwk } });
  signedIn(server);
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  const start = startE2E();
  const key = await ensurePartnerKey(CODE, { needed: true });
  assert.equal(key?.x, river.publicKeyJwk.x);
  assert.equal(e2e.enableAsked, false);
  const [m] = await decryptBatch(CODE, [{ id: 1, content: await river.encrypt('early', 1, e2e.instance.publicKeyJwk) }]);
  assert.equal(m.content, 'early');
  assert.equal(await start, true);
});

// Answers the shared dialog once it shows: the password typed and OK, or Cancel.
async function answerDialog(password) {
  await until(() => document.getElementById('native-dialog').style.display === '', 'the password prompt', 15000);
  if (password === null) {
    document.getElementById('native-dialog-cancel').click();
    return;
  }
  document.getElementById('native-dialog-input').value = password;
  document.getElementById('native-dialog-ok').click();
}

test('"Enable Secure Messaging": cancel does nothing, a wrong password says so, the right one reloads the conversation', async () => {
  const { enableSecureMessaging } = await import('../../web/native/dm/dm-e2e.js');
  const river = await partner();
  // The account's backup was made with the wrap secret of "password" on another device.
  const elsewhere = new KeyServer();
  await new E2E(freshUser('other-device')).init(elsewhere.socket(), WRAP);
  const server = new KeyServer({ backup: elsewhere.backup, partners: { 2: river.publicKeyJwk } });
  const socket = signedIn(server);
  const title = () => document.getElementById('native-dialog-title').textContent;

  let asked = enableSecureMessaging(CODE);
  await answerDialog(null);
  assert.equal(await asked, false);
  assert.equal(e2e.instance, null);

  asked = enableSecureMessaging(CODE);
  await until(() => title() === 'Enable Secure Messaging', 'the enabling prompt', 15000);
  assert.equal(document.getElementById('native-dialog-input').type, 'password');
  assert.equal(document.getElementById('native-dialog-ok').textContent, 'Enable');
  await answerDialog('not the password');
  assert.equal(await asked, false);
  assert.equal(lastNotice(), 'Incorrect password — could not enable encryption');
  assert.equal(count(socket, 'get-messages'), 0);

  asked = enableSecureMessaging(CODE);
  await answerDialog('password');
  assert.equal(await asked, true);
  assert.equal(lastNotice(), 'Secure messaging enabled on this device');
  assert.equal(e2e.instance.ready, true);
  assert.equal(E2E.recallWrap(clientState.me.username), WRAP, 'kept for the sign-in');
  assert.equal(e2e.partnerKeys.get('2').x, river.publicKeyJwk.x);
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'get-messages').map((e) => e.payload), [{ code: CODE }]);
});

test('a password change wraps the running pair again, without taking the backup; another device opens it with the new password', async () => {
  startDms();
  const server = new KeyServer();
  const socket = signedIn(server);
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  assert.equal(await startE2E(), true);
  const fetched = count(socket, 'get-encrypted-key');
  const uploads = server.uploads.length;
  const running = e2e.instance;
  assert.equal(await rewrapKeyBackup(vectors.wrap[0].password, 'a brand new password'), true);
  assert.equal(count(socket, 'get-encrypted-key'), fetched + 1, 'the backup it wraps again, asked for once');
  assert.equal(e2e.instance, running, 'no second instance took the backup over');
  assert.equal(server.uploads.length, uploads + 1);
  const device = new E2E(freshUser('device'));
  assert.equal(await device.init(server.socket(), await E2E.deriveWrappingKey('a brand new password')), true);
  assert.equal(device.publicKeyJwk.x, e2e.instance.publicKeyJwk.x);
});

test('a password change wraps again only a backup the server holds: none is made where there was none', async () => {
  const bare = new KeyServer();
  signedIn(bare);
  assert.equal(await rewrapKeyBackup(vectors.wrap[0].password, 'a brand new password'), true, 'nothing to do is no failure');
  assert.deepEqual(bare.uploads, [], 'no backup uploaded');
  assert.equal(await new E2E(clientState.me.username).init(null, null), false, 'and no key pair made on this device');

  // A window without encryption of its own (the settings window) wraps the server's backup again.
  const held = new KeyServer();
  const elsewhere = new E2E(freshUser('elsewhere'));
  await elsewhere.init(held.socket(), WRAP);
  signedIn(held);
  assert.equal(await rewrapKeyBackup(vectors.wrap[0].password, 'a brand new password'), true);
  assert.equal(held.uploads.length, 2);
  const device = new E2E(freshUser('device'));
  assert.equal(await device.init(held.socket(), await E2E.deriveWrappingKey('a brand new password')), true);
  assert.equal(device.publicKeyJwk.x, elsewhere.publicKeyJwk.x);
  assert.equal(await new E2E(clientState.me.username).init(null, null), false, 'this device still holds no pair');
});

test('a key backup fetch that goes unanswered counts as no backup: the stored pair serves, nothing is uploaded', async () => {
  const user = freshUser('me');
  const seeded = new E2E(user);
  await seeded.init(new KeyServer().socket(), WRAP);
  const silent = new KeyServer({ script: { 'get-encrypted-key': 'silent' } });
  const socket = signedIn(silent);
  clientState.me.username = user;
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  assert.equal(await startE2E(), true);
  assert.equal(e2e.instance.publicKeyJwk.x, seeded.publicKeyJwk.x);
  assert.deepEqual(silent.uploads, []);
  assert.equal(count(socket, 'publish-public-key'), 1, 'encryption runs in the window');
});

test('sign-out stops encryption in the window: the keys go, and the next account is offered "Enable Secure Messaging" again', async () => {
  const { startDms } = await import('../../web/native/dm/dm-start.js');
  const { signOut } = await import('../../web/native/auth/sign-out.js');
  startDms();
  const river = await partner();
  const title = () => document.getElementById('native-dialog-title').textContent;
  const socket = signedIn(new KeyServer({ partners: { 2: river.publicKeyJwk } }));
  socket.disconnect = () => { socket.connected = false; };
  const asked = ensurePartnerKey(CODE, { needed: true });
  await answerDialog(null);
  assert.equal(await asked, null);
  assert.equal(title(), 'Enable Secure Messaging');
  sessionStorage.setItem('zomel_e2e_wrap', WRAP);
  assert.equal(await startE2E(), true);
  assert.equal((await ensurePartnerKey(CODE))?.x, river.publicKeyJwk.x);

  await signOut({ forced: true });
  assert.equal(e2e.instance, null);
  assert.equal(e2e.partnerKeys.size, 0);

  signedIn(new KeyServer());
  document.getElementById('native-dialog-title').textContent = '';
  const again = ensurePartnerKey(CODE, { needed: true });
  await answerDialog(null);
  assert.equal(await again, null);
  assert.equal(title(), 'Enable Secure Messaging', 'offered to the next account');
});
