// The test chat server's room moderation as a peer, over real Socket.IO clients: each moderation event
// of the user menu changes the room and tells the member's windows and the room what they react to;
// a sender without the right changes nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { enterRoom, peerAs } from './support/chat-client.mjs';

const DEMO = 1;
const RIVER = 2;
const SECURE = 4;
const DENIED = 'You do not have permission to do that in this room.';
const ids = (users) => users.map((u) => u.id).sort();

// A fresh server per case: admin (Lobby's creator and an administrator), demo and river, each with
// Lobby open and in its voice. Lobby's seeded Tanod is secure.
async function lobby(t) {
  const srv = await startServer({ port: 0 });
  const open = new Set();
  t.after(async () => {
    for (const s of [...open]) s.close();
    await srv.close();
  });
  const enter = async (name, { voice = true } = {}) => {
    const c = await peerAs(srv, name, open);
    await enterRoom(c, { voice });
    return c;
  };
  // A round trip without a payload goes without one, as the client's own ping-check does.
  const ask = (c, event, ...payload) => c.socket.timeout(3000).emitWithAck(event, ...payload);
  const w = { srv, enter, ask, voice: () => srv.state.voice.rooms.get('lobby'), admin: await enter('admin') };
  w.demo = await enter('demo');
  w.river = await enter('river');
  return w;
}

// What each peer heard of an event since `marks` was taken, once a round trip shows it has all arrived.
async function heardSince(w, marks, peer, event) {
  const c = w[peer];
  await w.ask(c, 'ping-check');
  return c.got.slice(marks.get(c)).filter(([e]) => e === event).map(([, p]) => p);
}

