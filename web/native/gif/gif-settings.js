// The administrators' "GIF settings" dialog: GIPHY key, content rating and language, picker size, rate
// limit, analytics, access mode and usage (the page global GifSettings { open, close } of
// js/gif-settings.js). It reaches the client only through __gifHost.
import { agreedBody, apiAt } from '../net/http.js';
import { button, el } from '../ui/elements.js';
import { relativeTime, SPACED_UNITS } from '../util/relative-time.js';

const RATINGS = [
  ['g', 'G', 'All ages. Safest choice.'],
  ['pg', 'PG', 'Mild — may need parental guidance.'],
  ['pg-13', 'PG-13', 'Some mature themes, mild language.'],
  ['r', 'R', 'Adult themes, strong language. (Most permissive — GIPHY never returns unrated / explicit content.)'],
];
const MODES = [
  ['free', 'Free for everyone', 'Every member can search and send GIFs.'],
  ['subscription', 'Subscription', 'Only members with a GIF Picker plan (Services ▸ 🎞️ GIF). Admins always.'],
  ['hidden', 'Hidden', 'No GIF button for anyone, admins included. /gif is refused.'],
];
const LANGS = [['en', 'English'], ['tl', 'Filipino / Tagalog'], ['es', 'Spanish'], ['pt', 'Portuguese'], ['fr', 'French'],
  ['de', 'German'], ['it', 'Italian'], ['nl', 'Dutch'], ['ru', 'Russian'], ['uk', 'Ukrainian'], ['pl', 'Polish'],
  ['tr', 'Turkish'], ['ar', 'Arabic'], ['he', 'Hebrew'], ['fa', 'Persian'], ['hi', 'Hindi'], ['bn', 'Bengali'],
  ['id', 'Indonesian'], ['ms', 'Malay'], ['th', 'Thai'], ['vi', 'Vietnamese'], ['ja', 'Japanese'], ['ko', 'Korean'],
  ['sv', 'Swedish'], ['da', 'Danish'], ['no', 'Norwegian'], ['fi', 'Finnish'], ['cs', 'Czech'], ['hu', 'Hungarian'],
  ['ro', 'Romanian']];
const FIELDS = ['rating', 'lang', 'results', 'rateLimit', 'analytics', 'mode'];
const HOUR_MS = 3600000;
const STYLE_ID = 'gif-settings-style';
const STYLE = '.gif-settings-backdrop{position:fixed;inset:0;background:rgba(0,0,0,.45);display:flex;align-items:center;' +
  'justify-content:center}.gif-settings{background:var(--bg-secondary,#1c1c1f);color:inherit;' +
  'width:min(560px,94vw);max-height:88vh;overflow:auto;border-radius:12px;padding:16px}.gif-settings h2{margin:0 0 8px}' +
  '.gif-settings section{margin:12px 0}.gif-settings .gs-line{margin:4px 0}.gif-settings .gs-flash{min-height:1.2em}';

const host = () => window.__gifHost || null;
let open_ = null;  // { backdrop, box, record, edit, busy, typedKey, keyLine, flash, returnFocus }

