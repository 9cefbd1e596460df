// A room window in jsdom for the room management tests: the page, the client state with a fake socket,
// the rooms core and room management started once per file, and one open room.
import { installDom } from './dom.mjs';
import { FakeSocket } from './fake-socket.mjs';
import { provide, seams } from '../../../web/native/core/seams.js';
import { dispatch } from '../../../web/native/net/events/table.js';
import { clientState, resetClientState } from '../../../web/native/state/client-state.js';
import { startRooms } from '../../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../../web/native/rooms/room-manage-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../../web/native/rooms/room-window.js';

installDom();
startRooms();
startRoomManagement();
export const defaultSeams = { ...seams };

export const LOBBY = Object.freeze({ id: 10, code: 'lobby', name: 'Lobby', topic: 'Say hello', is_member: true, voice_enabled: 1,
  created_by: 3, creator_username: 'admin' });

// me: the own user record; channel: fields over Lobby's; scripts: page scripts run in the page first.
// Returns { socket, el, code, fire(event, payload) }.
export function roomWorld({ me = { id: 1, username: 'demo' }, channel = {}, connected = true, url, open = true, seams: extra = {},
  globals = [] } = {}) {
  closeAllRoomWindows();
  installDom({ ...(url ? { url } : {}), globals });
  resetClientState();
  provide({ ...defaultSeams, ...extra });
  clientState.me = { status: 'online', ...me };
  clientState.channels = [{ ...LOBBY, ...channel }];
  const socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = connected;
  clientState.socket = socket;
  const code = clientState.channels[0].code;
  const el = open ? showRoomWindow(clientState.channels[0], []) : null;
  return { socket, el, code, fire: (event, payload) => dispatch(event, payload, socket), sent: (event) => socket.emitted.filter((e) => e.event === event).map((e) => e.payload) };
}

export const $ = (id) => document.getElementById(id);
export const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
