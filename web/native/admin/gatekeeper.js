// The gatekeeper's invitation list and the user search of its invite field; answers for an older
// query than the field's text are dropped.
import { clientState } from '../state/client-state.js';
import { onServerEvent } from '../net/events/features.js';
import { el } from '../ui/elements.js';
import { byId, hide, show } from '../util/dom.js';

const SEARCH_MS = 220;
const BLUR_MS = 150;
let timer = null;
const field = () => byId('gatekeeper-username-input');
const results = () => byId('gatekeeper-search-results');
const emit = (e, p) => clientState.socket?.emit(e, p);

function invite(name) {
  const n = String(name ?? '').trim();
  if (!n) return;
  emit('gatekeeper-invite-add', { username: n });
  field().value = '';
  hide(results());
}

function drawList(list) {
  const box = byId('gatekeeper-list');
  if (!box) return;
  box.replaceChildren();
  const rows = (Array.isArray(list) ? list : []).filter((x) => x && typeof x.username === 'string');
  if (!rows.length) { box.append(el('div', 'settings-hint', 'No invited users yet.')); return; }
  for (const r of rows) {
    const row = el('div', 'gatekeeper-row');
    const remove = el('button', 'btn btn-small btn-secondary', 'Remove');
    remove.type = 'button';
    remove.addEventListener('click', () => emit('gatekeeper-invite-remove', { username: r.username }));
    row.append(el('span', 'gatekeeper-name', r.username), remove);
    box.append(row);
  }
}

function drawResults(p) {
  const box = results();
  if (!box || typeof p?.query !== 'string' || p.query !== field().value.trim()) return;
  box.replaceChildren();
  const users = (Array.isArray(p.users) ? p.users : []).filter((u) => u && typeof u.username === 'string');
  if (!users.length) box.append(el('div', 'gatekeeper-result is-empty', 'No matching users'));
  for (const u of users) {
    const row = el('div', `gatekeeper-result${u.invited ? ' is-invited' : ''}`);
    row.append(el('span', '', u.username), el('span', 'gatekeeper-result-tag', u.invited ? 'invited' : '+ invite'));
    if (!u.invited) row.addEventListener('mousedown', (e) => { e.preventDefault(); invite(u.username); });
    box.append(row);
  }
  show(box);
}

export function startGatekeeper() {
  const f = field();
  if (!f) return;
  f.maxLength = 26;
  hide(results());
  const text = byId('gatekeeper-panel');
  if (text && !text.querySelector('.gatekeeper-note')) text.prepend(el('div', 'settings-hint gatekeeper-note', 'When enabled, only the admin and invited users can sign in.'));
  f.addEventListener('input', () => {
    clearTimeout(timer);
    const q = f.value.trim();
    if (!q) { hide(results()); return; }
    timer = setTimeout(() => emit('gatekeeper-user-search', { query: q }), SEARCH_MS);
  });
  f.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); invite(f.value); }
    else if (e.key === 'Escape') hide(results());
  });
  f.addEventListener('blur', () => setTimeout(() => hide(results()), BLUR_MS));
  byId('gatekeeper-add-btn')?.addEventListener('click', () => invite(f.value));
  const add = byId('gatekeeper-add-btn');
  if (add) add.textContent = 'Invite';
  onServerEvent('gatekeeper-list', drawList);
  onServerEvent('gatekeeper-user-search-results', drawResults);
}
