// The connection module driven in Chromium with the real Socket.IO client against the local test
// chat server: reconnect and resync after a drop, refused handshakes, acknowledgements that never
// come or come late.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, demoSession } from './support/harness.mjs';
import { until } from './support/wait.mjs';

// A blank page with the client's own modules loaded unbundled; features the connection calls are
// stand-ins that record their calls in window.t.calls.
async function modulePage(h, rooms = []) {
  const page = await h.open({ path: '__blank.html', session: demoSession(h.chat) });
  await page.evaluate(async ({ base, rooms: r }) => {
    const [picker, socket, seams] = await Promise.all([
      import('/__src/net/server-picker.js'), import('/__src/net/socket.js'), import('/__src/core/seams.js')]);
    picker.ServerPicker.base = base;
    const calls = [];
    seams.provide({
      visibleRoomWindows: () => r,
      endSession: (notes) => { calls.push({ endSession: notes }); },
      loadChannelsHttp: () => { calls.push('loadChannelsHttp'); },
    });
    window.t = { socket, calls };
  }, { base: h.chat.url, rooms });
  return page;
}

const socketEvents = (h, sid, event) => h.chat.log.filter((e) => e.kind === 'socket' && e.sid === sid && e.event === event);

test('a dropped connection reconnects by itself, runs its start sequence again and resynchronises', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await modulePage(h, [{ code: 'lobby', newestMessageId: 42 }]);
  await page.evaluate(() => window.t.socket.connect());
  const [first] = await h.waitForLog((e) => e.event === 'connection');
  await h.waitForLog((e) => e.sid === first.sid && e.event === 'get-messages');

  h.chat.commands.drop();
  const [second] = await h.waitForLog((e) => e.event === 'connection' && e.sid !== first.sid, { what: 'the reconnection' });
  await h.waitForLog((e) => e.sid === second.sid && e.event === 'get-messages', { what: 'the resync' });
  assert.deepEqual(second.auth, first.auth, 'the same handshake again');
  assert.deepEqual(socketEvents(h, second.sid, 'get-messages').map((e) => e.payload), [{ code: 'lobby', after: 42 }]);
  assert.deepEqual(socketEvents(h, second.sid, 'request-online-users').map((e) => e.payload), [{ code: 'lobby' }]);
  assert.equal(socketEvents(h, second.sid, 'get-friends').length, 1, 'the start sequence ran again');
  assert.equal(await page.evaluate(() => window.t.socket.isConnected()), true);
  assert.deepEqual(h.errors, []);
});

test('a refused handshake ends the session, marks maintenance or a ban, or falls back to HTTP', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await modulePage(h);
  const cases = [
    ['ACCESS_RESTRICTED', [{ endSession: { maintenance: true } }]],
    ['Invalid token', [{ endSession: undefined }]],
    ['Authentication required', [{ endSession: undefined }]],
    ['You are banned from this server', [{ endSession: { ban: { network: true } } }]],
    ['Too many connections', ['loadChannelsHttp']],
  ];
  for (const [text, expected] of cases) {
    h.chat.commands.refuse(text);
    await page.evaluate(() => { window.t.calls.length = 0; return window.t.socket.connect(); });
    await page.waitForFunction((n) => window.t.calls.length >= n, expected.length);
    assert.deepEqual(await page.evaluate(() => window.t.calls), expected, text);
    assert.ok(h.chat.log.some((e) => e.event === 'refused' && e.error === text));
    await page.evaluate(() => window.t.socket.closeConnection());
  }
  h.chat.commands.refuse(null);
  assert.ok(!h.chat.log.some((e) => e.event === 'connection'));
  assert.deepEqual(h.errors, []);
});

test('acknowledged requests: answered, unanswered, answered late, and offline', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  let lateAnswered = false;
  h.chat.ctx.onEvent('late-event', async () => { lateAnswered = true; return { success: true, late: true }; });
  h.chat.commands.silence('quiet-event');
  // Far later than the request's own 300 ms, so the two never meet even on a busy machine.
  h.chat.commands.delay('late-event', 2000);
  const page = await modulePage(h);
  await page.evaluate(() => window.t.socket.connect());
  await page.waitForFunction(() => window.t.socket.isConnected());

  const answered = await page.evaluate(() => window.t.socket.request('get-notifications', { limit: 50, includeRead: true }));
  assert.equal(answered.success, true);
  assert.equal(answered.notifications[0].title, 'Welcome');
  const plain = await page.evaluate(() => window.t.socket.request('no-handler-here', { x: 1 }));
  assert.deepEqual(plain, { success: true });

  const quiet = await page.evaluate(() => window.t.socket.request('quiet-event', {}, 300));
  assert.deepEqual(quiet, { success: false, error: 'No response from server' });

  await page.evaluate(() => {
    window.t.late = 'pending';
    window.t.socket.request('late-event', {}, 300).then((r) => { window.t.late = r; });
  });
  await page.waitForFunction(() => window.t.late !== 'pending');
  await until(() => lateAnswered, { timeoutMs: 10000, interval: 20, what: 'the late answer' });
  // The late answer reached the page after its request had settled; a later round trip proves it arrived.
  await page.evaluate(() => window.t.socket.request('ping-check'));
  assert.deepEqual(await page.evaluate(() => window.t.late), { success: false, error: 'No response from server' });

  await page.evaluate(() => window.t.socket.closeConnection());
  assert.deepEqual(await page.evaluate(() => window.t.socket.request('get-notifications', {})),
    { success: false, error: 'Not connected to the server.' });
  assert.deepEqual(h.errors, []);
});