function call(method, path, body) {
  const h = host();
  return apiAt(h.api(path), { method, token: h.token(), json: body, cache: 'no-store' }).then(agreedBody);
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
// "5 min ago", never a date.
export const USAGE_TIMES = { units: SPACED_UNITS };
const age = (ms) => relativeTime(ms, USAGE_TIMES);

function changed() {
  const r = open_.record;
  const loaded = { rating: r.settings.rating, lang: r.settings.lang, results: Number(r.settings.results),
    rateLimit: Number(r.settings.rateLimit), analytics: !!r.settings.analytics, mode: r.mode };
  const out = {};
  FIELDS.forEach((k) => { if (open_.edit[k] !== loaded[k]) out[k] = open_.edit[k]; });
  return out;
}

const hasChanges = () => Object.keys(changed()).length > 0;

function takeRecord(record) {
  const s = record?.settings && typeof record.settings === 'object' ? record.settings : {};
  record.settings = s;
  open_.record = record;
  open_.edit = { rating: s.rating, lang: s.lang, results: Number(s.results), rateLimit: Number(s.rateLimit),
    analytics: !!s.analytics, mode: record.mode };
}

function radioGroup(name, options, value, onChange) {
  const box = el('div', 'gs-options');
  options.forEach((o) => {
    const label = el('label', 'gs-option');
    const input = el('input');
    input.type = 'radio';
    input.name = name;
    input.value = o[0];
    input.checked = o[0] === value;
    input.addEventListener('change', () => { onChange(o[0]); });
    label.appendChild(input);
    label.appendChild(el('strong', '', ` ${o[1]}`));
    if (o[2]) label.appendChild(el('span', 'gs-hint', ` ${o[2]}`));
    box.appendChild(label);
  });
  return box;
}

function keySection(record) {
  const sec = el('section', 'gs-key');
  sec.appendChild(el('h3', '', 'GIPHY API key'));
  const key = record.key || {};
  sec.appendChild(el('div', 'gs-line', key.set
    ? `${key.masked || ''} ${key.source === 'database' ? 'saved here' : 'from .env'}`
    : 'No key — GIF search is off'));
  const backup = key.envFallback ? 'A backup key is also set in the server\'s .env file; it is used whenever no key is saved here.'
    : 'The server\'s .env file has no backup key (GIPHY_API_KEY).';
  sec.appendChild(el('div', 'gs-hint', `GIF search runs through this server, so members never see the key. ${backup}`));
  open_.keyLine = el('div', 'gs-line gs-key-result');
  if (record.canEditKey) {
    const row = el('div', 'gs-row');
    const input = el('input', 'settings-input gs-key-input');
    input.type = 'password';
    input.maxLength = 100;
    input.autocomplete = 'off';
    input.placeholder = key.set ? 'Paste a new key to replace it' : 'Paste your GIPHY API key';
    input.value = open_.typedKey;
    input.addEventListener('input', () => { open_.typedKey = input.value; });
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); saveKey(); } });
    const eye = button('btn btn-small gs-eye', '👁', { title: 'Show or hide the key' });
    eye.addEventListener('click', () => { input.type = input.type === 'password' ? 'text' : 'password'; });
    row.appendChild(input);
    row.appendChild(eye);
    sec.appendChild(row);
    sec.appendChild(actionButton('Test', 'test', testKey));
    sec.appendChild(actionButton('Save key', 'save-key', saveKey));
    if (key.source === 'database') sec.appendChild(actionButton('Remove saved key', 'remove-key', removeKey));
    sec.appendChild(el('div', 'gs-hint', 'To get a key: sign in at developers.giphy.com, create an API app and copy its key here.'));
  } else {
    sec.appendChild(el('div', 'gs-hint', 'Only admins can view or change the key.'));
    const t = actionButton('Test current key', 'test', testKey);
    if (!key.set) t.disabled = true;
    sec.appendChild(t);
  }
  sec.appendChild(open_.keyLine);
  return sec;
}

function actionButton(label, action, fn) {
  const b = button('btn btn-small', label);
  b.dataset.action = action;
  b.disabled = !!open_.busy;
  b.addEventListener('click', () => { run(b, fn); });
  return b;
}

