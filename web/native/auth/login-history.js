// LoginHistory: the remembered user names of the sign-in form, their drop-down list and the saved
// passwords the shell keeps in the keychain for them.
import { hasFramework, invoke } from '../host/framework.js';
import { local } from '../state/storage.js';
import { button } from '../ui/elements.js';
import { openPopup, PRESSES } from '../ui/popup.js';
import { byId, hide, isShown, show } from '../util/dom.js';

const HISTORY_KEY = 'quelvane_login_history';
const LIMIT = 15;

const same = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

export function rememberedNames() {
  try {
    const v = JSON.parse(local.get(HISTORY_KEY) || '[]');
    return Array.isArray(v) ? v.filter((n) => typeof n === 'string' && n) : [];
  } catch {
    return [];
  }
}

const store = (names) => local.set(HISTORY_KEY, JSON.stringify(names));

export function addRemembered(name) {
  if (!name) return;
  store([name, ...rememberedNames().filter((n) => !same(n, name))].slice(0, LIMIT));
}

export function forgetRemembered(name) {
  store(rememberedNames().filter((n) => !same(n, name)));
  if (hasFramework()) invoke('delete_saved_password', { username: name }).catch(() => {});
  drawDropdown();
}

// The keychain's password for a name, or null (also when the shell is missing or refuses).
export async function savedPassword(name) {
  if (!hasFramework() || !name) return null;
  try {
    const v = await invoke('get_saved_password', { username: name });
    return typeof v === 'string' ? v : null;
  } catch {
    return null;
  }
}

const els = () => ({
  input: byId('login-username'),
  password: byId('login-password'),
  save: byId('save-password'),
  list: byId('login-username-dropdown'),
  toggle: byId('login-username-toggle'),
});

async function fillSavedPassword(name) {
  const text = await savedPassword(name);
  const { input, password, save } = els();
  if (text === null || !password || !same(input?.value.trim() ?? '', name)) return false;
  password.value = text;
  if (save) save.checked = true;
  return true;
}

let popup = null;  // the open list's popup

const closeDropdown = () => popup?.close();

export function drawDropdown() {
  const { input, list } = els();
  if (!list) return;
  const names = rememberedNames();
  const typed = (input?.value || '').trim().toLowerCase();
  const matches = names.filter((n) => n.toLowerCase().includes(typed));
  list.replaceChildren();
  if (!matches.length) {
    const empty = document.createElement('div');
    empty.className = 'combo-empty';
    empty.textContent = names.length ? 'No matching accounts' : 'No saved accounts yet';
    list.appendChild(empty);
    return;
  }
  for (const name of matches) {
    const item = document.createElement('div');
    item.className = 'combo-item';
    item.setAttribute('role', 'option');
    item.dataset.username = name;
    const letter = document.createElement('span');
    letter.className = 'combo-avatar';
    letter.textContent = name.charAt(0).toUpperCase();
    const label = document.createElement('span');
    label.className = 'combo-name';
    label.textContent = name;
    const remove = button('combo-remove', '×', { label: 'Forget this account' });
    remove.addEventListener('mousedown', (e) => { e.preventDefault(); e.stopPropagation(); forgetRemembered(name); });
    item.append(letter, label, remove);
    item.addEventListener('mousedown', (e) => { e.preventDefault(); pick(name); });
    list.appendChild(item);
  }
}

function openDropdown({ onlyWithEntries = false } = {}) {
  if (onlyWithEntries && !rememberedNames().length) return;
  drawDropdown();
  const { list } = els();
  if (!list) return;
  // A floating list: it covers the form below instead of pushing it down.
  if (!list.style.position) list.style.position = 'absolute';
  show(list);
  // A press anywhere in the combo (the field, its toggle, the list) is the combo's own.
  popup ??= openPopup(list, { inPlace: true, keep: true, closeOn: PRESSES, inside: (e) => !!e.target.closest?.('.combo'),
    onClose: () => {
      popup = null;
      hide(list);
    } });
}

async function pick(name) {
  const { input, password } = els();
  if (input) input.value = name;
  closeDropdown();
  await fillSavedPassword(name);
  password?.focus();
}

export function bindLoginHistory() {
  const { input, list, toggle } = els();
  if (!input || !list) return;
  input.addEventListener('focus', () => openDropdown({ onlyWithEntries: true }));
  input.addEventListener('input', () => {
    openDropdown();
    const typed = input.value.trim();
    // The keychain knows the name as it was remembered, whatever case is typed now.
    const known = rememberedNames().find((n) => same(n, typed));
    if (known) fillSavedPassword(known);
  });
  toggle?.addEventListener('mousedown', (e) => {
    e.preventDefault();
    if (isShown(list)) closeDropdown();
    else openDropdown();
  });
}
