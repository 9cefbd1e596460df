// The test chat server's conversations, keys and personal lists as a peer, over real Socket.IO
// clients: the seed, history pages with read receipts, sending to both sides, read marks, edits and
// deletions with their rights, the buzz, deleting and starting conversations, keys and My Connections.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs, nextEvent, roundTrip } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const CODE = 'dm-demo-river';

const client = (username) => connectAs(srv, username);

const next = nextEvent;
const ask = async (c, event, payload, answer) => {
  const got = next(c, answer);
  c.emit(event, payload);
  return got;
};

test('each user lists the seeded conversation from their side, with favourites and the two messages', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });
  const demoList = await ask(demo, 'get-channels', undefined, 'channels-list');
  const riverList = await ask(river, 'get-channels', undefined, 'channels-list');
  const dm = (list) => list.find((c) => c.code === CODE);
  assert.equal(dm(demoList).dm_target.username, 'river');
  assert.equal(dm(riverList).dm_target.username, 'demo');
  assert.equal(dm(demoList).is_dm, true);
  assert.equal(dm(demoList).unreadCount, 0);
  assert.deepEqual(demoList.filter((c) => c.isFavorite).map((c) => c.code), ['lobby']);
  assert.deepEqual(riverList.filter((c) => c.isFavorite), []);
  const history = await ask(demo, 'get-messages', { code: CODE }, 'message-history');
  assert.deepEqual(history.messages.map((m) => m.content), ['Hey demo, are you around?', 'Yes! Back in a bit.']);
  assert.deepEqual(history.dmReadReceipts, { otherReadUpTo: history.messages[1].id });
  const admin = await client('admin');
  t.after(() => admin.close());
  assert.ok(!(await ask(admin, 'get-channels', undefined, 'channels-list')).some((c) => c.is_dm), 'nobody else sees it');
  admin.emit('get-messages', { code: CODE });
  await roundTrip(admin);
  assert.ok(!admin.heard.some(([e]) => e === 'message-history'), 'nor its messages');
});

test('sending reaches every socket of both; read marks, pages, edits, deletions and reactions', async (t) => {
  const demo = await client('demo');
  const demo2 = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); demo2.close(); river.close(); });
  const envelope = JSON.stringify({ v: 2, iv: 'AAAAAAAAAAAAAAAA', ct: 'c2VjcmV0IHN0dWZm' });
  const arrivals = [demo, demo2, river].map((c) => next(c, 'new-message', (p) => p.channelCode === CODE));
  assert.equal((await demo.timeout(2000).emitWithAck('send-message', { code: CODE, content: envelope, encrypted: true })).success, true);
  const got = await Promise.all(arrivals);
  for (const p of got) assert.equal(p.message.content, envelope, 'stored and sent untouched');
  const id = got[0].message.id;
  assert.equal(srv.commands.conversation(CODE).unread.get(2), 1);

  const seen = next(demo, 'dm-message-read');
  assert.deepEqual(await river.timeout(2000).emitWithAck('mark-read', { code: CODE, messageId: id }), { success: true });
  assert.deepEqual(await seen, { channelCode: CODE, messageId: id });
  assert.equal(srv.commands.conversation(CODE).unread.get(2), 0);

  for (let i = 0; i < 60; i++) srv.commands.dmSay('river', CODE, `page ${i}`, { quiet: true });
  const full = await ask(demo, 'get-messages', { code: CODE }, 'message-history');
  assert.equal(full.messages.length, 63);
  const page = await ask(demo, 'get-messages', { code: CODE, before: full.messages[10].id, limit: 50 }, 'message-history');
  assert.deepEqual(page.messages.map((m) => m.id), full.messages.slice(0, 10).map((m) => m.id));

  for (const [who, payload, ok] of [
    [river, { code: CODE, messageId: id, content: 'not yours' }, false],
    [demo, { code: CODE, messageId: id, content: '' }, false],
    [demo, { code: CODE, messageId: 'x', content: 'nope' }, false],
    [demo, { code: CODE, messageId: id, content: 'edited text' }, true],
  ]) {
    assert.equal((await who.timeout(2000).emitWithAck('edit-message', payload)).success, ok, JSON.stringify(payload));
  }
  assert.equal((await next(river, 'message-edited', () => true).catch(() => null)) === null, false);
  const reacted = next(river, 'reactions-updated');
  demo.emit('toggle-reaction', { code: CODE, messageId: id, emoji: '👍' });
  assert.deepEqual((await reacted).reactions.map((r) => [r.emoji, r.username]), [['👍', 'demo']]);
  assert.equal((await river.timeout(2000).emitWithAck('delete-message', { code: CODE, messageId: id })).success, false);
  const gone = next(river, 'message-deleted');
  assert.equal((await demo.timeout(2000).emitWithAck('delete-message', { code: CODE, messageId: id })).success, true);
  assert.deepEqual(await gone, { channelCode: CODE, messageId: id });
});

