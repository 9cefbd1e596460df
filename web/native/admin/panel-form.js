// The administration panel's settings form: each key's control, kind, bounds and default, filling
// the controls from the server's settings, and what Save sends (only values that differ from what the
// server stored).
import { option } from '../ui/elements.js';
import { request } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';

const SAVE_WAIT_MS = 8000;
const text = (key, id, def = '', max) => ({ key, id, kind: 'text', def, max });
const num = (key, id, lo, hi, def) => ({ key, id, kind: 'number', lo, hi, def });
const bool = (key, id, def) => ({ key, id, kind: 'bool', def });

export const FORM = [
  text('server_name', 'server-name-input', 'QuelVANE', 32),
  text('server_title', 'server-title-input', '', 40),
  text('member_visibility', 'member-visibility-select', 'online'),
  bool('cleanup_enabled', 'cleanup-enabled', 'false'),
  num('cleanup_max_age_days', 'cleanup-max-age', 0, 3650, '0'),
  num('cleanup_max_size_mb', 'cleanup-max-size', 0, 100000, '0'),
  bool('gatekeeper_enabled', 'gatekeeper-enabled', 'false'),
  num('max_upload_mb', 'max-upload-mb', 1, 2048, '25'),
  num('max_sound_kb', 'max-sound-kb', 256, 10240, '1024'),
  num('max_emoji_kb', 'max-emoji-kb', 64, 1024, '256'),
  num('max_poll_options', 'max-poll-options', 2, 25, '10'),
  bool('update_banner_admin_only', 'update-banner-admin-only', 'false'),
  text('default_theme', 'default-theme-select', ''),
  bool('dark_theme_enabled', 'dark-theme-enabled-toggle', 'true'),
  bool('username_prefix_enabled', 'username-prefix-enabled', 'false'),
  text('native_latest_version', 'native-latest-version-input'),
  text('native_min_version', 'native-min-version-input'),
  text('native_download_url', 'native-download-url-input'),
  text('native_release_notes', 'native-release-notes-input', '', 500),
  // The services and layout keys: empty fields fall back to the defaults, compared the same way.
  text('qv_conversion_rate', 'qv-conversion-rate', '1'),
  text('points_per_hour', 'points-per-hour', '0'),
  { key: 'referral_enabled', id: 'referral-enabled-toggle', kind: 'bool', def: 'true', onUnless: 'false' },
  // These four count as their default when the server has not stored them.
  { ...text('referral_reward_qv', 'referral-reward-qv', '1000'), unstored: 'default' },
  { ...text('referral_batch_size', 'referral-batch-size', '10'), unstored: 'default' },
  { ...text('referral_active_days', 'referral-active-days', '14'), unstored: 'default' },
  { ...text('room_button_shape', 'room-button-shape-select', 'rounded'), unstored: 'default' },
  { key: 'room_design', id: 'room-design-select', kind: 'text', def: 'stage', only: ['studio'] },
];

const SELECT_OPTIONS = {
  'member-visibility-select': [['online', 'Online Only'], ['all', 'All Members'], ['none', 'Hidden']],
  'room-button-shape-select': [['rounded', 'Rounded'], ['rectangular', 'Rectangular']],
  'room-design-select': [['studio', 'Studio'], ['stage', 'Stage']],
};

// What the form shows for a key: the server's value, a key it has not stored (or stored empty)
// showing its default.
export function currentValue(entry, settings) {
  const v = settings?.[entry.key];
  if (entry.onUnless) return v === entry.onUnless ? entry.onUnless : entry.def;
  if (entry.only) return entry.only.includes(v) ? v : entry.def;
  if (v === undefined || v === null || v === '') return entry.def;
  return String(v);
}

// What Save compares with: a key the server has not stored counts as empty, so the default the form
// shows for it is stored (the switches and the keys marked so count as their default).
function storedValue(entry, settings) {
  const v = settings?.[entry.key];
  if (entry.onUnless || entry.only || entry.unstored === 'default') return currentValue(entry, settings);
  return v === undefined || v === null ? '' : String(v);
}

// raw: the checkbox state for bool keys, else the field's text.
export function formValue(entry, raw) {
  if (entry.kind === 'bool') return raw ? 'true' : 'false';
  if (entry.kind === 'number') {
    const n = parseInt(String(raw ?? '').trim(), 10);
    return String(Math.max(entry.lo, Math.min(entry.hi, Number.isFinite(n) ? n : entry.lo)));
  }
  const t = String(raw ?? '').trim();
  const v = t || entry.def;
  return entry.max ? v.slice(0, entry.max) : v;
}

export function changedSettings(settings, read) {
  const out = [];
  for (const entry of FORM) {
    const raw = read(entry);
    if (raw === undefined) continue;  // the control is not on this page
    const value = formValue(entry, raw);
    if (value !== storedValue(entry, settings)) out.push({ key: entry.key, value });
  }
  return out;
}

const touched = new Set();  // ids typed into since the last fill
const readControl = (entry) => {
  const c = byId(entry.id);
  if (!c) return undefined;
  return entry.kind === 'bool' ? !!c.checked : c.value;
};

function fillOne(entry, settings) {
  const c = byId(entry.id);
  if (!c) return;
  const v = currentValue(entry, settings);
  if (entry.kind === 'bool') c.checked = v === 'true';
  else c.value = v;
}

export function fillForm(settings = clientState.serverSettings, { untouchedOnly = false } = {}) {
  if (!untouchedOnly) touched.clear();
  for (const entry of FORM) if (!untouchedOnly || !touched.has(entry.id)) fillOne(entry, settings);
  const nord = byId('default-theme-nord-option');
  if (nord) nord.disabled = currentValue(FORM.find((e) => e.key === 'dark_theme_enabled'), settings) === 'false';
}

export function prepareForm() {
  for (const [id, options] of Object.entries(SELECT_OPTIONS)) {
    const s = byId(id);
    if (s && !s.options.length) for (const [v, label] of options) s.append(option(label, v));
  }
  const theme = byId('default-theme-select');
  if (theme && ![...theme.options].some((o) => o.value === '')) theme.prepend(option('None', ''));
  for (const entry of FORM) {
    const c = byId(entry.id);
    if (!c) continue;
    if (entry.max) c.maxLength = entry.max;
    if (entry.kind === 'number') { c.min = String(entry.lo); c.max = String(entry.hi); }
    c.addEventListener(entry.kind === 'bool' || c.tagName === 'SELECT' ? 'change' : 'input', () => touched.add(entry.id));
  }
  byId('dark-theme-enabled-toggle')?.addEventListener('change', (e) => {
    const nord = byId('default-theme-nord-option');
    if (nord) nord.disabled = !e.target.checked;
  });
}

// Resolves true when the window may close.
export async function saveForm() {
  const changes = changedSettings(clientState.serverSettings, readControl);
  if (!changes.length) { notice('No changes to save.', 'info'); return true; }
  const btn = byId('admin-save-btn');
  if (btn) btn.disabled = true;
  const answers = await Promise.all(changes.map((c) => request('update-server-setting', c, SAVE_WAIT_MS)));
  if (btn) btn.disabled = false;
  const failed = answers.filter((a) => !a || a.success === false || a.error);
  if (failed.length) {
    const texts = failed.map((a) => a?.error).filter(Boolean);
    notice(texts.length ? texts.join(' ') : 'Some settings failed to save.', 'error');
    return false;
  }
  for (const c of changes) clientState.serverSettings = { ...clientState.serverSettings, [c.key]: c.value };
  touched.clear();
  notice('Settings saved.', 'success');
  return true;
}
