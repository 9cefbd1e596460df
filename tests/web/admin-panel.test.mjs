// The administration panel: who sees which page, the form's values and what Save sends (bounds,
// defaults, unchanged forms, one failure keeping the window), late settings and switch rollback.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { until } from './support/wait.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { changedSettings, currentValue, FORM, formValue } from '../../web/native/admin/panel-form.js';
import { adminVisibility, initAdminSettings, startAdminPanel } from '../../web/native/admin/admin-panel.js';
import { SWITCHES } from '../../web/native/admin/panel-switches.js';
import { dispatch } from '../../web/native/net/events/table.js';

installDom();
let closed = 0;
startAdminPanel({ closeWindow: () => { closed += 1; } });

// A connected socket whose acknowledgements follow answer(event, payload).
function socketAnswering(answer) {
  const sent = [];
  clientState.socket = { connected: true, on() {}, emit(event, payload, ack) {
    sent.push({ event, payload });
    if (typeof ack === 'function') { const a = answer(event, payload); if (a !== undefined) setTimeout(() => ack(a), 0); }
  } };
  return sent;
}
const byId = (id) => document.getElementById(id);
const entry = (key) => FORM.find((e) => e.key === key);
const lastNotice = () => notifications.list[0]?.message;

beforeEach(() => {
  resetClientState();
  resetNotifications();
  closed = 0;
  clientState.me = { id: 3, isAdmin: true, effectiveLevel: 100 };
  // A server that holds every setting of the form.
  clientState.serverSettings = { ...Object.fromEntries(FORM.map((e) => [e.key, e.def])), max_upload_mb: '10', server_name: 'Hub' };
});

test('form values: numbers are clamped whole numbers, texts fall back to their defaults', () => {
  const table = [['max_upload_mb', '5000', '2048'], ['max_upload_mb', 'abc', '1'], ['max_upload_mb', '12.9', '12'],
    ['max_emoji_kb', '10', '64'], ['cleanup_max_age_days', '', '0'], ['server_name', '  ', 'QuelVANE'],
    ['server_name', 'x'.repeat(40), 'x'.repeat(32)], ['qv_conversion_rate', '', '1'], ['referral_batch_size', ' 7 ', '7']];
  for (const [key, raw, want] of table) assert.equal(formValue(entry(key), raw), want, `${key} ${raw}`);
  assert.equal(formValue(entry('cleanup_enabled'), true), 'true');
  assert.equal(currentValue(entry('referral_enabled'), {}), 'true');
  assert.equal(currentValue(entry('referral_enabled'), { referral_enabled: 'no' }), 'true');
  assert.equal(currentValue(entry('room_design'), { room_design: 'odd' }), 'stage');
});

test('a setting the server has not stored counts as empty: Save stores the default the form shows', () => {
  const untouched = (settings) => (e) => (e.kind === 'bool' ? currentValue(e, settings) === 'true' : currentValue(e, settings));
  const sent = changedSettings({}, untouched({})).map((c) => c.key);
  assert.ok(sent.includes('server_name') && sent.includes('max_upload_mb') && sent.includes('cleanup_enabled'));
  assert.deepEqual(changedSettings({}, untouched({})).find((c) => c.key === 'server_name'), { key: 'server_name', value: 'QuelVANE' });
  // Keys whose default is empty stay unsent; the referral numbers, the button shape and the two switches
  // of the form count as their defaults.
  for (const key of ['server_title', 'default_theme', 'native_download_url', 'referral_reward_qv', 'referral_batch_size',
    'referral_active_days', 'room_button_shape', 'referral_enabled', 'room_design']) {
    assert.ok(!sent.includes(key), key);
  }
  assert.ok(sent.includes('qv_conversion_rate') && sent.includes('points_per_hour'));
  // A server that stored every key: an untouched form sends nothing, an emptied text means its default.
  const all = Object.fromEntries(FORM.map((e) => [e.key, e.def]));
  assert.deepEqual(changedSettings(all, untouched(all)), []);
  assert.deepEqual(changedSettings(all, (e) => (e.kind === 'bool' ? currentValue(e, all) === 'true'
    : e.kind === 'number' ? currentValue(e, all) : '')), []);
});

