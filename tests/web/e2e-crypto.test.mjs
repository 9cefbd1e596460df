// QirnChatE2E on Web Crypto and fake-indexeddb: the wrap secret against hashlib's answers, backups and
// envelopes made and opened with Node's own crypto, the key backup and its takeover, start-up against a scripted server, and what never replaces a pair.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import { root } from './support/dom.mjs';
import { KeyServer, freshUser, loadE2E } from './support/e2e.mjs';
import { keyDatabaseName } from '../../web/native/state/key-database.js';
import { conversationKey, openBackup, openBytes, openText } from '../data/e2e-fixtures.mjs';

const E2E = loadE2E();
const vectors = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'e2e-vectors.json'), 'utf8'));
const WRAP = vectors.wrap[0].secret;
const OTHER_WRAP = vectors.wrap[3].secret;
// Made by tests/data/e2e-fixtures.mjs: two users' backups, a message and bytes from one to the other.
const fixed = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'data', 'e2e-fixtures.json'), 'utf8'));

// A device of its own: a fresh key database.
const newDevice = () => { globalThis.indexedDB = new IDBFactory(); };

async function readyUser(prefix = 'u') {
  const name = freshUser(prefix);
  const server = new KeyServer();
  const inst = new E2E(name);
  assert.equal(await inst.init(server.socket(), WRAP), true);
  return { name, inst, server };
}

test('the wrap secret matches the answers computed with hashlib', async () => {
  for (const { password, secret } of vectors.wrap) {
    assert.equal(await E2E.deriveWrappingKey(password), secret, JSON.stringify(password));
  }
});

test('made with Node\'s crypto: each backup opens on a new device; the message and the bytes open', async () => {
  assert.equal(await E2E.deriveWrappingKey(fixed.password), fixed.wrapSecret);
  const device = {};
  for (const who of ['alice', 'bob']) {
    newDevice();
    const server = new KeyServer({ backup: fixed[who].backup });
    device[who] = new E2E(freshUser(who));
    assert.equal(await device[who].init(server.socket(), fixed.wrapSecret), true, who);
    assert.deepEqual(device[who].publicKeyJwk, fixed[who].publicJwk, `${who} has the pair of the backup`);
    assert.equal(server.uploads.length, 0, `${who} took the backup over`);
  }
  assert.equal(await device.bob.decrypt(fixed.message.envelope, 'alice', fixed.alice.publicJwk), fixed.message.text);
  const bytes = await device.bob.decryptBytes(Buffer.from(fixed.bytes.sealed, 'base64'), 'alice', fixed.alice.publicJwk);
  assert.equal(Buffer.from(bytes).toString('base64'), fixed.bytes.plain);
});

test('opened with Node\'s crypto: the backup a device uploads, and what it seals for a partner', async () => {
  const { inst, server } = await readyUser('sealer');
  const { kty, crv, x, y } = openBackup(server.uploads[0], WRAP);
  assert.deepEqual({ kty, crv, x, y }, inst.publicKeyJwk);
  const key = conversationKey(openBackup(fixed.alice.backup, fixed.wrapSecret), inst.publicKeyJwk);
  assert.equal(openText(key, await inst.encrypt('for Alice — ünï 🎉', 'alice', fixed.alice.publicJwk)), 'for Alice — ünï 🎉');
  const sealed = await inst.encryptBytes(new Uint8Array([1, 2, 3, 254]), 'alice', fixed.alice.publicJwk);
  assert.deepEqual([...openBytes(key, sealed)], [1, 2, 3, 254]);
});

