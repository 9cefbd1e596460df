// TURN / voice relay: the saved or environment settings with their sources, saving, resetting to
// the environment, and a live probe of the typed values. Secrets are never shown or kept here.
import { readJson } from '../net/api.js';
import { timedApi } from './manager-http.js';
import { plainConfirm } from '../ui/dialog.js';
import { byId } from '../util/dom.js';
import { gatherCandidates, probeVerdict } from './turn-probe.js';

const MESSAGE_MS = 4000;
const FIELDS = ['urls', 'username', 'password', 'secret'];
const input = (k) => byId(`turn-${k}-input`);
const SOURCE = { db: 'saved', env: 'from .env' };
let hideTimer = null;

function message(text, ok) {
  const m = byId('turn-status-msg');
  if (!m) return;
  m.textContent = text;
  m.style.color = ok ? 'var(--success, #43b581)' : 'var(--danger, #e5534b)';
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => { m.textContent = ''; }, MESSAGE_MS);
}

function turnFill(view) {
  const f = view?.fields && typeof view.fields === 'object' ? view.fields : null;
  if (!f) return;
  for (const k of ['urls', 'username']) { if (input(k)) input(k).value = String(f[k]?.value ?? ''); }
  for (const k of ['password', 'secret']) {
    const i = input(k);
    if (!i) continue;
    i.value = '';
    i.placeholder = f[k]?.configured ? `current: ${f[k].preview ?? ''} — blank keeps it` : k === 'password' ? 'not set' : 'not set (optional)';
  }
  for (const k of FIELDS) { const s = byId(`turn-${k}-src`); if (s) s.textContent = SOURCE[f[k]?.source] || 'not set'; }
  const state = byId('turn-active-state');
  if (state) state.textContent = view.relayActive ? `Relay active · ${view.mode ?? ''} auth` : 'STUN only — no relay';
}

export async function loadTurn() {
  try {
    const res = await timedApi('/api/admin/turn', { auth: true });
    if (res.ok) turnFill(await readJson(res));
  } catch { /* the section stays as it was */ }
}

// What Save sends: urls and username when given, else cleared; secrets only when typed.
function turnSaveBody(values) {
  const fields = {};
  const clear = [];
  for (const k of ['urls', 'username']) { const v = String(values[k] ?? '').trim(); if (v) fields[k] = v; else clear.push(k); }
  for (const k of ['password', 'secret']) if (values[k]) fields[k] = values[k];
  return { fields, clear };
}

async function saveTurn(body) {
  try {
    const res = await timedApi('/api/admin/turn', { method: 'POST', auth: true, json: body });
    const out = await readJson(res);
    if (res.ok && out.ok) { message('Saved — new calls use the updated relay.', true); loadTurn(); } else message(out.error || 'Save failed', false);
  } catch {
    message('Network error', false);
  }
}

async function testTurn() {
  const btn = byId('turn-test-btn');
  const out = byId('turn-test-result');
  const label = btn.textContent;
  btn.textContent = 'Testing…';
  btn.disabled = true;
  out.textContent = 'Requesting credentials…';
  try {
    const fields = Object.fromEntries(FIELDS.map((k) => [k, k === 'urls' || k === 'username' ? (input(k)?.value || '').trim() : input(k)?.value || '']));
    const res = await timedApi('/api/admin/turn/test', { method: 'POST', auth: true, json: { fields } });
    const cfg = await readJson(res);
    if (!res.ok || cfg.error || !Array.isArray(cfg.iceServers)) { out.textContent = `✗ ${cfg.error || 'Could not build test config'}`; return; }
    out.textContent = `Dialing ${(Array.isArray(cfg.urls) ? cfg.urls : []).join(', ')} …`;
    out.textContent = probeVerdict(await gatherCandidates(cfg.iceServers), cfg.mode).text;
  } catch (e) {
    out.textContent = e?.message?.startsWith('RTCPeerConnection unavailable') ? e.message : `✗ ${e?.message || 'Test failed'}`;
  } finally {
    btn.textContent = label;
    btn.disabled = false;
  }
}

export function startTurnSection() {
  byId('turn-save-btn')?.addEventListener('click', () => saveTurn(turnSaveBody(Object.fromEntries(FIELDS.map((k) => [k, input(k)?.value || ''])))));
  byId('turn-clear-btn')?.addEventListener('click', async () => {
    if (!(await plainConfirm("Clear all saved TURN settings and fall back to the server's environment variables?"))) return;
    saveTurn({ fields: {}, clear: [...FIELDS] });
  });
  byId('turn-test-btn')?.addEventListener('click', testTurn);
}
