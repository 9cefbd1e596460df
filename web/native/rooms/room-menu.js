// The context menu of a room row ("home-room-ctx"): join, rename, change the visibility and delete,
// placed inside the window, with the client's own dialogs before anything that cannot be undone.
import { refreshChannelsSoon } from '../net/events/rooms.js';
import { isConnected } from '../net/socket.js';
import { channelOf } from '../state/channels.js';
import { clientState } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { EDGE_INSET, openPopup } from '../ui/popup.js';
import { byId, hide, show } from '../util/dom.js';
import { mayManageRoom, mayOpenRoom } from './room-rules.js';

const NOT_CONNECTED = 'Not connected to the server.';

let menuRoom = null;  // the room whose menu is open
let popup = null;     // its popup while open
let openRoom = () => false;
let roomList = null;  // the list whose right clicks keep the menu (they open it anew on a row)

export function requireConnection() {
  if (isConnected()) return true;
  notice(NOT_CONNECTED, 'warning');
  return false;
}

function send(event, payload) {
  if (!requireConnection()) return false;
  clientState.socket.emit(event, payload);
  refreshChannelsSoon();
  return true;
}

const menu = () => byId('home-room-ctx');

function divider(box) {
  let d = box.querySelector('.home-room-ctx-divider');
  if (!d) {
    d = document.createElement('div');
    d.className = 'home-room-ctx-divider';
    d.setAttribute('role', 'separator');
    const join = box.querySelector('[data-action="join"]');
    box.insertBefore(d, join ? join.nextSibling : box.firstChild);
  }
  return d;
}

function labelVisibility(item, room) {
  const toPublic = !!room.is_private;
  item.replaceChildren();
  const icon = document.createElement('span');
  icon.className = 'home-room-ctx-icon';
  icon.setAttribute('aria-hidden', 'true');
  icon.textContent = toPublic ? '🌐' : '🔒';
  item.append(icon, document.createTextNode(toPublic ? 'Make Public' : 'Make Private'));
}

function closeRoomMenu() {
  popup?.close();
  menuRoom = null;
  hide(menu());
}

// At the pointer; past the right edge it ends 8 px inside it, past the bottom it opens above the pointer.
function placeAt(box, x, y) {
  box.style.left = `${x}px`;
  box.style.top = `${y}px`;
  const { width, height } = box.getBoundingClientRect();
  if (x + width > window.innerWidth) box.style.left = `${window.innerWidth - width - EDGE_INSET}px`;
  if (y + height > window.innerHeight) box.style.top = `${y - height}px`;
}

// Opens at the pointer, kept inside the window; false when the user may neither join nor manage.
function openRoomMenu(room, x, y) {
  const box = menu();
  const joinable = mayOpenRoom(room);
  const manageable = mayManageRoom(room, clientState.me);
  closeRoomMenu();
  if (!box || (!joinable && !manageable)) return false;
  menuRoom = room;
  for (const item of box.querySelectorAll('[data-action]')) {
    const shown = item.hasAttribute('data-manage') ? manageable : joinable;
    item.style.display = shown ? '' : 'none';
  }
  divider(box).style.display = joinable && manageable ? '' : 'none';
  const vis = byId('home-room-ctx-vis');
  if (vis) labelVisibility(vis, room);
  show(box);
  // Any click outside it closes it; a right click only outside the list as well.
  popup = openPopup(box, { place: () => placeAt(box, x, y), closeOn: ['click', 'contextmenu'], keep: true,
    inside: (e) => e.type === 'contextmenu' && !!roomList?.contains(e.target),
    onClose: () => {
      menuRoom = null;
      hide(box);
    } });
  return true;
}

async function rename(room) {
  const name = typeof room.name === 'string' ? room.name : '';
  const answer = await dialog({ title: 'Rename Room', text: `Enter a new name for "${name}":`, value: name, okLabel: 'Rename' });
  if (typeof answer !== 'string' || !answer || answer === name) return;
  send('rename-channel', { code: room.code, name: answer });
}

async function remove(room) {
  const name = typeof room.name === 'string' ? room.name : '';
  const first = await dialog({ title: 'Delete Room', text: `Delete "${name}"? This cannot be undone.`, okLabel: 'Delete', danger: true });
  if (first !== true) return;
  const second = await dialog({ title: 'Delete Room', okLabel: 'Delete Forever', danger: true,
    text: `Are you sure? All messages in "${name}" will be permanently deleted.` });
  if (second === true) send('delete-channel', { code: room.code });
}

function runRowMenuAction(room, action) {
  if (action === 'join') return openRoom(room.code);
  if (!requireConnection()) return undefined;
  if (action === 'rename') return rename(room);
  if (action === 'visibility') return send('toggle-channel-private', { code: room.code });
  if (action === 'delete') return remove(room);
  return undefined;
}

// open(code): opens the room when allowed. The list element's right clicks open the menu.
export function startRoomMenu(list, { open }) {
  openRoom = open;
  const box = menu();
  if (!box || !list) return;
  roomList = list;
  box.addEventListener('click', (e) => {
    const item = e.target.closest('[data-action]');
    const room = menuRoom;
    if (!item || !room) return;
    closeRoomMenu();
    runRowMenuAction(room, item.dataset.action);
  });
  list.addEventListener('contextmenu', (e) => {
    const row = e.target.closest('.room-list-item');
    if (!row) return;
    e.preventDefault();
    const room = channelOf(row.dataset.code);
    if (room) openRoomMenu(room, e.clientX, e.clientY);
    else closeRoomMenu();
  });
}
