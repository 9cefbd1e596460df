// The test chat server's message actions as a peer, over real Socket.IO clients of two users:
// quotes, edits by the author, deletions by the author or staff, refusals, whispers, typing,
// reactions, announcements, preferences, fonts and banner uploads.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { connectAs, roundTrip } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());

// A signed-in client of that user with Lobby open; `got` is everything it heard.
async function client(username) {
  const c = await connectAs(srv, username);
  c.got = c.heard;
  const online = new Promise((resolve) => c.once('room-modal-online-users', resolve));
  c.emit('request-online-users', { code: 'lobby' });
  await online;
  return c;
}

const ask = (c, event, payload) => c.timeout(2000).emitWithAck(event, payload);
const seen = (c, event) => c.got.filter(([e]) => e === event).map(([, p]) => p);

test('sending, quoting, editing and deleting; refusals change nothing and say why', async (t) => {
  const demo = await client('demo');
  const river = await client('river');
  t.after(() => { demo.close(); river.close(); });
  const first = (await ask(demo, 'send-message', { code: 'lobby', content: '[b]hello[/b]' })).message;
  const reply = (await ask(river, 'send-message', { code: 'lobby', content: 'hi', replyTo: first.id })).message;
  assert.deepEqual(reply.replyContext, { id: first.id, user_id: 1, username: 'demo', content: '[b]hello[/b]' });
  await roundTrip(demo);
  assert.deepEqual(seen(demo, 'new-message').map((p) => p.message.id), [first.id, reply.id], 'the sender gets its own too');

  const refusals = [
    [river, 'edit-message', { code: 'lobby', messageId: first.id, content: 'hacked' }, 'You can only edit your own messages.'],
    [demo, 'edit-message', { code: 'lobby', messageId: first.id, content: '   ' }, 'Message is empty or too long.'],
    [demo, 'edit-message', { code: 'lobby', messageId: first.id, content: 'x'.repeat(100001) }, 'Message is empty or too long.'],
    [demo, 'edit-message', { code: 'lobby', messageId: 999999, content: 'x' }, 'Message not found.'],
    [demo, 'delete-message', { code: 'lobby', messageId: reply.id }, 'You cannot delete this message.'],
    [demo, 'send-message', { code: 'lobby', content: '' }, 'Message is empty or too long.'],
    [demo, 'send-message', { code: 'music', content: 'x' }, 'Join the room first.'],
  ];
  for (const [c, event, payload, error] of refusals) {
    assert.deepEqual(await ask(c, event, payload), { success: false, error }, `${event} ${JSON.stringify(payload).slice(0, 60)}`);
    assert.equal(seen(c, 'error-msg').at(-1), error);
  }
  assert.equal(srv.commands.messagesOf('lobby').find((m) => m.id === first.id).content, '[b]hello[/b]');
  await roundTrip(river);
  assert.deepEqual(seen(river, 'message-edited'), []);

  assert.deepEqual(await ask(demo, 'edit-message', { code: 'lobby', messageId: first.id, content: 'hello again' }), { success: true });
  await roundTrip(river);
  assert.deepEqual(seen(river, 'message-edited'), [{ channelCode: 'lobby', messageId: first.id, content: 'hello again' }]);
  assert.ok(srv.commands.messagesOf('lobby').find((m) => m.id === first.id).edited_at);

  const admin = await client('admin');
  t.after(() => admin.close());
  assert.deepEqual(await ask(admin, 'delete-message', { code: 'lobby', messageId: reply.id }), { success: true });
  assert.deepEqual(await ask(demo, 'delete-message', { code: 'lobby', messageId: first.id }), { success: true });
  await roundTrip(river);
  assert.deepEqual(seen(river, 'message-deleted').map((p) => p.messageId), [reply.id, first.id]);
});

