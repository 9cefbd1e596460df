// Who gets a room's search answer: the room's own "/play" search after the music panel or a Name That
// Tune pop-out searched, through the room window's real music, panel and game wiring.
import { test, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { startGames } from '../../web/native/games/games.js';
import { forgetGamePopout, handleGameAction } from '../../web/native/games/relay.js';
import { handlePanelAction, startPanelHost } from '../../web/native/music/panel-host.js';
import { startRoomMusic } from '../../web/native/music/room-music.js';
import { newRoomState, rooms } from '../../web/native/rooms/room-registry.js';
import { clientState } from '../../web/native/state/client-state.js';
import { timersFired } from './support/wait.mjs';

installDom({ html: '<!doctype html><body><div id="room-float-body-music"></div></body>' });
let hub;
let sent;
before(() => {
  ({ hub } = (() => { const d = frameworkDouble(); useFramework(d.fw); return d; })());
  startRoomMusic();
  startPanelHost();
  startGames();
  // In the room's voice: the one condition of "/play" that is not under test here.
  provide({ roomVoiceEngine: (code) => (code === 'music' ? {} : null) });
});
beforeEach(() => {
  sent = [];
  hub.events.length = 0;
  clientState.socket = { connected: true, emit: (event, payload) => sent.push({ event, payload }) };
  rooms.windows.set('music', document.body);
  rooms.states.set('music', { ...newRoomState('music'), visible: true });
  handlePanelAction({ code: 'music', action: 'bye' });
  forgetGamePopout('ntt', 'music');
  document.getElementById('room-float-music-search-picker-music')?.remove();
});
const answer = (query, offset = 0) => runFeatures('music-search-results', { code: 'music', query, offset,
  results: [{ videoId: 'qvNeonTide1', title: 'Neon Tide', channel: 'Tones' }] });
const picker = () => document.getElementById('room-float-music-search-picker-music');
const elsewhere = () => hub.events.filter((e) => e.name === 'music-panel-results'
  || (e.name === 'game-panel-event' && e.payload.event === 'music-search-results'));

const OTHERS = [
  ['the music panel', () => {
    handlePanelAction({ code: 'music', action: 'hello' });
    handlePanelAction({ code: 'music', action: 'search', data: { query: 'harbour', offset: 0 } });
  }],
  ['a Name That Tune pop-out', () => {
    handleGameAction({ code: 'music', kind: 'ntt', action: 'hello' });
    handleGameAction({ code: 'music', kind: 'ntt', action: 'emit', event: 'music-search', data: { query: 'harbour', offset: 0 } });
  }],
];

for (const [who, searchThere] of OTHERS) {
  test(`"/play <words>" after ${who} searched shows the room's picker, its pages too; a later search there wins again`, async () => {
    searchThere();
    assert.equal(seams.shareRoomMusic('music', 'neon'), true);
    assert.deepEqual(sent.at(-1), { event: 'music-search', payload: { code: 'music', query: 'neon', offset: 0 } });
    answer('neon');
    await timersFired();
    assert.ok(picker(), 'the room shows the results');
    assert.deepEqual(elsewhere(), [], `nothing went to ${who}`);

    [...picker().querySelectorAll('button')].find((b) => b.textContent === 'More results').click();
    answer('neon', 1);
    await timersFired();
    assert.ok(picker(), 'the next page too');
    assert.deepEqual(elsewhere(), []);

    picker().remove();
    searchThere();
    answer('harbour');
    await timersFired();
    assert.equal(picker(), null);
    assert.equal(elsewhere().length, 1, `${who} asked last`);
  });
}
