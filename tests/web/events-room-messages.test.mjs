// A room's message list and composer follow the server's events on the window's socket: a whisper
// arrives in the list, and the default room settings the server sends reach the open composer.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { serverSocket } from './support/server-events.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { roomState } from '../../web/native/rooms/room-registry.js';
import { showRoomWindow } from '../../web/native/rooms/room-window.js';

installDom();
startRooms();
startComposers();
roomTestHooks();

let socket;
const push = (event, payload) => socket.fire(event, payload);
const shownIds = () => [...document.querySelectorAll('#room-float-messages-lobby .message[data-id]')].map((m) => m.dataset.id);

beforeEach(() => {
  resetClientState();
  localStorage.clear();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ id: 10, code: 'lobby', name: 'Lobby', is_member: true }];
  socket = serverSocket();
  showRoomWindow(clientState.channels[0], []);
});

test('"whisper-message" shows the whisper in the room, tagged as one', () => {
  push('whisper-message', { channelCode: 'lobby', message: { id: 7, user_id: 2, username: 'river', is_whisper: true, whisper_to: 1,
    whisper_to_username: 'demo', content: 'psst', created_at: new Date().toISOString() } });
  assert.deepEqual(shownIds(), ['7']);
  const m = document.querySelector('#room-float-messages-lobby .message[data-id="7"]');
  assert.match(m.querySelector('.message-whisper-tag').textContent, /Whisper/);
});

test('"preferences" gives the open composer the default format and the room its view settings', () => {
  const value = JSON.stringify({ bold: true, color: '#ff0000', size: 'm', font: null, italic: false, underline: false,
    showTimestamps: false, showTrivia: true });
  push('preferences', { default_room_settings: value });
  assert.equal(document.getElementById('room-float-input-lobby').style.fontSize, '17.55px');
  assert.equal(roomState('lobby').showTimestamps, false);
  assert.equal(localStorage.getItem('zomel_show_timestamps'), '0');
});