test('whispers reach both people only; typing and reactions reach the room', async (t) => {
  const [demo, river, admin] = await Promise.all(['demo', 'river', 'admin'].map(client));
  t.after(() => { demo.close(); river.close(); admin.close(); });
  const { message: w } = await ask(demo, 'whisper-message', { code: 'lobby', targetUserId: 2, content: 'psst' });
  assert.deepEqual([w.is_whisper, w.whisper_to, w.whisper_to_username], [true, 2, 'river']);
  assert.deepEqual(await ask(river, 'delete-whisper', { code: 'lobby', messageId: w.id, targetUserId: 1 }),
    { success: false, error: 'You can only delete your own whispers.' });
  assert.deepEqual(await ask(demo, 'delete-whisper', { code: 'lobby', messageId: w.id, targetUserId: 2 }), { success: true });
  demo.emit('typing', { code: 'lobby' });
  const m = (await ask(river, 'send-message', { code: 'lobby', content: 'react to me' })).message;
  await ask(demo, 'toggle-reaction', { code: 'lobby', messageId: m.id, emoji: '🔥' });
  await ask(admin, 'toggle-reaction', { code: 'lobby', messageId: m.id, emoji: '🔥' });
  await ask(demo, 'toggle-reaction', { code: 'lobby', messageId: m.id, emoji: '🔥' });
  await Promise.all([demo, river, admin].map(roundTrip));
  for (const c of [demo, river]) {
    assert.deepEqual(seen(c, 'whisper-message').map((p) => p.message.id), [w.id]);
    assert.deepEqual(seen(c, 'whisper-deleted'), [{ channelCode: 'lobby', messageId: w.id }]);
  }
  assert.deepEqual([seen(admin, 'whisper-message'), seen(admin, 'whisper-deleted')], [[], []], 'nobody else hears a whisper');
  assert.deepEqual(seen(river, 'user-typing'), [{ channelCode: 'lobby', username: 'demo' }]);
  assert.deepEqual(seen(demo, 'user-typing'), [], 'not to the one typing');
  assert.deepEqual(seen(river, 'reactions-updated').map((p) => p.reactions.map((r) => r.username)), [['demo'], ['demo', 'admin'], ['admin']]);
});

test('announcements for announcers only; preferences kept per user', async (t) => {
  const [demo, admin] = await Promise.all(['demo', 'admin'].map(client));
  t.after(() => { demo.close(); admin.close(); });
  assert.deepEqual(await ask(demo, 'post-announcement', { message: 'hi' }),
    { success: false, error: 'You do not have permission to post announcements.' });
  const ok = await ask(admin, 'post-announcement', { message: 'Maintenance at noon', bannerUrl: '/uploads/b.png' });
  assert.equal(ok.success, true);
  await roundTrip(demo);
  assert.deepEqual(seen(demo, 'global-announcement').map((a) => [a.content, a.bannerUrl]), [['Maintenance at noon', '/uploads/b.png']]);
  assert.equal((await ask(admin, 'post-announcement', { message: 'x', bannerUrl: 'javascript:alert(1)' })).success, false);

  const value = JSON.stringify({ bold: true });
  assert.deepEqual(await ask(demo, 'set-preference', { key: 'default_room_settings', value }), { success: true });
  assert.equal((await ask(demo, 'set-preference', { key: 'x', value: 5 })).success, false);
  const prefs = new Promise((resolve) => demo.once('preferences', resolve));
  demo.emit('get-preferences');
  assert.deepEqual(await prefs, { default_room_settings: value });
  assert.deepEqual(srv.commands.preferencesOf('admin'), {});
});

test('fonts and banner uploads over HTTP', async () => {
  const fonts = await (await fetch(`${srv.url}/api/fonts`)).json();
  assert.deepEqual(fonts.fonts.map((f) => f.key), ['vibes', 'priestacy', 'rustic', 'segoe']);
  for (const f of fonts.fonts) assert.equal((await fetch(srv.url + f.src_url)).status, 200, f.src_url);
  assert.equal((await fetch(`${srv.url}/fonts/..%2Fpackage.json`)).status, 404);

  const upload = (token, file = new File([solidPng(2, 2, [1, 2, 3])], 'b.png', { type: 'image/png' }), field = 'image') => {
    const form = new FormData();
    form.append(field, file);
    return fetch(`${srv.url}/api/upload`, { method: 'POST', body: form, headers: token ? { Authorization: `Bearer ${token}` } : {} });
  };
  const token = srv.state.issueToken('admin');
  assert.equal((await upload(null)).status, 401);
  const res = await upload(token);
  const { url } = await res.json();
  assert.match(url, /^\/uploads\/[\w-]+\.png$/);
  assert.equal((await fetch(srv.url + url)).headers.get('content-type'), 'image/png');
  assert.deepEqual(await (await upload(token, new File(['x'], 'a.txt', { type: 'text/plain' }))).json(), { error: 'Images only' });
  assert.equal((await upload(token, undefined, 'file')).status, 400);
  srv.state.script.uploadImage = { body: { error: 'Quota exceeded' } };
  assert.deepEqual(await (await upload(token)).json(), { error: 'Quota exceeded' });
  srv.state.script.uploadImage = undefined;
});