function draw() {
  const d = open_;
  const scroll = d.box.scrollTop;
  const r = d.record;
  const usage = r.usage || {};
  const key = r.key || {};
  d.box.replaceChildren();
  const head = el('div', 'gs-head');
  head.appendChild(el('h2', '', '🎞️ GIF settings'));
  const x = button('gs-close', '×', { title: 'Close' });
  x.addEventListener('click', () => { close(); });
  head.appendChild(x);
  d.box.appendChild(head);

  const status = el('section', 'gs-status');
  const recentError = usage.lastErrorAt && Date.now() - Number(usage.lastErrorAt) < HOUR_MS;
  const state = !key.set ? 'Not configured' : recentError ? 'Errors in the last hour' : 'Ready';
  status.appendChild(el('div', 'gs-line', `GIF search: ${state}`));
  const mode = MODES.find((m) => m[0] === r.mode);
  status.appendChild(el('div', 'gs-line', `Who can use it: ${mode ? mode[1] : String(r.mode || '')}`));
  const source = key.source === 'database' ? 'Saved here' : key.source === 'env' ? 'Server .env file' : '—';
  status.appendChild(el('div', 'gs-line', `Key source: ${source}`));
  d.box.appendChild(status);
  d.box.appendChild(keySection(r));

  const content = el('section', 'gs-content');
  content.appendChild(el('h3', '', 'Content'));
  const allowed = Array.isArray(r.ratings) && r.ratings.length ? RATINGS.filter((x) => r.ratings.includes(x[0])) : RATINGS;
  content.appendChild(radioGroup('gs-rating', allowed, d.edit.rating, (v) => { d.edit.rating = v; drawSave(); }));
  const lang = el('select', 'settings-input gs-lang');
  LANGS.forEach((l) => {
    const o = el('option', '', `${l[1]} (${l[0]})`);
    o.value = l[0];
    lang.appendChild(o);
  });
  lang.value = d.edit.lang;
  lang.addEventListener('change', () => { d.edit.lang = lang.value; drawSave(); });
  content.appendChild(lang);
  d.box.appendChild(content);

  const picker = el('section', 'gs-picker');
  picker.appendChild(el('h3', '', 'Picker'));
  picker.appendChild(numberRow('GIFs per load', 8, 50, 1, 'results', (n) => String(n)));
  picker.appendChild(numberRow('Rate limit', 5, 300, 5, 'rateLimit', (n) => `${n}/min`));
  d.box.appendChild(picker);

  const analytics = el('section', 'gs-analytics');
  analytics.appendChild(el('h3', '', 'GIPHY Analytics'));
  const sw = el('input', 'gs-switch');
  sw.type = 'checkbox';
  sw.checked = d.edit.analytics;
  const swText = el('span', 'gs-hint');
  const drawSwitch = () => {
    swText.textContent = sw.checked ? 'On — sends seen / tapped / sent events and the anonymous ID with every search.'
      : 'Off — nothing is reported to GIPHY.';
  };
  sw.addEventListener('change', () => { d.edit.analytics = sw.checked; drawSwitch(); drawSave(); });
  drawSwitch();
  analytics.appendChild(sw);
  analytics.appendChild(swText);
  d.box.appendChild(analytics);

  const acc = el('section', 'gs-access');
  acc.appendChild(el('h3', '', 'Access'));
  acc.appendChild(radioGroup('gs-mode', MODES, d.edit.mode, (v) => { d.edit.mode = v; drawSave(); }));
  const subs = Number(r.subscribers) || 0;
  const plans = Number(r.activePlans) || 0;
  const unsold = r.mode === 'subscription' && !plans ? ' · ⚠️ no active plan — nobody can buy it yet' : '';
  acc.appendChild(el('div', 'gs-line', `${plural(subs, 'active subscriber')} · ${plural(plans, 'active plan')}${unsold}`));
  const plansLink = button('link-btn', 'Edit plans ↗');
  plansLink.addEventListener('click', () => {
    const h = host();
    if (h) h.openExternal(`${h.api('/manage-services.html')}#token=${encodeURIComponent(h.token())}`);
  });
  acc.appendChild(plansLink);
  d.box.appendChild(acc);

  const use = el('section', 'gs-usage');
  use.appendChild(el('h3', '', 'Usage'));
  use.appendChild(el('div', 'gs-hint', `Since ${usage.since ? age(Number(usage.since)) : '—'}`));
  use.appendChild(el('div', 'gs-line', `Searches: ${Number(usage.searches) || 0} · ` +
    `Trending loads: ${Number(usage.trending) || 0} · Errors: ${Number(usage.errors) || 0}`));
  if (usage.lastError) {
    const when = usage.lastErrorAt ? ` (${age(Number(usage.lastErrorAt))})` : '';
    use.appendChild(el('div', 'gs-line', `Last error: ${String(usage.lastError)}${when}`));
  }
  d.box.appendChild(use);

  d.flash = el('div', 'gs-flash');
  d.box.appendChild(d.flash);
  d.saveButton = button('btn btn-primary gs-save', 'Save');
  d.saveButton.addEventListener('click', () => { run(d.saveButton, saveSettings); });
  d.box.appendChild(d.saveButton);
  drawSave();
  d.box.scrollTop = scroll;
}

function numberRow(label, min, max, step, field, shown) {
  const row = el('label', 'gs-row');
  row.appendChild(el('span', '', `${label} `));
  const range = el('input');
  range.type = 'range';
  range.min = String(min);
  range.max = String(max);
  range.step = String(step);
  range.value = String(open_.edit[field]);
  const out = el('output', '', shown(open_.edit[field]));
  range.addEventListener('input', () => {
    open_.edit[field] = Number(range.value);
    out.textContent = shown(open_.edit[field]);
    drawSave();
  });
  row.appendChild(range);
  row.appendChild(out);
  return row;
}

function drawSave() {
  if (open_?.saveButton) open_.saveButton.disabled = !!open_.busy || !hasChanges();
}

function setKeyLine(ok, tested, message) {
  open_.keyLine.textContent = `${ok ? '✓ ' : '✕ '}${tested === 'typed' ? 'Typed key: ' : 'Saved key: '}${String(message || '')}`;
}

function flash(text) {
  if (open_?.flash) open_.flash.textContent = text;
}