test('Save: changes only, bounded; unchanged closes with "No changes to save."; one failure keeps the window', async () => {
  initAdminSettings();
  let sent = socketAnswering(() => ({ success: true }));
  byId('admin-save-btn').click();
  await until(() => closed === 1, 'the window closed');
  assert.equal(sent.filter((s) => s.event === 'update-server-setting').length, 0);
  assert.equal(lastNotice(), 'No changes to save.');
  assert.equal(closed, 1);

  byId('max-upload-mb').value = '5000';
  byId('max-emoji-kb').value = 'abc';
  sent = socketAnswering((e, p) => (p.key === 'max_emoji_kb' ? { success: false, error: 'Too small' } : { success: true }));
  byId('admin-save-btn').click();
  await until(() => lastNotice() === 'Too small', 'the failure shown');
  assert.deepEqual(sent.filter((s) => s.event === 'update-server-setting').map((s) => s.payload),
    [{ key: 'max_upload_mb', value: '2048' }, { key: 'max_emoji_kb', value: '64' }]);
  assert.equal(lastNotice(), 'Too small');
  assert.equal(closed, 1);

  sent = socketAnswering(() => ({ success: true }));
  byId('admin-save-btn').click();
  await until(() => closed === 2, 'the window closed after saving');
  assert.equal(lastNotice(), 'Settings saved.');
  assert.equal(closed, 2);
});

test('settings that arrive after opening refill only what was not typed into', async () => {
  clientState.serverSettings = {};
  initAdminSettings();
  assert.equal(byId('max-upload-mb').value, '25');
  byId('server-name-input').value = 'Typed';
  byId('server-name-input').dispatchEvent(new window.Event('input'));
  document.getElementById('native-settings-modal').style.display = '';
  dispatch('server-settings', { max_upload_mb: '40', server_name: 'Stored' });
  assert.equal(byId('max-upload-mb').value, '40');
  assert.equal(byId('server-name-input').value, 'Typed');
});

test('a refused or unanswered switch goes back; an accepted one stays', async () => {
  initAdminSettings();
  const voice = SWITCHES.find((s) => s.key === 'voice_global_enabled');
  const box = byId(voice.id);
  assert.equal(box.checked, true);
  socketAnswering(() => ({ success: false }));
  box.checked = false;
  box.dispatchEvent(new window.Event('change'));
  await until(() => !box.disabled, 'the refused answer');
  assert.equal(box.checked, true);
  assert.equal(lastNotice(), 'Could not save that setting');
  const sent = socketAnswering(() => ({ success: true }));
  box.checked = false;
  box.dispatchEvent(new window.Event('change'));
  await until(() => !box.disabled, 'the accepted answer');
  assert.equal(box.checked, false);
  assert.deepEqual(sent[0].payload, { key: 'voice_global_enabled', value: 'false' });
});

test('who sees which admin page', () => {
  const shown = (me) => adminVisibility(me).sections.filter((s) => s.shown).map((s) => s.id);
  const emojiOnly = { id: 9, permissions: ['manage_emojis'] };
  assert.deepEqual(shown(emojiOnly), ['section-emojis']);
  assert.equal(adminVisibility(emojiOnly).title, 'Custom Emojis');
  assert.equal(adminVisibility(emojiOnly).saveBar, false);
  // Save sits outside the administrators' TURN page, so developers have it on their pages too.
  assert.equal(document.getElementById('admin-save-btn').closest('#section-turn'), null);
  const dev = shown({ id: 9, isDev: true });
  assert.equal(dev.includes('section-members'), true);
  assert.equal(dev.includes('section-turn'), false);
  assert.equal(shown({ id: 3, isAdmin: true }).includes('section-turn'), true);
  assert.deepEqual(shown({ id: 1, effectiveLevel: 10 }), []);
  clientState.me = emojiOnly;
  initAdminSettings();
  const items = [...document.querySelectorAll('.settings-nav-item.settings-nav-admin')].filter((i) => i.style.display !== 'none');
  assert.deepEqual(items.map((i) => i.textContent), ['Emojis']);
});

test('the page as the panel shows it: the server icon field, Upload without a file, the Members buttons, the Create Account note', async () => {
  initAdminSettings();
  const field = byId('server-icon-file');
  assert.equal(field.closest('label').textContent.trim(), 'Server icon (square, max 2 MB)');
  assert.equal(field.hidden, false, 'the file is chosen in the field');
  const requests = [];
  const realFetch = globalThis.fetch;
  globalThis.fetch = async (url) => { requests.push(String(url)); return new Response('{}'); };
  byId('server-icon-upload-btn').click();
  await until(() => lastNotice() === 'Choose an image file first.', 'the refusal');
  assert.deepEqual(requests, []);
  globalThis.fetch = realFetch;
  assert.deepEqual(['view-all-members-btn', 'view-bans-btn', 'view-deleted-users-btn'].map((id) => byId(id).textContent),
    ['View All Members', 'View Bans', 'View Deleted Users']);
  assert.equal(byId('section-create-account').querySelector('.settings-hint').textContent,
    'Admin/Dev only — usernames may be 1-50 characters and may contain special characters, bypassing the normal signup rules.');
});