test('the buzz: delivered and acknowledged, scripted refusal, withheld answer', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); srv.state.script.buzz = null; srv.commands.answerNormally(); });
  const buzzed = next(river, 'dm-buzz');
  assert.deepEqual(await demo.timeout(2000).emitWithAck('dm-buzz', { code: CODE }), { ok: true });
  assert.deepEqual(await buzzed, { channelCode: CODE, fromUserId: 1, fromUsername: 'demo' });
  srv.state.script.buzz = { ok: false, error: 'Slow down' };
  assert.deepEqual(await demo.timeout(2000).emitWithAck('dm-buzz', { code: CODE }), { ok: false, error: 'Slow down' });
  srv.commands.silence('dm-buzz');
  await assert.rejects(demo.timeout(300).emitWithAck('dm-buzz', { code: CODE }));
});

test('starting, deleting and coming back: a partner new to the conversation gets it silently first', async (t) => {
  const admin = await client('admin');
  const river = await client('river');
  t.after(() => { admin.close(); river.close(); });
  const opened = await ask(admin, 'start-dm', { targetUserId: 2 }, 'dm-opened');
  assert.equal(opened.dm_target.username, 'river');
  assert.equal(opened.silent, undefined);
  const silent = next(river, 'dm-opened');
  const arrival = next(river, 'new-message');
  admin.emit('send-message', { code: opened.code, content: 'hello river' });
  assert.equal((await silent).silent, true);
  assert.equal((await arrival).message.content, 'hello river');
  const order = river.heard.map(([e]) => e).filter((e) => e === 'dm-opened' || e === 'new-message');
  assert.deepEqual(order.slice(-2), ['dm-opened', 'new-message']);
  const deleted = next(admin, 'channel-deleted');
  admin.emit('delete-dm', { code: opened.code });
  assert.deepEqual(await deleted, { code: opened.code });
  assert.ok(!(await ask(admin, 'get-channels', undefined, 'channels-list')).some((c) => c.code === opened.code));
  assert.ok((await ask(river, 'get-channels', undefined, 'channels-list')).some((c) => c.code === opened.code));
  river.emit('start-dm', { targetUserId: 2 });
  assert.equal(await next(river, 'error-msg'), 'Could not start a conversation with this user.');
});

test('unread conversations arrive as "offline-dms" on connect', async (t) => {
  srv.commands.dmSay('river', CODE, 'while you were away', { quiet: true });
  const demo = await client('demo');
  t.after(() => demo.close());
  await roundTrip(demo);
  const offline = demo.heard.find(([e]) => e === 'offline-dms');
  assert.ok(offline, 'sent on connect');
  assert.deepEqual(offline[1].threads.map((c) => [c.code, c.dm_target.username]), [[CODE, 'river']]);
  await demo.timeout(2000).emitWithAck('mark-read', { code: CODE, messageId: srv.commands.conversation(CODE).latestMessageId });
});

test('keys: the conflict rule, a changed key pushed to partners, the backup, only public members kept', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });
  const key = (x) => ({ kty: 'EC', crv: 'P-256', x, y: `${x}-y`, d: 'private part', ext: true });
  assert.deepEqual(await ask(demo, 'get-encrypted-key', undefined, 'encrypted-key-result'), { encryptedKey: null, salt: null });
  await ask(demo, 'store-encrypted-key', { encryptedKey: 'AAAA', salt: 'BBBB' }, 'encrypted-key-stored');
  assert.deepEqual(await ask(demo, 'get-encrypted-key', undefined, 'encrypted-key-result'), { encryptedKey: 'AAAA', salt: 'BBBB' });
  const pushed = next(river, 'public-key-result');
  await ask(demo, 'publish-public-key', { jwk: key('one'), force: false }, 'public-key-published');
  assert.deepEqual(await pushed, { userId: 1, jwk: { kty: 'EC', crv: 'P-256', x: 'one', y: 'one-y' } });
  const conflict = await ask(demo, 'publish-public-key', { jwk: key('two'), force: false }, 'public-key-conflict');
  assert.equal(conflict.existing.x, 'one');
  await ask(demo, 'publish-public-key', { jwk: key('two'), force: true }, 'public-key-published');
  const asked = await ask(river, 'get-public-key', { userId: 1 }, 'public-key-result');
  assert.deepEqual(asked, { userId: 1, jwk: { kty: 'EC', crv: 'P-256', x: 'two', y: 'two-y' } });
  assert.ok(!JSON.stringify(srv.commands.keysOf('demo')).includes('private part'));
});

test('My Connections lists: blocked with unblocking, ignored, and only the own reports', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });
  const blocked = await ask(demo, 'get-blocked-users', undefined, 'blocked-users-list');
  assert.deepEqual(blocked.blocked.map((u) => u.username), ['banned']);
  assert.deepEqual(await ask(demo, 'get-ignored-users', undefined, 'ignored-users-list'), { ignored: [] });
  const reports = await ask(demo, 'get-my-reports', undefined, 'my-reports-list');
  assert.deepEqual(reports.reports.map((r) => [r.status, r.action_taken]), [['open', null], ['resolved', 'dismiss']]);
  assert.ok(!('reporter_id' in reports.reports[0]));
  assert.deepEqual(await ask(river, 'get-my-reports', undefined, 'my-reports-list'), { reports: [] });
  const unblocked = next(demo, 'user-unblocked');
  demo.emit('unblock-user', { targetUserId: 5 });
  assert.deepEqual(await unblocked, { targetUserId: 5 });
  assert.deepEqual(await ask(demo, 'get-blocked-users', undefined, 'blocked-users-list'), { blocked: [] });
  srv.state.blocks.get(1).add(5);
});