// One action at a time; the pressed button is off while it runs.
function run(button, fn) {
  if (!open_ || open_.busy) return;
  const d = open_;
  d.busy = true;
  button.disabled = true;
  drawSave();
  Promise.resolve().then(fn).catch((e) => {
    if (open_ !== d) return;
    const text = e?.message ? e.message : String(e);
    if (d.keyLine && button.dataset.action) d.keyLine.textContent = text;
    flash(text);
  }).then(() => {
    if (open_ !== d) return;
    d.busy = false;
    button.disabled = false;
    drawSave();
  });
}

function testKey() {
  const typed = open_.typedKey.trim();
  return call('POST', '/api/admin/gif-settings/test', typed ? { apiKey: typed } : {}).then((r) => {
    setKeyLine(!!r.ok, r.tested || (typed ? 'typed' : 'saved'), r.message);
    return r;
  });
}

function confirmPlain(text) {
  const h = host();
  return h?.confirm ? h.confirm(text) : Promise.resolve(false);
}

function saveKey() {
  const typed = open_.typedKey.trim();
  if (!typed) {
    open_.keyLine.textContent = 'Paste a key first.';
    return Promise.resolve();
  }
  const d = open_;
  return testKey().then((t) => {
    if (t.ok) return true;
    return confirmPlain(`GIPHY did not accept this key (${String(t.message || '')}).\n\nSave it anyway?`);
  }).then((go) => {
    if (!go) return null;
    const passed = d.keyLine.textContent.startsWith('✓');
    return call('POST', '/api/admin/gif-settings', { apiKey: typed }).then((record) => {
      if (open_ !== d) return;
      d.typedKey = '';
      takeRecord(record);
      draw();
      d.keyLine.textContent = `Key saved${passed ? ' and working.' : '.'}`;
      flash('GIPHY API key saved.');
      if (window.__gifAccessRefresh) window.__gifAccessRefresh();
    });
  });
}

function removeKey() {
  const d = open_;
  const text = d.record.key?.envFallback
    ? 'Remove the saved key? GIF search will fall back to the key in the server .env file.'
    : 'Remove the saved key? GIF search will stop working until a new key is added.';
  return confirmPlain(text).then((go) => {
    if (!go) return null;
    return call('POST', '/api/admin/gif-settings', { clearKey: true }).then((record) => {
      if (open_ !== d) return;
      takeRecord(record);
      draw();
      d.keyLine.textContent = 'Saved key removed.';
      flash('GIPHY API key removed.');
    });
  });
}

function saveSettings() {
  const d = open_;
  const body = changed();
  if (!Object.keys(body).length) return Promise.resolve();
  return call('POST', '/api/admin/gif-settings', body).then((record) => {
    if (open_ !== d) return;
    takeRecord(record);
    draw();
    flash('GIF settings saved.');
    if (window.__gifAccessRefresh) window.__gifAccessRefresh();
  });
}

function onKey(e) {
  if (open_ && e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    close();
  }
}

function open() {
  if (open_) return;
  if (!document.getElementById(STYLE_ID)) {
    const style = el('style');
    style.id = STYLE_ID;
    style.textContent = STYLE;
    document.head.appendChild(style);
  }
  const backdrop = el('div', 'gif-settings-backdrop');
  // Over the GIF pop-over, whose gear opens it.
  backdrop.style.zIndex = String(host().dialogZ());
  const box = el('div', 'gif-settings');
  box.id = 'gif-settings';
  box.setAttribute('role', 'dialog');
  box.appendChild(el('div', 'gs-loading', 'Loading…'));
  backdrop.appendChild(box);
  backdrop.addEventListener('mousedown', (e) => { if (e.target === backdrop) close(); });
  document.body.appendChild(backdrop);
  const d = open_ = { backdrop, box, record: null, edit: {}, busy: false, typedKey: '',
    returnFocus: document.activeElement };
  document.addEventListener('keydown', onKey, true);
  call('GET', '/api/admin/gif-settings').then((record) => {
    if (open_ !== d) return;
    takeRecord(record);
    draw();
  }, (e) => {
    if (open_ !== d) return;
    box.replaceChildren(el('div', 'gs-error', e?.message ? e.message : String(e)));
  });
}

function close() {
  const d = open_;
  if (!d) return Promise.resolve(true);
  const ask = d.record && hasChanges() ? confirmPlain('Discard unsaved GIF settings?') : Promise.resolve(true);
  return ask.then((go) => {
    if (!go || open_ !== d) return false;
    open_ = null;
    document.removeEventListener('keydown', onKey, true);
    d.backdrop.remove();
    if (d.returnFocus?.focus) d.returnFocus.focus();
    return true;
  });
}

export const GifSettings = { open, close };
