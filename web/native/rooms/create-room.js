// The Create Room form ("create-room-modal"): who sees its button, the name, category and region
// fields, and the request; the server's "channel-created" then adds the room.
import { refreshChannelsSoon } from '../net/events/rooms.js';
import { clientState } from '../state/client-state.js';
import { byId, hide, show } from '../util/dom.js';
import { requireConnection } from './room-menu.js';
import { mayCreateRooms } from './room-rules.js';

const NAME_MAX = 50;
let category = 'general';

const form = () => byId('create-room-modal');
const nameField = () => byId('new-room-name');
const createButton = () => byId('create-room-save-btn');
const page = (name) => (typeof window !== 'undefined' && window[name] && typeof window[name] === 'object' ? window[name] : null);

export function refreshCreateRoomButton() {
  const button = byId('home-create-room');
  if (button) button.style.display = mayCreateRooms(clientState.me) ? '' : 'none';
}

function setCategory(next) {
  category = next;
  for (const b of byId('new-room-category-toggle')?.querySelectorAll('[data-category]') || []) {
    const on = b.dataset.category === next;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}

// 18+ needs the 18+ confirmation first; a refusal keeps the choice there was.
async function chooseCategory(next) {
  if (next === category || !['general', 'adult', 'private'].includes(next)) return;
  if (next === 'adult') {
    const adult = page('AdultRooms');
    if (adult && typeof adult.confirm === 'function' && (await adult.confirm('create')) !== true) return;
  }
  setCategory(next);
}

const syncCreateButton = () => {
  const b = createButton();
  if (b) b.disabled = !(nameField()?.value.trim());
};

function openCreateRoom() {
  if (!requireConnection()) return false;
  const name = nameField();
  if (name) {
    name.maxLength = NAME_MAX;
    name.value = '';
  }
  setCategory('general');
  const select = byId('new-room-region');
  const region = page('RoomRegion');
  if (select) {
    if (region && typeof region.fillSelect === 'function') {
      region.fillSelect(select, clientState.me?.countryCode);
      show(select);
    } else {
      select.replaceChildren();
      hide(select);
    }
  }
  syncCreateButton();
  show(form());
  name?.focus();
  return true;
}

function closeCreateRoom() {
  hide(form());
}

function submitCreateRoom() {
  const name = (nameField()?.value || '').trim().slice(0, NAME_MAX);
  if (!name) return false;
  // The form stays open when the connection is gone, so nothing typed is lost.
  if (!requireConnection()) return false;
  const payload = { name, isPrivate: category === 'private', roomCategory: category === 'adult' ? 'adult' : 'general' };
  const country = byId('new-room-region')?.value;
  if (country) payload.countryCode = country;
  clientState.socket.emit('create-channel', payload);
  closeCreateRoom();
  refreshChannelsSoon();
  return true;
}

export function startCreateRoom() {
  byId('home-create-room')?.addEventListener('click', () => openCreateRoom());
  const name = nameField();
  name?.addEventListener('input', syncCreateButton);
  name?.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    if (!createButton()?.disabled) submitCreateRoom();
  });
  createButton()?.addEventListener('click', () => submitCreateRoom());
  byId('close-create-room-modal-btn')?.addEventListener('click', closeCreateRoom);
  form()?.addEventListener('click', (e) => { if (e.target === form()) closeCreateRoom(); });
  byId('new-room-category-toggle')?.addEventListener('click', (e) => {
    const b = e.target.closest('[data-category]');
    if (b) chooseCategory(b.dataset.category);
  });
}
