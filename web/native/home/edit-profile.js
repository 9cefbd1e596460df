// Edit Profile: avatar upload and shape, the display name by the rules of the user's tier, the bio.
// A pop-out of its own; in a window without the window factory the same form shows in the page.
import { api, readJson } from '../net/api.js';
import { isConnected } from '../net/socket.js';
import { popoutKind } from '../host/window-kind.js';
import { clientState, updateMe } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { userColour } from '../util/colour.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { openEditProfile as openEditProfileWindow } from '../windows/openers.js';
import { currentWindow, hasWindowFactory, quiet } from '../windows/window-factory.js';
import { AVATAR_SHAPES, initialOf, pictureUrl, shapeClass } from '../identity/identity.js';
import { displayNameRules, planRename } from './display-name.js';
import { drawHeader } from './header.js';

export const AVATAR_MAX_BYTES = 5242880;
const BIO_MAX = 190;
const SAVED_MS = 3000;
const RENAME_CLOSE_MS = 4000;
const SHAPE_KEY = 'zomel_avatar_shape';
const OFFLINE = 'Not connected to the server.';

const editor = { file: null, fileUrl: '', shape: 'circle', rules: { enabled: false }, waitingRename: false, closeTimer: null,
  savedTimer: null, savingAvatar: false, bioTyped: false };

const modal = () => byId('rename-modal');
export const editorOpen = () => isShown(modal());
const recordShape = () => clientState.me?.avatarShape || 'circle';
const emit = (event, payload) => clientState.socket?.emit(event, payload);

function drawPreview() {
  const box = byId('avatar-upload-preview');
  const img = byId('avatar-img-preview');
  if (!box || !img) return;
  box.className = `avatar-upload-preview ${shapeClass(editor.shape)}`;
  box.querySelector('.avatar-initial')?.remove();
  const me = clientState.me || {};
  const url = editor.fileUrl || pictureUrl(me.avatar);
  const showInitial = () => {
    hide(img);
    img.removeAttribute('src');
    if (box.querySelector('.avatar-initial')) return;
    const span = document.createElement('span');
    span.className = 'avatar-initial';
    span.textContent = initialOf(me.displayName || me.username);
    box.style.background = userColour(me) || '';
    box.prepend(span);
  };
  if (!url) { showInitial(); return; }
  box.style.background = '';
  img.onerror = showInitial;
  img.src = url;
  show(img);
}

function markShape() {
  for (const b of byId('avatar-shape-picker')?.querySelectorAll('.avatar-shape-btn') || []) {
    b.classList.toggle('active', b.dataset.shape === editor.shape);
  }
}

function drawBioCount() {
  const bio = byId('edit-profile-bio');
  const count = byId('bio-char-count');
  if (bio && bio.value.length > BIO_MAX) bio.value = bio.value.slice(0, BIO_MAX);
  if (count) count.textContent = `${bio ? bio.value.length : 0}/${BIO_MAX}`;
}

// The name field under the rules of the current tier; the catalogue or subscription may arrive later.
export function applyNameRules() {
  const input = byId('rename-input');
  if (!input) return;
  editor.rules = displayNameRules({ currentLength: input.value.length });
  input.disabled = !editor.rules.enabled;
  if (editor.rules.enabled) {
    input.maxLength = editor.rules.maxLength;
    input.minLength = editor.rules.minLength;
  }
  const hint = byId('rename-hint');
  if (hint) hint.textContent = editor.rules.hint;
}

function drawRemoveButton() {
  const me = clientState.me || {};
  const differs = !!me.displayName && me.displayName !== me.username;
  const button = byId('remove-display-name-btn');
  if (!button) return;
  (differs ? show : hide)(button);
  button.disabled = false;
}

function forgetFile() {
  if (editor.fileUrl) URL.revokeObjectURL?.(editor.fileUrl);
  editor.file = null;
  editor.fileUrl = '';
}

function setSaveStatus(text) {
  const el = byId('avatar-save-status');
  if (el) el.textContent = text;
}

// Opening fills the form from the own record and asks the server for the bio.
export function showEditor() {
  const me = clientState.me;
  if (!me || !modal()) return;
  const input = byId('rename-input');
  if (input) input.value = me.displayName || me.username || '';
  applyNameRules();
  drawRemoveButton();
  const bio = byId('edit-profile-bio');
  if (bio) bio.value = '';
  editor.bioTyped = false;
  drawBioCount();
  forgetFile();
  editor.shape = AVATAR_SHAPES.includes(me.avatarShape) ? me.avatarShape
    : (AVATAR_SHAPES.includes(local.get(SHAPE_KEY)) ? local.get(SHAPE_KEY) : 'circle');
  markShape();
  drawPreview();
  setSaveStatus('');
  const save = byId('save-rename-btn');
  if (save) { save.disabled = false; save.textContent = 'Save'; }
  editor.waitingRename = false;
  show(modal());
  if (isConnected()) emit('get-user-profile', { userId: me.id });
}

// From the home button and the own profile card: the pop-out, or the form in this page.
export function openEditProfile() {
  if (hasWindowFactory() && popoutKind() !== 'editprofile') return openEditProfileWindow();
  showEditor();
  return Promise.resolve(null);
}

function closeEditor() {
  clearTimeout(editor.closeTimer);
  editor.closeTimer = null;
  editor.waitingRename = false;
  if (popoutKind() === 'editprofile') { quiet(() => currentWindow()?.close()); return; }
  hide(modal());
}