test('envelopes: what counts as encrypted', () => {
  const env = (o) => JSON.stringify(o);
  const cases = [
    ['19 characters', '{"v":2,"iv":"a","ct"', false],
    ['version 3', env({ v: 3, iv: 'AAAAAAAAAAAAAAAA', ct: 'AAAAAAAAAAAAAAAAAAAA' }), false],
    ['no iv', env({ v: 2, ct: 'AAAAAAAAAAAAAAAAAAAAAAAA' }), false],
    ['no ct', env({ v: 2, iv: 'AAAAAAAAAAAAAAAAAAAAAAAA' }), false],
    ['bad JSON', '{"v":2,"iv":"abc","ct":"abc"', false],
    ['an array', '[2,"AAAAAAAAAAAAAAAAAAAAAAA"]', false],
    ['plain text', 'hello there, this is long enough', false],
    ['not text', { v: 2, iv: 'x', ct: 'y' }, false],
    ['version 1', env({ v: 1, iv: 'AAAAAAAAAAAAAAAA', ct: 'AAAAAAAA' }), true],
    ['version 2', env({ v: 2, iv: 'AAAAAAAAAAAAAAAA', ct: 'AAAAAAAA' }), true],
  ];
  for (const [label, text, expected] of cases) assert.equal(E2E.isEncrypted(text), expected, label);
});

// The key store and the account deletion share this name: a drift would leave the keys behind.
test('database names escape the user name', () => {
  const cases = [['Demo', 'zomel_e2e_demo'], ['a.b', 'zomel_e2e_a-2e-b'], ['snake_case9', 'zomel_e2e_snake_case9'],
    ['', 'zomel_e2e'], [undefined, 'zomel_e2e'], [null, 'zomel_e2e'], ['Zoë 😀', 'zomel_e2e_zo-eb--20--1f600-'],
    ['a-b', 'zomel_e2e_a-2d-b'], ['De Mo', 'zomel_e2e_de-20-mo']];
  for (const [name, expected] of cases) assert.equal(keyDatabaseName(name), expected, String(name));
  assert.equal(new E2E('Demo').dbName, 'zomel_e2e_demo');
});

test('the verification code is the same from both sides and matches the fixture', async () => {
  const { a, b, code } = vectors.verification;
  const inst = new E2E('x');
  assert.equal(await inst.getVerificationCode(a, b), code);
  assert.equal(await inst.getVerificationCode(b, a), code);
  assert.match(code, /^(\d{5} ){11}\d{5}$/);
});

test('two users write to each other; bytes too; a partner\'s new key is used once the old one is dropped', async () => {
  const alice = await readyUser('alice');
  const bob = await readyUser('bob');
  const sent = await alice.inst.encrypt('hello Bob — ünïcödé 🎉', 'bob', bob.inst.publicKeyJwk);
  assert.equal(E2E.isEncrypted(sent), true);
  assert.equal(JSON.parse(sent).v, 2);
  assert.ok(!sent.includes('hello'));
  assert.equal(await bob.inst.decrypt(sent, 'alice', alice.inst.publicKeyJwk), 'hello Bob — ünïcödé 🎉');
  const back = await bob.inst.encrypt('hi Alice', 'alice', alice.inst.publicKeyJwk);
  assert.equal(await alice.inst.decrypt(back, 'bob', bob.inst.publicKeyJwk), 'hi Alice');
  // Version 1 envelopes are read the same way.
  const v1 = JSON.stringify({ ...JSON.parse(back), v: 1 });
  assert.equal(await alice.inst.decrypt(v1, 'bob', bob.inst.publicKeyJwk), 'hi Alice');

  const bytes = new Uint8Array([0, 1, 2, 250, 251, 252]);
  const sealed = await alice.inst.encryptBytes(bytes, 'bob', bob.inst.publicKeyJwk);
  assert.equal(sealed.length, 12 + bytes.length + 16);
  assert.deepEqual([...await bob.inst.decryptBytes(sealed, 'alice', alice.inst.publicKeyJwk)], [...bytes]);

  // Bob resets his keys: Alice's cache holds the old key until she drops it, then the new one works.
  assert.equal(await bob.inst.resetKeys(bob.server.socket(), WRAP), true);
  assert.equal(bob.inst.keysWereReset, true);
  const fresh = await alice.inst.encrypt('after the reset', 'bob', bob.inst.publicKeyJwk);
  assert.equal(await bob.inst.decrypt(fresh, 'alice', alice.inst.publicKeyJwk), 'after the reset',
    'a key with a new x is never served from the cache');
  alice.inst.clearSharedKey('bob');
  assert.equal(await bob.inst.decrypt(await alice.inst.encrypt('again', 'bob', bob.inst.publicKeyJwk), 'alice',
    alice.inst.publicKeyJwk), 'again');
});

