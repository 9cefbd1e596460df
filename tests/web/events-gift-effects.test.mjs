// The overlays every window shows for gifts, driven by the server's events on its socket: the card of
// each gift received, and the microphone gift's effect in the room window, alone or with its message.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { GIFTS_RECEIVED } from '../../web/native/net/events/services.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { startGiftPopups } from '../../web/native/ui/gift-popup.js';
import { startMicGiftEffects } from '../../web/native/ui/mic-gift.js';

installDom();
useFramework(null);
startRooms();
startGiftPopups();
startMicGiftEffects();

let socket;
const push = (event, payload) => socket.fire(event, payload);
const cards = () => [...document.querySelectorAll('.gift-popup .gift-popup-text')].map((c) => c.textContent);
const effects = () => [...document.querySelectorAll('#room-float-modal-lobby .mic-gift-fx .mic-gift-fx-art')].map((a) => a.textContent);

beforeEach(() => {
  mock.timers.enable({ apis: ['setTimeout'] });
  resetClientState();
  localStorage.clear();
  for (const card of document.querySelectorAll('.gift-popup')) card.remove();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ id: 10, code: 'lobby', name: 'Lobby', is_member: true }];
  socket = serverSocket();
});
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
});

for (const name of Object.keys(GIFTS_RECEIVED)) {
  test(`"${name}" shows its gift card, naming the sender`, () => {
    push(name, { from: 'ann', tier: 'gold', duration: 30 });
    assert.equal(cards().length, 1);
    assert.match(cards()[0], /^ann gifted you a /);
  });
}

test('a gift sent from a conversation shows no card here', () => {
  push('gift-crown-received', { from: 'ann', tier: 'gold', fromDm: true });
  assert.deepEqual(cards(), []);
});

test('a microphone gift plays its effect in the room window, alone or with the message that announces it', () => {
  showRoomWindow(clientState.channels[0], []);
  push('mic-gift-fx', { channelCode: 'lobby', giftId: 1, emoji: '🌹', fxDuration: 2 });
  assert.deepEqual(effects(), ['🌹']);
  push('new-message', { channelCode: 'lobby', message: { id: 5, user_id: 2, username: 'river', content: 'sent a gift',
    mic_gift: { giftId: 2, emoji: '🚀' } } });
  assert.deepEqual(effects(), ['🌹', '🚀']);
  push('mic-gift-fx', { channelCode: 'music', giftId: 3, emoji: '🎸' });
  assert.deepEqual(effects(), ['🌹', '🚀'], 'a room not open here shows nothing');
});