export function chooseAvatarFile(file) {
  if (!file) return false;
  if (file.size > AVATAR_MAX_BYTES) { notice('Image too large (max 5 MB)', 'error'); return false; }
  if (!String(file.type || '').startsWith('image/')) { notice('Not an image file', 'error'); return false; }
  forgetFile();
  editor.file = file;
  editor.fileUrl = URL.createObjectURL ? URL.createObjectURL(file) : '';
  drawPreview();
  return true;
}

async function uploadAvatar(file) {
  const form = new FormData();
  form.append('avatar', file);
  const res = await api('/api/upload-avatar', { method: 'POST', auth: true, body: form });
  const body = await readJson(res);
  if (!res.ok || typeof body.url !== 'string' || !body.url) throw new Error(body.error || 'Upload failed');
  return body.url;
}

async function saveShape(shape) {
  const res = await api('/api/set-avatar-shape', { method: 'POST', auth: true, json: { shape } });
  if (!res.ok) throw new Error('Failed to save shape');
}

// Avatar Save: the chosen file, then the shape when it changed. A failure keeps the file chosen; a
// press while a save runs is that save's.
export async function saveAvatar() {
  if (editor.savingAvatar) return false;
  editor.savingAvatar = true;
  try {
    return await saveAvatarNow();
  } finally {
    editor.savingAvatar = false;
  }
}

async function saveAvatarNow() {
  let saved = false;
  try {
    if (editor.file) {
      setSaveStatus('Saving…');
      const url = await uploadAvatar(editor.file);
      updateMe({ avatar: url });
      forgetFile();
      drawHeader();
      drawPreview();
      emit('set-avatar', { url });
      saved = true;
    }
    if (editor.shape !== recordShape()) {
      setSaveStatus('Saving…');
      await saveShape(editor.shape);
      updateMe({ avatarShape: editor.shape });
      local.set(SHAPE_KEY, editor.shape);
      emit('set-avatar-shape', { shape: editor.shape });
      drawHeader();
      saved = true;
    }
  } catch {
    setSaveStatus('Failed to save');
    notice('Failed to save avatar settings', 'error');
    return false;
  }
  if (saved) {
    setSaveStatus('✅ Saved!');
    clearTimeout(editor.savedTimer);
    editor.savedTimer = setTimeout(() => setSaveStatus(''), SAVED_MS);
  }
  return saved;
}

// Save: a changed name goes with "rename-user" (the window then waits for "renamed"), the bio always.
export function saveProfile() {
  if (!isConnected()) { notice(OFFLINE, 'warning'); return false; }
  const me = clientState.me || {};
  const plan = planRename(byId('rename-input')?.value, me.displayName || me.username, editor.rules);
  if (plan.error) { notice(plan.error, 'error'); return false; }
  if (plan.rename) emit('rename-user', { username: plan.rename });
  emit('set-bio', { bio: String(byId('edit-profile-bio')?.value ?? '').slice(0, BIO_MAX) });
  if (!plan.rename) { closeEditor(); return true; }
  const save = byId('save-rename-btn');
  if (save) { save.disabled = true; save.textContent = 'Saving…'; }
  editor.waitingRename = true;
  clearTimeout(editor.closeTimer);
  editor.closeTimer = setTimeout(closeEditor, RENAME_CLOSE_MS);
  return true;
}

function removeDisplayName() {
  const button = byId('remove-display-name-btn');
  if (button) button.disabled = true;
  if (isConnected()) emit('remove-display-name');
}

// "renamed": the form shows the new name; a pop-out that waited for it closes.
export function onRenamed() {
  if (!editorOpen()) return;
  const me = clientState.me || {};
  const input = byId('rename-input');
  if (input) input.value = me.displayName || me.username || '';
  applyNameRules();
  drawRemoveButton();
  if (editor.waitingRename && popoutKind() === 'editprofile') closeEditor();
}

// "user-profile" of the own id fills the bio while the form is open, unless the user has begun typing
// one (a reconnection asks again).
export function onOwnProfile(profile) {
  if (!editorOpen() || editor.bioTyped || !profile || String(profile.id) !== String(clientState.me?.id)) return;
  const bio = byId('edit-profile-bio');
  if (bio) bio.value = typeof profile.bio === 'string' ? profile.bio.slice(0, BIO_MAX) : '';
  drawBioCount();
}

// A profile change of the user while the form is open redraws the preview.
export function refreshEditorPreview() {
  if (editorOpen()) drawPreview();
}

let bound = false;

export function bindEditProfile() {
  if (bound) return;
  bound = true;
  byId('home-edit-profile-btn')?.addEventListener('click', () => openEditProfile());
  byId('avatar-upload-btn')?.addEventListener('click', () => byId('avatar-file-input')?.click());
  byId('avatar-file-input')?.addEventListener('change', (e) => {
    chooseAvatarFile(e.target.files?.[0]);
    e.target.value = '';
  });
  byId('avatar-save-btn')?.addEventListener('click', () => saveAvatar());
  for (const b of byId('avatar-shape-picker')?.querySelectorAll('.avatar-shape-btn') || []) {
    b.addEventListener('click', () => {
      if (!AVATAR_SHAPES.includes(b.dataset.shape)) return;
      editor.shape = b.dataset.shape;
      markShape();
      drawPreview();
    });
  }
  byId('edit-profile-bio')?.addEventListener('input', () => { editor.bioTyped = true; drawBioCount(); });
  byId('save-rename-btn')?.addEventListener('click', () => saveProfile());
  byId('rename-input')?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); saveProfile(); }
  });
  byId('remove-display-name-btn')?.addEventListener('click', removeDisplayName);
  for (const id of ['cancel-rename-btn', 'edit-profile-modal-close']) byId(id)?.addEventListener('click', closeEditor);
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) closeEditor(); });
  byId('edit-profile-modal-min')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
}