const CASES = [
  { name: 'a kick takes river out of the room and its voice on every window, with the reason',
    setup: async (w) => { w.riverPopout = await w.enter('river', { voice: false }); },
    event: 'room-kick-user', payload: { userId: RIVER, channelCode: 'lobby', reason: ' Too loud ' },
    state: (w) => [w.srv.commands.roomAdmin('lobby').kicks.map((k) => [k.username, k.reason, k.banned_by_name]),
      ids(w.srv.commands.roomUsers('lobby')), w.srv.commands.voiceMembers('lobby').includes(RIVER),
      w.srv.commands.roomLog('lobby').at(-1).action],
    want: [[['secure', null, 'admin'], ['river', 'Too loud', 'admin']], [DEMO, 3], false, 'room_kick_user'],
    heard: [
      ['river', 'room:user_kicked', [{ channelCode: 'lobby', userId: RIVER, reason: 'Too loud' }]],
      ['riverPopout', 'room:user_kicked', [{ channelCode: 'lobby', userId: RIVER, reason: 'Too loud' }]],
      ['demo', 'online-users', [[DEMO, 3]], (p) => ids(p.users)],
      ['demo', 'voice-user-left', [RIVER], (p) => p.user.id],
      ['admin', 'room-options-data', [['secure', 'river']], (p) => p.kicks.map((k) => k.username)],
    ] },
  { name: 'a ban takes river out and keeps river out',
    event: 'room-ban-user', payload: { userId: RIVER, channelCode: 'lobby', reason: '' },
    then: async (w) => { await w.ask(w.river, 'request-online-users', { code: 'lobby' }); },
    state: (w) => [w.srv.commands.roomAdmin('lobby').bans.map((b) => [b.username, b.reason]), ids(w.srv.commands.roomUsers('lobby')),
      w.srv.commands.voiceMembers('lobby').includes(RIVER)],
    want: [[['banned', 'Spamming the lobby'], ['river', null]], [DEMO, 3], false],
    heard: [
      ['river', 'room:user_banned', [{ channelCode: 'lobby', userId: RIVER, reason: '' }, { channelCode: 'lobby', userId: RIVER, reason: '' }]],
      ['river', 'room-modal-online-users', []],
      ['demo', 'online-users', [[DEMO, 3]], (p) => ids(p.users)],
    ] },
  { name: 'an administrator makes river a Kagawad; the room hears both lists',
    event: 'room-set-enforcer', payload: { userId: RIVER, channelCode: 'lobby', isSenior: true, remove: false },
    state: (w) => [w.srv.commands.roomAdmin('lobby').enforcers, w.srv.commands.roomAdmin('lobby').seniorEnforcers],
    want: [[SECURE], [RIVER]],
    heard: [
      ['demo', 'room:enforcer-updated', [{ channelCode: 'lobby', enforcers: [SECURE], seniorEnforcers: [RIVER] }]],
      ['river', 'room:enforcer-updated', [{ channelCode: 'lobby', enforcers: [SECURE], seniorEnforcers: [RIVER] }]],
    ] },
  { name: 'a Kagawad makes river a Tanod',
    setup: async (w) => { await w.ask(w.admin, 'room-set-enforcer', { userId: DEMO, channelCode: 'lobby', isSenior: true, remove: false }); },
    actor: 'demo', event: 'room-set-enforcer', payload: { userId: RIVER, channelCode: 'lobby', isSenior: false, remove: false },
    state: (w) => [w.srv.commands.roomAdmin('lobby').enforcers, w.srv.commands.roomAdmin('lobby').seniorEnforcers,
      w.srv.commands.roomLog('lobby').at(-1).action],
    want: [[SECURE, RIVER], [DEMO], 'assign_enforcer'],
    heard: [['river', 'room:enforcer-updated', [{ channelCode: 'lobby', enforcers: [SECURE, RIVER], seniorEnforcers: [DEMO] }]]] },
  { name: 'unraising river\'s hand lowers it on river\'s window and in the room\'s queue',
    setup: async (w) => { await w.ask(w.river, 'raise-hand', { code: 'lobby' }); },
    event: 'unraise-hand', payload: { userId: RIVER, code: 'lobby' },
    state: (w) => w.voice().queue, want: [],
    heard: [
      ['river', 'hand-lowered', [{ channelCode: 'lobby', userId: RIVER }]],
      ['demo', 'raised-hands-update', [[]], (p) => p.queue],
    ] },
  { name: 'taking the mic owner off the mic frees it',
    setup: async (w) => { await w.ask(w.river, 'mic-claim-ownership', { code: 'lobby' }); },
    event: 'mic-force-remove', payload: { code: 'lobby', targetUserId: RIVER }, ack: { ok: true },
    state: (w) => [w.srv.commands.micOwner('lobby'), w.srv.commands.roomLog('lobby').at(-1).action], want: [null, 'mic_force_remove'],
    heard: [
      ['river', 'mic-removed', [{ channelCode: 'lobby', byName: 'Admin' }]],
      ['river', 'mic-ownership-released', [{ channelCode: 'lobby' }]],
      ['demo', 'mic-owner-update', [{ channelCode: 'lobby', micOwnerId: null }]],
    ] },
  { name: 'taking a co-mic guest off the mic leaves the owner on it',
    setup: async (w) => {
      await w.ask(w.demo, 'mic-claim-ownership', { code: 'lobby' });
      await w.ask(w.demo, 'co-mic-invite', { code: 'lobby', targetUserId: RIVER });
      await w.ask(w.river, 'co-mic-respond', { code: 'lobby', accept: true });
    },
    event: 'mic-force-remove', payload: { code: 'lobby', targetUserId: RIVER }, ack: { ok: true },
    state: (w) => [w.srv.commands.micOwner('lobby'), w.voice().coMic.userIds], want: [DEMO, []],
    heard: [
      ['river', 'mic-removed', [{ channelCode: 'lobby', byName: 'Admin' }]],
      ['demo', 'co-mic-update', [{ channelCode: 'lobby', ownerId: DEMO, userIds: [] }]],
      ['demo', 'mic-removed', []],
    ] },
  { name: 'refreshing river\'s voice asks river\'s window alone',
    event: 'room-refresh-user-voice', payload: { userId: RIVER, channelCode: 'lobby' }, ack: { ok: true },
    heard: [
      ['river', 'voice-refresh-requested', [{ channelCode: 'lobby', byName: 'Admin' }]],
      ['demo', 'voice-refresh-requested', []],
    ] },
  { name: 'a rescinded announcement leaves the active list and every window',
    setup: async (w) => { await w.ask(w.admin, 'post-announcement', { message: 'Maintenance at noon' }); },
    event: 'rescind-announcement', payload: { id: 9000 }, ack: { success: true },
    then: async (w) => { w.active = await w.ask(w.demo, 'get-active-announcements', {}); },
    state: (w) => w.active.announcements, want: [],
    heard: [
      ['demo', 'global-announcement-rescinded', [{ id: 9000 }]],
      ['river', 'global-announcement-rescinded', [{ id: 9000 }]],
    ] },
];

