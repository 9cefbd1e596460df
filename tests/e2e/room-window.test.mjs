// Room pop-outs in Chromium against the local test chat server: joining, the history, messages
// posted by other users arriving as text, a frozen list holding still through a burst, and the close
// rule that tells the server once before the window goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, demoSession } from './support/harness.mjs';

async function roomPopout(h, code) {
  const page = await h.open({ label: `room-${code}`, path: `index.html?popout=room&code=${code}`, session: demoSession(h.chat),
    local: { quelvane_server_active: h.chat.url } });
  await page.waitForFunction((c) => {
    const el = document.getElementById(`room-float-modal-${c}`);
    return !!el && el.style.display === 'flex';
  }, code);
  return page;
}

const say = (h, content, code = 'lobby', username = 'river') =>
  fetch(`${h.chat.url}/__test/say`, { method: 'POST', body: JSON.stringify({ username, code, content }) }).then((r) => r.json());
const shown = (page, id, code = 'lobby') =>
  page.waitForFunction(([c, i]) => !!document.querySelector(`#room-float-messages-${c} [data-id="${i}"]`), [code, id]);
const socketEvents = (h, event) => h.chat.log.filter((e) => e.kind === 'socket' && e.event === event);

test('Lobby opens in its pop-out; messages posted by another user arrive, hostile text stays text', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  h.chat.commands.fillRoom('lobby', 3);
  const page = await roomPopout(h, 'lobby');
  assert.equal(socketEvents(h, 'join-channel').length, 0, 'a member needs no join');
  await page.waitForFunction(() => document.querySelectorAll('#room-float-messages-lobby .message').length === 3);
  assert.equal(await page.evaluate(() => document.getElementById('room-float-name-lobby').textContent), 'Lobby');
  await h.hub.waitFor(() => h.hub.callsOf('plugin:window|set_title', 'room-lobby').find((c) => c.args.value === 'Lobby'));

  const hostile = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>[b]bold[/b]';
  const { message } = await say(h, hostile);
  await shown(page, message.id);
  const row = await page.evaluate((id) => {
    const el = document.querySelector(`#room-float-messages-lobby [data-id="${id}"]`);
    return { body: el.querySelector('.message-body').textContent, author: el.querySelector('.message-author').textContent,
      markup: el.querySelectorAll('.message-body img, .message-body script').length,
      bold: el.querySelector('.message-body strong')?.textContent ?? null, pwned: window.__pwned ?? null };
  }, message.id);
  // The chat markup is drawn; the rest stays as the text it was.
  assert.deepEqual(row, { body: hostile.replace('[b]bold[/b]', 'bold'), author: 'river', markup: 0, bold: 'bold', pwned: null });
  const [read] = await h.waitForLog((e) => e.event === 'mark-read' && e.payload?.messageId === message.id);
  assert.deepEqual(read.payload, { code: 'lobby', messageId: message.id });

  // Missing fields and a 100,000-character message do not hold up what comes after them.
  for (const payload of [null, {}, { channelCode: 'lobby' }, { channelCode: 'lobby', message: { id: 'x' } },
    { channelCode: 'lobby', message: { id: 10 ** 12, content: 5, created_at: 'soon', reactions: {} } }]) {
    h.chat.commands.push('demo', 'new-message', payload);
  }
  const big = await say(h, 'y'.repeat(100000));
  const after = await say(h, 'still here');
  await shown(page, after.message.id);
  assert.equal(await page.evaluate((id) => document.querySelector(`#room-float-messages-lobby [data-id="${id}"] .message-body`)
    .textContent.length, big.message.id), 100000);
  assert.deepEqual(h.errors, []);
});

