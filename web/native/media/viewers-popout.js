// The viewers pop-out: who watches the user's own camera and screen in one room.
import { emit, listen, currentWindow } from '../host/framework.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { queryParam } from '../host/window-kind.js';
import { channelOf } from '../state/channels.js';
import { button } from '../ui/elements.js';
import { hexColour, userColour } from '../util/colour.js';

const ASK_AGAIN_MS = [300, 900];

function header() {
  const head = document.createElement('div');
  head.className = 'svm-header';
  head.setAttribute('data-framework-drag-region', '');
  const title = document.createElement('span');
  title.className = 'svm-title';
  title.textContent = 'Viewers';
  const close = button('viewers-popout-close', '✕',
    { title: 'Close', onClick: () => currentWindow()?.close?.().catch?.(() => {}) });
  close.id = 'viewers-popout-close';
  head.append(title, close);
  return head;
}

export function viewerRows(data) {
  if (!data.sharingCam && !data.sharingScreen) return null;
  const seen = new Set();
  const out = [];
  for (const v of [...(data.sharingCam ? data.cam || [] : []), ...(data.sharingScreen ? data.screen || [] : [])]) {
    if (!v || seen.has(v.id)) continue;
    seen.add(v.id);
    out.push(v);
  }
  return out;
}

function draw(body, data) {
  const rows = viewerRows(data);
  if (!rows) {
    body.textContent = 'Not sharing';
    return;
  }
  if (!rows.length) {
    body.textContent = 'No viewers';
    return;
  }
  body.replaceChildren(...rows.map((v) => {
    const row = document.createElement('div');
    row.className = 'svm-row';
    row.textContent = v.username || 'User';
    row.style.color = hexColour(v.subColor) || hexColour(v.roleColor) || userColour(v);
    return row;
  }));
}

export function openViewersView() {
  const view = document.getElementById('viewers-popout-view');
  const code = queryParam('code') || '';
  if (!view || !code) return;
  const name = channelOf(code)?.name;
  document.title = name || 'Viewers';
  const body = document.createElement('div');
  body.className = 'svm-body';
  body.textContent = 'Loading…';
  view.replaceChildren(header(), body);
  view.style.display = 'flex';
  listen('room-viewers-data', (ev) => {
    const data = ev?.payload;
    if (data && data.code === code) draw(body, data);
  });
  emit('room-viewers-request', { code });
  for (const ms of ASK_AGAIN_MS) setTimeout(() => emit('room-viewers-request', { code }), ms);
}

export const startViewersPopout = () => registerPopoutView('viewers', openViewersView);
