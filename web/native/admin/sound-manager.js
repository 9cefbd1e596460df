// The sound manager ("sound-manager-modal"): the notification sounds with previews; staff upload
// and delete uploaded ones.
import { isStaff } from '../state/user-rights.js';
import { clientState } from '../state/client-state.js';
import { assetUrl } from '../net/api.js';
import { dialog } from '../ui/dialog.js';
import { button, el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId, hide, show } from '../util/dom.js';
import { checkSound } from './file-checks.js';
import { pathPart } from './manager-rules.js';
import { failure, send } from './manager-http.js';

const modal = () => byId('sound-manager-modal');
const maxKb = () => Number(clientState.serverSettings.max_sound_kb) || 1024;
let playing = null;

async function loadSounds() {
  const box = byId('sound-manager-list');
  if (!box) return;
  box.replaceChildren(el('div', 'modal-empty', 'Loading...'));
  const r = await send('/api/sounds');
  if (!r.ok || !Array.isArray(r.body.sounds)) { box.replaceChildren(el('div', 'modal-empty', 'Failed to load sounds.')); return; }
  const sounds = r.body.sounds.filter((s) => s && typeof s.name === 'string');
  box.replaceChildren();
  if (!sounds.length) { box.append(el('div', 'modal-empty', 'No sounds available.')); return; }
  for (const s of sounds) {
    const row = el('div', 'sound-row');
    const play = button('sound-play', '▶', { label: 'Preview' });
    play.addEventListener('click', () => {
      const url = assetUrl(s.url);
      if (!/^https?:\/\//i.test(url)) return;
      try { playing?.pause(); playing = new Audio(url); playing.play()?.catch?.(() => {}); } catch { /* no audio here */ }
    });
    row.append(el('span', 'sound-name', s.name), play);
    if (isStaff(clientState.me) && String(s.url || '').startsWith('/uploads/')) {
      const del = button('sound-del', '🗑', { label: 'Delete' });
      del.addEventListener('click', async () => {
        const ok = await dialog({ title: 'Delete Sound', text: `Delete "${s.name}"?`, okLabel: 'Delete', danger: true });
        if (ok !== true) return;
        del.disabled = true;
        const res = await send(`/api/sounds/${pathPart(s.name)}`, { method: 'DELETE' });
        if (!res.ok) { del.disabled = false; notice('Failed to delete.', 'error'); return; }
        loadSounds();
      });
      row.append(del);
    }
    box.append(row);
  }
}

async function upload() {
  const file = byId('sound-upload-input')?.files?.[0];
  const bad = await checkSound(file, maxKb());
  if (bad) { notice(bad, 'error'); return; }
  const btn = byId('sound-upload-btn');
  btn.disabled = true;
  const form = new FormData();
  form.append('sound', file, file.name);
  const name = byId('sound-upload-name').value.trim().slice(0, 32);
  if (name) form.append('name', name);
  const r = await send('/api/upload-sound', { method: 'POST', form });
  btn.disabled = false;
  if (r.network) { notice('Network error.', 'error'); return; }
  if (!r.ok) { notice(failure(r, 'Upload failed.'), 'error'); return; }
  byId('sound-upload-input').value = '';
  byId('sound-upload-name').value = '';
  await loadSounds();
  notice('Sound uploaded.', 'success');
}

export function openSoundManager() {
  (isStaff(clientState.me) ? show : hide)(byId('sound-upload-row'));
  show(modal(), 'flex');
  loadSounds();
}

export function startSoundManager() {
  const card = modal()?.querySelector('.modal-card');
  if (card && !card.querySelector('.sound-mgr-intro')) card.querySelector('.modal-header')?.after(el('p', 'modal-text sound-mgr-intro', 'Browse, preview, and manage notification sounds'));
  const name = byId('sound-upload-name');
  if (name) name.maxLength = 32;
  byId('sound-upload-btn')?.addEventListener('click', upload);
  byId('close-sound-manager-btn')?.addEventListener('click', () => { try { playing?.pause(); } catch { /* */ } hide(modal()); });
  modal()?.addEventListener('click', (e) => { if (e.target === modal()) hide(modal()); });
}