test('a room the user is no member of joins first; two close requests send one "leave-room-modal"', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await roomPopout(h, 'music');
  const [join] = await h.waitForLog((e) => e.event === 'join-channel');
  assert.deepEqual(join.payload, { code: 'music' });
  // The last request of the join, so that the order below is read when all have arrived.
  await h.waitForLog((e) => e.event === 'request-voice-users' && e.sid === join.sid && e.at >= join.at);
  const order = h.chat.log.filter((e) => e.kind === 'socket' && e.sid === join.sid && e.at >= join.at &&
    ['join-channel', 'request-online-users', 'get-messages', 'get-active-announcements', 'request-voice-users'].includes(e.event))
    .map((e) => e.event);
  assert.deepEqual(order.slice(0, 6), ['join-channel', 'request-online-users', 'get-messages', 'get-active-announcements',
    'request-online-users', 'request-voice-users']);
  assert.deepEqual(h.chat.commands.openRoomsOf('demo'), ['music']);
  await page.waitForFunction(() => document.querySelector('#room-float-messages-music .room-float-empty')?.textContent ===
    '#No messages yetBe the first to say something!');

  h.chat.commands.delay('leave-room-modal', 300);
  h.hub.emit('framework://close-requested', null, { to: 'room-music' });
  h.hub.emit('framework://close-requested', null, { to: 'room-music' });
  await h.hub.waitForCall('plugin:window|destroy', { label: 'room-music' });
  const leaves = socketEvents(h, 'leave-room-modal');
  assert.deepEqual(leaves.map((e) => [e.payload, e.ack]), [[{ code: 'music' }, true]]);
  const destroy = h.hub.callsOf('plugin:window|destroy', 'room-music')[0];
  assert.ok(destroy.at >= leaves[0].at + 250, 'the window waited for the answer');
  assert.deepEqual(h.chat.commands.openRoomsOf('demo'), [], 'the server had answered: the room is left');
  assert.deepEqual(h.errors, []);
});

test('with the list frozen, a burst trims only what is above the view and holds the text still; 1,000 at most', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  // Without voice: a voice join settling during the burst would move the list with the voice area.
  h.chat.state.channels.find((c) => c.code === 'lobby').voice_enabled = 0;
  h.chat.commands.fillRoom('lobby', 80);
  const page = await roomPopout(h, 'lobby');
  await page.waitForFunction(() => document.querySelectorAll('#room-float-messages-lobby .message').length === 80);
  // Scrolled up a little, then frozen: the first message on screen is the anchor to watch.
  const anchor = await page.evaluate(() => {
    const list = document.getElementById('room-float-messages-lobby');
    list.scrollTop = Math.round((list.scrollHeight - list.clientHeight) / 2);
    document.getElementById('room-float-freeze-btn-lobby').click();
    const top = list.getBoundingClientRect().top;
    const el = [...list.children].find((c) => c.getBoundingClientRect().bottom > top + 1);
    return { id: el.dataset.id, top: el.getBoundingClientRect().top };
  });
  const where = () => page.evaluate((id) => {
    const list = document.getElementById('room-float-messages-lobby');
    const el = list.querySelector(`[data-id="${id}"]`);
    return { top: el ? el.getBoundingClientRect().top : null, count: list.children.length,
      pressed: document.getElementById('room-float-freeze-btn-lobby').getAttribute('aria-pressed') };
  }, anchor.id);

  let last;
  for (let i = 0; i < 300; i++) last = h.chat.commands.say('river', 'lobby', `burst ${i}`);
  await shown(page, last.id);
  const first = await where();
  assert.equal(first.pressed, 'true');
  assert.ok(Math.abs(first.top - anchor.top) < 1, `the watched message moved from ${anchor.top} to ${first.top}`);
  assert.ok(first.count > 120 && first.count < 1000, `${first.count} kept while frozen`);

  for (let i = 0; i < 1000; i++) last = h.chat.commands.say('river', 'lobby', `more ${i}`);
  await shown(page, last.id);
  assert.equal((await where()).count, 1000, 'at most 1,000 while frozen');
  assert.deepEqual(h.errors, []);
});