test('decrypt answers null for every text it cannot open, and encrypting needs a ready instance', async () => {
  const alice = await readyUser('alice');
  const bob = await readyUser('bob');
  const carol = await readyUser('carol');
  const good = JSON.parse(await alice.inst.encrypt('secret words', 'bob', bob.inst.publicKeyJwk));
  const ct = Buffer.from(good.ct, 'base64');
  ct[0] ^= 1;
  const cases = [
    ['a flipped byte', JSON.stringify({ ...good, ct: ct.toString('base64') }), bob.inst, alice.inst.publicKeyJwk],
    ['version 3', JSON.stringify({ ...good, v: 3 }), bob.inst, alice.inst.publicKeyJwk],
    ['bad JSON', `${JSON.stringify(good)}}`.slice(1), bob.inst, alice.inst.publicKeyJwk],
    ['another partner\'s key', JSON.stringify(good), bob.inst, carol.inst.publicKeyJwk],
    ['not a key at all', JSON.stringify(good), bob.inst, { kty: 'EC', crv: 'P-256', x: 'AAAA', y: 'AAAA' }],
    ['no partner key', JSON.stringify(good), bob.inst, null],
    ['an object', good, bob.inst, alice.inst.publicKeyJwk],
    ['not ready', JSON.stringify(good), new E2E(freshUser('idle')), alice.inst.publicKeyJwk],
  ];
  for (const [label, text, inst, key] of cases) assert.equal(await inst.decrypt(text, 'alice', key), null, label);
  await assert.rejects(new E2E(freshUser('idle')).encrypt('x', 'bob', bob.inst.publicKeyJwk), /E2E not ready/);
});

test('the server only ever receives the public members and a wrapped backup', async () => {
  const { inst, server } = await readyUser('shy');
  await inst.publishKey(server.socket(), false);
  assert.deepEqual(Object.keys(server.published[0].jwk).sort(), ['crv', 'kty', 'x', 'y']);
  assert.equal(server.uploads.length, 1);
  const upload = server.uploads[0];
  assert.deepEqual(Object.keys(upload).sort(), ['encryptedKey', 'salt']);
  assert.equal(Buffer.from(upload.salt, 'base64').length, 32);
  const text = JSON.stringify(server.uploads) + JSON.stringify(server.published);
  const priv = await crypto.subtle.exportKey('jwk', inst.pair.privateKey);
  assert.ok(!text.includes(priv.d), 'the private key never travels unwrapped');
  assert.ok(!text.includes(WRAP), 'nor the wrap secret');
});

