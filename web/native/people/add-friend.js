// Add Friend: searching users by name and sending, cancelling or accepting requests from the
// results. A pop-out of its own; without the window factory the same form shows in the page.
import { isConnected } from '../net/socket.js';
import { popoutKind } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { button } from '../ui/elements.js';
import { userColour } from '../util/colour.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { openAddFriend as openAddFriendWindow } from '../windows/openers.js';
import { currentWindow, hasWindowFactory, quiet } from '../windows/window-factory.js';
import { avatarElement, shownName } from '../identity/identity.js';
import { friendshipState } from '../identity/presence.js';

const SEARCH_DELAY_MS = 300;
const FOCUS_DELAY_MS = 30;
const HINT = '🔎 Type at least 2 characters to search for a username.';

// The button of a result by friendship state, and what a click on it sends and turns it into.
const RESULT_BUTTONS = {
  accepted: { label: 'Friends', disabled: true },
  pending_sent: { label: 'Cancel Request', event: 'cancel-friend-request', payload: (id) => ({ targetUserId: id }), next: 'none' },
  pending_received: { label: 'Accept Request', event: 'friend-request-action',
    payload: (id) => ({ requesterId: id, action: 'accept' }), next: 'accepted' },
  none: { label: 'Add', event: 'send-friend-request', payload: (id) => ({ targetUserId: id }), next: 'pending_sent' },
};

const modal = () => byId('add-friend-modal');
const field = () => byId('add-friend-search-input');
let searchTimer = null;

function showHint(text) {
  byId('add-friend-results-list')?.replaceChildren();
  const t = byId('add-friend-empty-text');
  if (t) t.textContent = text;
  show(byId('add-friend-empty'));
}

function drawButton(button, state, id) {
  const spec = RESULT_BUTTONS[state] || RESULT_BUTTONS.none;
  button.textContent = spec.label;
  button.disabled = !!spec.disabled;
  button.onclick = spec.disabled ? null : () => {
    const socket = clientState.socket;
    if (!socket) return;
    socket.emit(spec.event, spec.payload(id));
    drawButton(button, spec.next, id);
  };
}

function resultRow(user) {
  const name = shownName(user, '?');
  const row = document.createElement('div');
  row.className = 'add-friend-row';
  row.dataset.userId = String(user.id);
  row.appendChild(avatarElement('add-friend-avatar avatar-circle', { picture: user.avatar, name, colour: userColour(user) }));
  const label = document.createElement('span');
  label.className = 'add-friend-name';
  label.textContent = name;
  row.appendChild(label);
  const action = button('btn btn-small add-friend-btn');
  drawButton(action, friendshipState(user.id) || 'none', user.id);
  row.appendChild(action);
  return row;
}

// Each answer replaces the results.
export function showSearchResults(payload) {
  if (!isShown(modal())) return;
  const users = (Array.isArray(payload?.users) ? payload.users : [])
    .filter((u) => u && typeof u === 'object' && u.id !== undefined && u.id !== null);
  if (!users.length) { showHint('🙈 No users found.'); return; }
  hide(byId('add-friend-empty'));
  byId('add-friend-results-list')?.replaceChildren(...users.map(resultRow));
}

function runSearch(text = field()?.value) {
  const query = String(text ?? '').trim();
  if (query.length < 2) { showHint(HINT); return; }
  if (!isConnected()) { showHint('⚠️ Not connected to the server.'); return; }
  showHint('⏳ Searching…');
  clientState.socket.emit('search-users', { query });
}

export function showAddFriendForm() {
  const f = field();
  if (f) f.value = '';
  showHint(HINT);
  show(modal());
  setTimeout(() => field()?.focus(), FOCUS_DELAY_MS);
}

function openAddFriend() {
  if (hasWindowFactory() && popoutKind() !== 'addfriend') return openAddFriendWindow();
  showAddFriendForm();
  return Promise.resolve(null);
}

function closeAddFriend() {
  clearTimeout(searchTimer);
  if (popoutKind() === 'addfriend') { quiet(() => currentWindow()?.close()); return; }
  hide(modal());
}

let bound = false;

export function bindAddFriend() {
  if (bound) return;
  bound = true;
  field()?.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => runSearch(), SEARCH_DELAY_MS);
  });
  byId('add-friend-modal-close')?.addEventListener('click', closeAddFriend);
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) closeAddFriend(); });
  byId('add-friend-modal-min')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  byId('home-open-addfriend-btn')?.addEventListener('click', () => openAddFriend());
}
