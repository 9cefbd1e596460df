// The test chat server's gifts to a speaker as a peer: every refusal the dialog knows, the Mic Gifts
// manager's catalogue, the payment, and what the room and the sender are told.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { enterRoom, peerAs } from './support/chat-client.mjs';

const srv = await startServer({ port: 0 });
after(() => srv.close());
const open = new Set();
after(() => { for (const c of open) c.close(); });

const ask = (c, event, payload) => c.socket.timeout(3000).emitWithAck(event, payload);
const wallet = async (username) => (await fetch(`${srv.url}/__test/wallet?username=${username}`)).json();
const manager = (path, method, fields) => {
  const form = new FormData();
  for (const [k, v] of Object.entries(fields)) form.append(k, v);
  return fetch(`${srv.url}${path}`, { method, headers: { Authorization: `Bearer ${srv.state.issueToken('admin')}` }, body: form });
};

// A user with Lobby open, in its voice when asked.
async function inLobby(username, { voice = false } = {}) {
  const c = await peerAs(srv, username, open);
  await enterRoom(c, { voice });
  return c;
}

test('mic gifts: each refusal, the manager\'s catalogue, payment, the effect and the gift line in the room', async () => {
  const demo = await inLobby('demo', { voice: true });
  const river = await inLobby('river', { voice: true });
  const away = await peerAs(srv, 'admin', open);
  const rose = { code: 'lobby', giftId: 'rose', targetUserId: 1, source: 'mic' };

  assert.deepEqual(await ask(away, 'mic-gift-send', rose), { ok: false, reason: 'not_viewing' }, 'Lobby is not open there');
  assert.deepEqual(await ask(river, 'mic-gift-send', rose), { ok: false, reason: 'no_mic_owner' });
  assert.deepEqual(await ask(demo, 'mic-claim-ownership', { code: 'lobby' }), { ok: true });
  const refusals = [
    [{ targetUserId: 3 }, { ok: false, reason: 'target_changed' }],
    [{ source: 'camera' }, { ok: false, reason: 'not_on_camera' }],
    [{ giftId: 'balloon' }, { ok: false, reason: 'error', message: 'That gift is not available.' }],
    [{}, { ok: false, reason: 'insufficient', need: 10, have: 3 }],
  ];
  for (const [change, answer] of refusals) {
    assert.deepEqual(await ask(river, 'mic-gift-send', { ...rose, ...change }), answer, JSON.stringify(change));
  }
  assert.deepEqual(await wallet('river'), { balance: 0, coins: 3 }, 'nothing taken');

  // A gift the manager adds and gives a larger, confetti-free effect is sendable at once.
  const added = await (await manager('/api/admin/gifts', 'POST', { name: 'Rocket', cost: '12', emoji: '🚀' })).json();
  assert.equal((await manager(`/api/admin/gifts/${added.id}`, 'PUT', { fx_size: '150', fx_confetti: 'false' })).status, 200);
  srv.commands.setWallet('river', { balance: 250, coins: 20 });
  const rocket = { ...rose, giftId: added.id };
  assert.deepEqual(await ask(river, 'mic-gift-send', rocket), { ok: true, name: 'Rocket', cost: 12 });
  assert.deepEqual(await river.next('wallet-balance'), { balance: 50, coins: 10, conversionRate: 1 }, 'the balance goes first');
  for (const c of [demo, river]) {
    const fx = await c.next('mic-gift-fx');
    assert.deepEqual([fx.channelCode, fx.giftId, fx.emoji, fx.fxSize, fx.fxConfetti, fx.fromName, fx.targetUserId, fx.source],
      ['lobby', added.id, '🚀', 150, false, 'River', 1, 'mic']);
    const { message } = await c.next('new-message', (p) => p.message.mic_gift);
    assert.deepEqual([message.system, message.content, message.mic_gift.name], [true, '🎁 River sent Rocket to Demo!', 'Rocket']);
  }
  const log = srv.commands.roomLog('lobby').at(-1);
  assert.deepEqual([log.action, log.category, log.target_user_name, log.metadata.costQV], ['mic_gift_send', 'gifts', 'demo', 12]);

  // Switched off in the manager, it is gone; a co-mic guest and a live camera take gifts.
  await manager(`/api/admin/gifts/${added.id}`, 'PUT', { enabled: 'false' });
  assert.equal((await ask(river, 'mic-gift-send', rocket)).reason, 'error');
  assert.deepEqual(await ask(demo, 'co-mic-invite', { code: 'lobby', targetUserId: 2 }), { ok: true });
  assert.deepEqual(await ask(river, 'co-mic-respond', { code: 'lobby', accept: true }), { ok: true });
  assert.equal((await ask(demo, 'mic-gift-send', { ...rose, targetUserId: 2 })).ok, true, 'the guest');
  demo.socket.emit('webcam-started', { code: 'lobby' });
  await river.next('webcam-started');
  assert.equal((await ask(river, 'mic-gift-send', { ...rose, source: 'camera' })).ok, true, 'the camera');
});