// Start-up against every answer of the server: [local pair, server backup, wrap secret] ->
// [ready, winning pair, uploads]. The server's backup belongs to another device of the same user.
test('start-up: local pair × server backup × wrap secret', async () => {
  const name = freshUser('table');
  newDevice();
  const serverDevice = new E2E(name);
  const home = new KeyServer();
  assert.equal(await serverDevice.init(home.socket(), WRAP), true);
  const serverBackup = home.backup;
  const serverX = serverDevice.publicKeyJwk.x;
  const undecryptable = await (async () => {
    newDevice();
    const other = new E2E(name);
    const s = new KeyServer();
    await other.init(s.socket(), OTHER_WRAP);
    return s.backup;
  })();

  const backups = {
    none: {},
    present: { backup: serverBackup },
    undecryptable: { backup: undecryptable },
    timeout: { script: { 'get-encrypted-key': 'silent' } },
    malformed: { script: { 'get-encrypted-key': () => ({ event: 'encrypted-key-result', data: { encryptedKey: 'abc' } }) } },
    'not an object': { script: { 'get-encrypted-key': () => ({ event: 'encrypted-key-result', data: 'nope' }) } },
  };
  const table = [];
  for (const local of [true, false]) {
    for (const backup of Object.keys(backups)) {
      for (const wrap of [true, false]) {
        let expected;
        if (!wrap) expected = local ? [true, 'local', 0] : [false, null, 0];
        else if (backup === 'none') expected = [true, local ? 'local' : 'fresh', 1];
        else if (backup === 'present') expected = [true, 'server', 0];
        else if (backup === 'undecryptable') expected = local ? [true, 'local', 0] : [false, null, 0];
        // A timeout or a malformed answer: no backup to take over, so the stored pair serves; nothing
        // is uploaded or made that could replace a backup the server may hold.
        else expected = local ? [true, 'local', 0] : [false, null, 0];
        table.push({ local, backup, wrap, expected });
      }
    }
  }
  // Each case on a device of its own (a key database of its own name), all at once: the timeouts
  // run side by side. The backup opens with the wrap secret, whatever the database is called.
  const results = await Promise.all(table.map(async (c) => {
    const device = freshUser('device');
    let localX = null;
    if (c.local) {
      const seeded = new E2E(device);
      await seeded.init(new KeyServer().socket(), WRAP);
      localX = seeded.publicKeyJwk.x;
    }
    const server = new KeyServer(backups[c.backup]);
    const inst = new E2E(device);
    const ready = await inst.init(server.socket(), c.wrap ? WRAP : null);
    const x = inst.publicKeyJwk?.x ?? null;
    const winner = !ready ? null : x === localX ? 'local' : x === serverX ? 'server' : 'fresh';
    return { c, got: [ready, winner, server.uploads.length], readyFlag: inst.ready };
  }));
  for (const { c, got, readyFlag } of results) {
    const label = `local ${c.local}, backup ${c.backup}, wrap ${c.wrap}`;
    assert.deepEqual(got, c.expected, label);
    assert.equal(readyFlag, c.expected[0], label);
  }
});

test('a second device takes over the backup and publishes the same key without a conflict', async () => {
  const name = freshUser('two');
  const server = new KeyServer();
  newDevice();
  const first = new E2E(name);
  await first.init(server.socket(), WRAP);
  assert.deepEqual(await first.publishKey(server.socket(), false), { ok: true, conflict: false, serverKey: null });
  newDevice();
  const second = new E2E(name);
  assert.equal(await second.init(server.socket(), WRAP), true);
  assert.equal(second.publicKeyJwk.x, first.publicKeyJwk.x);
  assert.deepEqual(await second.publishKey(server.socket(), false), { ok: true, conflict: false, serverKey: null });
  // The taken-over pair is stored: the next start without a wrap secret finds it.
  const third = new E2E(name);
  assert.equal(await third.init(null, null), true);
  assert.equal(third.publicKeyJwk.x, first.publicKeyJwk.x);
});

test('publishing: conflicts with and without force, and a server that never answers', async () => {
  const { inst } = await readyUser('pub');
  const other = { kty: 'EC', crv: 'P-256', x: 'other-x', y: 'other-y', d: 'never-sent' };
  const server = new KeyServer({ publicKey: other });
  assert.deepEqual(await inst.publishKey(server.socket(), false),
    { ok: false, conflict: true, serverKey: { kty: 'EC', crv: 'P-256', x: 'other-x', y: 'other-y' } });
  const s = server.socket();
  assert.deepEqual(await inst.publishKey(s, true), { ok: true, conflict: false, serverKey: null });
  assert.equal(server.publicKey.x, inst.publicKeyJwk.x);
  const silent = new KeyServer({ script: { 'publish-public-key': 'silent' } });
  assert.deepEqual(await inst.publishKey(silent.socket(), false), { ok: false, conflict: false, serverKey: null });
  assert.deepEqual(await new E2E('nobody').publishKey(server.socket(), false), { ok: false, conflict: false, serverKey: null });
});