for (const c of CASES) {
  test(`moderation: ${c.name}`, async (t) => {
    const w = await lobby(t);
    await c.setup?.(w);
    const peers = [...new Set(c.heard.map(([peer]) => w[peer]))];
    // What the setup sent each peer has arrived once a later round trip has.
    for (const p of peers) await w.ask(p, 'ping-check');
    const marks = new Map(peers.map((p) => [p, p.got.length]));
    const ack = await w.ask(w[c.actor || 'admin'], c.event, c.payload);
    if (c.ack) assert.deepEqual(ack, c.ack);
    await c.then?.(w);
    if (c.state) assert.deepEqual(c.state(w), c.want);
    for (const [peer, event, want, view = (p) => p] of c.heard) {
      assert.deepEqual((await heardSince(w, marks, peer, event)).map(view), want, `${peer} hears ${event}`);
    }
  });
}

test('moderation refused: no right, a Kagawad\'s limits, nobody on the mic or in voice; nothing changes', async (t) => {
  const w = await lobby(t);
  await w.ask(w.river, 'raise-hand', { code: 'lobby' });
  await w.ask(w.river, 'mic-claim-ownership', { code: 'lobby' });
  await w.ask(w.admin, 'post-announcement', { message: 'Stay' });
  const snapshot = () => {
    const a = w.srv.commands.roomAdmin('lobby');
    const v = w.voice();
    return JSON.stringify([a.kicks, a.bans, a.enforcers, a.seniorEnforcers, a.logs.length, v.queue, v.micOwnerId, v.coMic,
      ids(w.srv.commands.roomUsers('lobby')), w.srv.commands.voiceMembers('lobby'), w.srv.state.announcements.map((x) => x.id)]);
  };
  const rows = [
    ['demo', 'room-kick-user', { userId: RIVER, channelCode: 'lobby', reason: '' }, DENIED],
    ['demo', 'room-ban-user', { userId: RIVER, channelCode: 'lobby', reason: 'x' }, DENIED],
    ['demo', 'room-set-enforcer', { userId: RIVER, channelCode: 'lobby', isSenior: false, remove: false }, DENIED],
    ['demo', 'unraise-hand', { userId: RIVER, code: 'lobby' }, DENIED],
    ['demo', 'mic-force-remove', { code: 'lobby', targetUserId: RIVER }, { ok: false, error: DENIED }],
    ['demo', 'room-refresh-user-voice', { userId: RIVER, channelCode: 'lobby' }, { ok: false, error: DENIED }],
    ['demo', 'rescind-announcement', { id: 9000 }, { success: false, error: 'You do not have permission to rescind announcements.' }],
    ['admin', 'room-kick-user', { userId: 3, channelCode: 'lobby', reason: '' }, 'Nobody to remove.'],
    ['admin', 'mic-force-remove', { code: 'lobby', targetUserId: DEMO }, { ok: false, error: 'That member is not on the mic' }],
    ['admin', 'room-refresh-user-voice', { userId: SECURE, channelCode: 'lobby' }, { ok: false, error: 'That member is not in voice' }],
    ['admin', 'rescind-announcement', { id: 1 }, { success: false, error: 'That announcement is no longer active.' }],
  ];
  const before = snapshot();
  for (const [actor, event, payload, refusal] of rows) {
    const mark = w[actor].got.length;
    const ack = await w.ask(w[actor], event, payload);
    if (typeof refusal === 'string') {
      await w.ask(w[actor], 'ping-check');
      assert.deepEqual(w[actor].got.slice(mark).filter(([e]) => e === 'error-msg').map(([, p]) => p), [refusal], event);
    } else {
      assert.deepEqual(ack, refusal, event);
    }
  }
  assert.equal(snapshot(), before);

  // demo as a Kagawad: no Kagawad named, none removed as a Tanod.
  await w.ask(w.admin, 'room-set-enforcer', { userId: DEMO, channelCode: 'lobby', isSenior: true, remove: false });
  await w.ask(w.admin, 'room-set-enforcer', { userId: RIVER, channelCode: 'lobby', isSenior: true, remove: false });
  const lists = snapshot();
  const mark = w.demo.got.length;
  await w.ask(w.demo, 'room-set-enforcer', { userId: SECURE, channelCode: 'lobby', isSenior: true, remove: false });
  await w.ask(w.demo, 'room-set-enforcer', { userId: RIVER, channelCode: 'lobby', isSenior: false, remove: true });
  await w.ask(w.demo, 'ping-check');
  assert.deepEqual(w.demo.got.slice(mark).filter(([e]) => e === 'error-msg').map(([, p]) => p), [DENIED, DENIED]);
  assert.equal(snapshot(), lists);
  const quiet = ['room:user_kicked', 'room:user_banned', 'hand-lowered', 'mic-removed', 'voice-refresh-requested',
    'global-announcement-rescinded'];
  assert.deepEqual(w.river.got.filter(([e]) => quiet.includes(e)), []);
});
