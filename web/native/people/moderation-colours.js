// The administrator's Revoke Color dialog: the target's colour holdings listed as rows, each revoked
// (or all at once) with a two-click confirmation; every wait for the server is bounded.
import { isConnected, NO_RESPONSE, request } from '../net/socket.js';
import { button, el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { hex6Colour } from '../util/colour.js';
import { dialogFrame } from './moderation-frame.js';
import { text } from '../messages/message-basics.js';

const LOAD_MS = 8000;
const REVOKE_MS = 10000;
const ARM_MS = 3500;
const DAY_MS = 86400000;

const isTimeout = (ack) => ack.success === false && ack.error === NO_RESPONSE.error;

export function expiryText(expiresAt, now = Date.now()) {
  if (!expiresAt) return 'No expiry';
  const t = new Date(expiresAt).getTime();
  if (Number.isNaN(t)) return 'No expiry';
  const days = Math.ceil((t - now) / DAY_MS);
  const left = days <= 1 ? 'Ends within a day' : `${days} days left`;
  return `${left} · ${new Date(t).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' })}`;
}

// The rows of a holdings record, in the order the dialog lists them.
export function colourRows(holdings, now = Date.now()) {
  const h = holdings && typeof holdings === 'object' ? holdings : {};
  const rows = [];
  const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
  if (h.user && typeof h.user === 'object') {
    const paused = list(h.user.paused).map((p) => text(p.name)).filter(Boolean);
    rows.push({ title: `${text(h.user.name)} — Name Color`, color: h.user.color, request: { kind: 'user' },
      sub: expiryText(h.user.expires_at, now) + (paused.length ? ` · also removes queued: ${paused.join(', ')}` : '') });
  }
  if (h.namecolor && typeof h.namecolor === 'object') {
    rows.push({ title: `${text(h.namecolor.name)} — Custom Name Color`, color: h.namecolor.color, request: { kind: 'namecolor' },
      sub: expiryText(h.namecolor.expires_at, now) });
  }
  for (const hl of list(h.highlights)) {
    rows.push({ title: `${text(hl.name)} — Message Highlight${hl.active ? ' (showing)' : ''}`, color: hl.color,
      request: { kind: 'highlight', tier: hl.tier }, sub: expiryText(hl.expires_at, now) });
  }
  for (const r of list(h.rooms)) {
    rows.push({ title: `${text(r.name)} — Room Color`, color: r.color, request: { kind: 'room', roomId: r.room_id },
      sub: `#${text(r.room_name)} · ${expiryText(r.expires_at, now)}` });
  }
  return rows;
}

// First click arms the button, a second within 3.5 s acts; later it falls back to its label (kept in
// data-label, so the list can relabel it).
function twoStep(b, label, armedText, act) {
  let timer = null;
  b.dataset.label = label;
  b.textContent = label;
  b.addEventListener('click', () => {
    if (b.classList.contains('revoke-color-armed')) {
      clearTimeout(timer);
      b.classList.remove('revoke-color-armed');
      act();
      return;
    }
    b.classList.add('revoke-color-armed');
    b.textContent = armedText;
    timer = setTimeout(() => {
      b.classList.remove('revoke-color-armed');
      b.textContent = b.dataset.label;
    }, ARM_MS);
  });
}

function relabel(b, label) {
  b.dataset.label = label;
  if (!b.classList.contains('revoke-color-armed')) b.textContent = label;
}

export function openRevokeColours(t) {
  const f = dialogFrame('revoke-color-dialog', { heading: '🎨 Revoke Color', escape: true });
  const status = el('div', 'qv-mod-status');
  const list = el('div', 'revoke-color-list', 'Loading colors…');
  const close = button('btn btn-secondary', 'Close');
  const all = button('btn danger', 'Revoke All');
  all.disabled = true;
  twoStep(all, 'Revoke All', 'Confirm Revoke All', () => perform({ kind: 'all' }, all));
  f.body.append(el('p', 'qv-mod-line', `User: ${t.name}`),
    el('p', 'qv-mod-hint', 'Revoking removes the color right away on every device. Click a button twice to confirm.'), status, list);
  f.actions.append(close, all);
  close.addEventListener('click', f.close);

  const buttons = () => [...f.card.querySelectorAll('.revoke-color-row button'), all];
  const setStatus = (message, isError = false) => {
    status.textContent = message;
    status.classList.toggle('is-error', isError);
  };

  async function perform(req, b) {
    b.textContent = 'Revoking…';
    for (const x of buttons()) x.disabled = true;
    setStatus('');
    const ack = await request('admin-revoke-color', { userId: t.userId, ...req }, REVOKE_MS);
    if (!f.isOpen()) return;
    if (isTimeout(ack)) {
      setStatus('The server did not answer — reloading the list to show what was revoked.');
      load();
      return;
    }
    if (ack.error) {
      const m = String(ack.error || 'Failed to revoke color.');
      notice(m, 'error');
      setStatus(m, true);
    } else {
      const m = String(ack.message || 'Color revoked.');
      notice(m, 'success');
      setStatus(m);
    }
    if (ack.holdings && typeof ack.holdings === 'object') draw(ack.holdings);
    else load();
  }

  function draw(holdings) {
    const rows = colourRows(holdings);
    if (!rows.length) {
      list.replaceChildren(el('div', 'revoke-color-empty', 'This user has no active colors.'));
    } else {
      list.replaceChildren(...rows.map((row) => {
        const line = el('div', 'revoke-color-row');
        const swatch = el('span', 'revoke-color-swatch');
        if (hex6Colour(row.color)) swatch.style.background = row.color;
        else swatch.title = 'No solid color picked';
        const info = el('div', 'revoke-color-info');
        info.append(el('div', 'revoke-color-title', row.title), el('div', 'revoke-color-sub', row.sub));
        const b = button('btn btn-small danger', 'Revoke');
        twoStep(b, 'Revoke', 'Confirm', () => perform(row.request, b));
        line.append(swatch, info, b);
        return line;
      }));
    }
    all.classList.remove('revoke-color-armed');
    relabel(all, rows.length > 1 ? `Revoke All (${rows.length})` : 'Revoke All');
    all.disabled = !rows.length;
  }

  async function load() {
    list.textContent = 'Loading colors…';
    all.classList.remove('revoke-color-armed');
    all.textContent = all.dataset.label;
    all.disabled = true;
    if (!isConnected()) {
      list.textContent = 'Not connected.';
      return;
    }
    const ack = await request('admin-get-user-colors', { userId: t.userId }, LOAD_MS);
    if (!f.isOpen()) return;
    if (isTimeout(ack)) list.textContent = 'The server did not respond. Close and try again.';
    else if (ack.error || !ack.holdings || typeof ack.holdings !== 'object') list.textContent = String(ack.error || 'Failed to load colors.');
    else draw(ack.holdings);
  }
  load();
  return f;
}