test('a partner key request takes only the answer for that user and null after 5 s', async () => {
  const { inst } = await readyUser('ask');
  const jwk = { kty: 'EC', crv: 'P-256', x: 'px', y: 'py' };
  const server = new KeyServer({
    script: {
      'get-public-key': (p, s) => {
        s.fire('public-key-result', { userId: 99, jwk: { kty: 'EC', crv: 'P-256', x: 'wrong', y: 'wrong' } });
        return { event: 'public-key-result', data: { userId: String(p.userId), jwk: { ...jwk, ext: true } } };
      },
    },
  });
  assert.deepEqual(await inst.requestPartnerKey(server.socket(), 7), jwk);
  const none = new KeyServer({ partners: {} });
  assert.equal(await inst.requestPartnerKey(none.socket(), 7), null);
  const silent = new KeyServer({ script: { 'get-public-key': 'silent' } });
  const s = silent.socket();
  assert.equal(await inst.requestPartnerKey(s, 7), null);
  assert.equal(s.listenerCount('public-key-result'), 0, 'the wait leaves no listener behind');
});

test('a failed takeover keeps the pair and its conversation keys', async () => {
  const alice = await readyUser('keep');
  const bob = await readyUser('peer');
  const before = alice.inst.publicKeyJwk.x;
  const sealed = await bob.inst.encrypt('still readable', 'alice', alice.inst.publicKeyJwk);
  assert.equal(await alice.inst.decrypt(sealed, 'bob', bob.inst.publicKeyJwk), 'still readable');
  const otherDevice = await (async () => {
    const s = new KeyServer();
    await new E2E(freshUser('elsewhere')).init(s.socket(), OTHER_WRAP);
    return s.backup;
  })();
  const failures = {
    none: new KeyServer(),
    timeout: new KeyServer({ script: { 'get-encrypted-key': 'silent' } }),
    'wrong wrap secret': new KeyServer({ backup: otherDevice }),
    malformed: new KeyServer({ backup: { encryptedKey: 'AAAA', salt: 'AAAA' } }),
  };
  const results = await Promise.all(Object.entries(failures).map(async ([label, server]) =>
    [label, await alice.inst.syncFromServer(server.socket(), WRAP)]));
  for (const [label, ok] of results) assert.equal(ok, false, label);
  assert.equal(alice.inst.ready, true);
  assert.equal(alice.inst.publicKeyJwk.x, before);
  assert.equal(await alice.inst.decrypt(sealed, 'bob', bob.inst.publicKeyJwk), 'still readable');
  const restarted = new E2E(alice.name);
  assert.equal(await restarted.init(null, null), true);
  assert.equal(restarted.publicKeyJwk.x, before, 'the stored pair is untouched');
});

test('the kept wrap secret: per user, 30 days at most, in memory only, forgotten on demand', (t) => {
  const start = Date.now();
  t.mock.method(Date, 'now', () => start);
  E2E.rememberWrap(WRAP, 'Demo');
  assert.equal(E2E.recallWrap('demo'), WRAP);
  assert.equal(E2E.recallWrap('river'), null, 'another user gets nothing');
  assert.equal(E2E.recallWrap('demo'), null, 'and the record is gone');
  E2E.rememberWrap(WRAP, 'demo');
  Date.now.mock.mockImplementation(() => start + 30 * 24 * 3600 * 1000);
  assert.equal(E2E.recallWrap('demo'), null, '30 days is too old');
  E2E.rememberWrap(WRAP, 'demo');
  E2E.forgetWrap();
  assert.equal(E2E.recallWrap('demo'), null);
  E2E.rememberWrap('', 'demo');
  assert.equal(E2E.recallWrap('demo'), null, 'nothing to keep');
});
