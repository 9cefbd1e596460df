// The room window relays each game's server events to the game pop-out of that room once it said
// hello: every event of both game families, sent through the event table on the room window's socket.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { roomWorld } from './support/room-manage.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { until } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { startGames } from '../../web/native/games/games.js';
import { GAME_EVENTS, registerEventTable } from '../../web/native/net/events/table.js';
import { keepSeams } from './support/seams.mjs';

// The relay listens for the pop-outs' window events from its start.
const { fw, hub } = frameworkDouble();
useFramework(fw);
startGames();
const started = keepSeams();

// [event, payload as the server sends it]
const ROWS = [
  ['ntt-state', { channelCode: 'lobby', state: { round: 1 } }],
  ['ntt-active', { channelCode: 'lobby', active: true, gameMasterId: 1 }],
  ['ntt-round-win', { channelCode: 'lobby', winnerId: 2, username: 'river' }],
  ['trivia-loading', { channelCode: 'lobby' }],
  ['trivia-load-error', { channelCode: 'lobby', error: 'No questions' }],
  ['trivia-state', { channelCode: 'lobby', state: { question: 'Q1' } }],
  ['trivia-active', { channelCode: 'lobby', active: true }],
  ['room-trivia-batches-updated', { channelCode: 'lobby', batches: [] }],
];

test('the rows name every game event of the table', () => {
  assert.deepEqual(ROWS.map(([e]) => e).sort(), [...GAME_EVENTS].sort());
});

for (const [event, payload] of ROWS) {
  test(`"${event}" reaches the room's game pop-out, and no other room's`, async () => {
    const w = roomWorld({ me: { id: 1, username: 'demo' }, seams: started });
    hub.events.length = 0;
    registerEventTable(w.socket);
    const kind = event.startsWith('ntt-') ? 'ntt' : 'trivia';
    // The pop-out says hello to the room window over the window events, as it does on opening.
    hub.emit('game-panel-action', { code: 'lobby', kind, action: 'hello' });
    const relayed = () => hub.events.filter((e) => e.name === 'game-panel-event' && e.payload.event === event).map((e) => e.payload);
    w.socket.fire(event, { ...payload, channelCode: 'music' });
    w.socket.fire(event, payload);
    await until(() => relayed().length === 1, 'the event relayed');
    assert.deepEqual(relayed(), [{ code: 'lobby', kind, event, data: relayed()[0].data }]);
    assert.equal(relayed()[0].data.channelCode, 'lobby');
  });
}
