// Every server setting the client reads, where a user meets it: a setting the server left out, or sent
// empty, works as its default does, and its other value shows. One row per place that reads a setting;
// each probe starts the place afresh, has the server send its settings ("server-settings") and reads
// what the user sees or what the server is sent.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { exposeWindow, installDom } from './support/dom.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { serverSocket } from './support/server-events.mjs';
import { flush, tick } from './support/wait.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { initAdminSettings, startAdminPanel } from '../../web/native/admin/admin-panel.js';
import { startEmojiManager, drawEmojiList } from '../../web/native/admin/emoji-manager.js';
import { openSoundManager, startSoundManager } from '../../web/native/admin/sound-manager.js';
import { DmCall } from '../../web/native/calls/dm-call.js';
import { dmState } from '../../web/native/dm/dm-registry.js';
import { startDms } from '../../web/native/dm/dm-start.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { startDmCallBindings } from '../../web/native/windows/dm-call-bindings.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { startUserMenu } from '../../web/native/people/user-menu.js';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startRoomManagement } from '../../web/native/rooms/room-manage-events.js';
import { closeAllRoomWindows, showRoomWindow } from '../../web/native/rooms/room-window.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';

const MB = 1024 * 1024;
const CODE = 'dm-demo-river';
const river = { id: 2, username: 'river', display_name: 'River', status: 'online' };
const DM = { code: CODE, id: 1001, is_dm: true, unreadCount: 0, dm_target: river, latestMessageId: 2 };

// Two windows: a conversation's pop-out, and the main window with the page scripts that keep the theme.
const conversation = installDom({ url: `http://127.0.0.1/index.html?popout=dm&code=${CODE}` });
globalThis.CSS = window.CSS = { escape: (t) => t };
startDms();
await startDmCallBindings(DmCall);
const main = installDom({ scripts: ['js/theme-init.js', 'js/dark-theme-policy.js'] });
const { fw, hub } = frameworkDouble({ label: 'main' });
useFramework(fw);
startRooms();
startRoomManagement();
startComposers();
startUserMenu();
startDms();
startEmojiManager();
startSoundManager();
startAdminPanel({ closeWindow: () => {} });

const $ = (id) => document.getElementById(id);
const LOBBY = { id: 10, code: 'lobby', name: 'Lobby', is_member: true, voice_enabled: 0, created_by: 9 };
let socket;
let played;
let conversations = 0;

beforeEach(() => {
  exposeWindow(main);
  closeAllRoomWindows();
  mock.timers.reset();
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: new Date(2026, 0, 10, 12).getTime() });
  resetClientState();
  resetNotifications();
  localStorage.clear();
  sessionStorage.setItem('zomel_token', 'tok');
  ServerPicker.base = 'http://127.0.0.1:4000';
  clientState.me = { id: 1, username: 'demo', display_name: 'Demo', status: 'online', isAdmin: true, effectiveLevel: 100 };
  clientState.channels = [{ ...LOBBY }, { ...DM }];
  clientState.dmCodes.add(DM.code);
  globalThis.ZomelSFX = { play: (name) => { played.push(name); return true; } };
});
afterEach(() => {
  closeAllRoomWindows();
  mock.timers.reset();
  delete globalThis.ZomelSFX;
});

// The server's settings as it sends them, on the window's connected socket.
function serve(settings) {
  socket = serverSocket();
  socket.fire('server-settings', settings);
}
const said = () => notifications.list.map((n) => n.message);
const menuLabels = () => [...document.querySelectorAll('.user-context-menu button')].map((b) => b.textContent);

// A right-click on another member's row in the room's member list: the user menu's entries.
async function memberMenu() {
  showRoomWindow(clientState.channels[0], []);
  socket.fire('room-modal-online-users', { channelCode: 'lobby', users: [{ id: 1, username: 'demo' },
    { id: 2, username: 'river', display_name: 'River', badgeTiers: ['gold'] }] });
  await tick(1300);
  const row = $('room-float-sidebar-users-lobby').querySelector('[data-user-id="2"]');
  row.dispatchEvent(new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  return menuLabels();
}

// The conversation pop-out shown with its history: the partner's line and one of the user's.
let conversationStarted = false;
async function openConversation() {
  exposeWindow(conversation);
  const st = dmState(CODE);
  for (const timer of st.readTimers.values()) clearTimeout(timer);
  st.readTimers.clear();
  Object.assign(st, { unreadCount: 0, otherReadUpTo: 0, pendingFile: null, dmTarget: river });
  document.getElementById(`dm-float-messages-${CODE}`)?.replaceChildren();
  if (!conversationStarted) runFeatures('channels-list', clientState.channels);
  conversationStarted = true;
  st.visible = true;
  st.pendingAutoShow = CODE;
  document.hasFocus = () => true;
  const line = (id, user) => ({ id, user_id: user.id, username: user.username, content: `m${id}`, created_at: new Date().toISOString() });
  runFeatures('message-history', { channelCode: CODE, messages: [line(1, clientState.me), line(2, river)], dmReadReceipts: { otherReadUpTo: 1 } });
  await flush();
  return (name) => document.getElementById(`dm-float-${name}-${CODE}`);
}

// The room composer: a file chosen with the attach button and sent; the notice it gave, if any.
async function sendFile(size) {
  routeFetch({ '/api/upload-file': { body: { url: '/uploads/big.bin', isImage: false, originalName: 'big.bin', fileSize: size } } });
  showRoomWindow(clientState.channels[0], []);
  const input = $('room-float-file-input-lobby');
  Object.defineProperty(input, 'files', { value: [new File([new Uint8Array(size)], 'big.bin')], configurable: true });
  input.dispatchEvent(new window.Event('change'));
  $('room-float-send-btn-lobby').click();
  await flush();
  return { notice: said()[0] ?? null, sent: socket.emitted.filter((e) => e.event === 'send-message').length };
}

// The administration panel opened on these settings, saved untouched and opened again: what the
// control shows each time.
const adminForm = (id) => async () => {
  const read = () => {
    initAdminSettings();
    const c = $(id);
    return c.type === 'checkbox' ? c.checked : c.value;
  };
  const shown = read();
  $('admin-save-btn').click();
  await flush();
  for (const e of socket.emitted) e.ack?.({ success: true });
  await flush();
  return { shown, afterSave: read() };
};
// A feature switch saves itself when changed; opening the panel only shows it.
const adminSwitch = (id) => () => {
  initAdminSettings();
  return $(id).checked;
};
const SWITCH_IDS = { dm_auto_popup: 'dm-auto-popup-toggle', dm_sound_alerts: 'dm-sound-alerts-toggle',
  dm_read_status: 'dm-read-status-toggle', dm_attachments_enabled: 'dm-attachments-toggle', voice_global_enabled: 'voice-global-toggle',
  camera_global_enabled: 'camera-global-toggle', screen_share_global_enabled: 'screen-share-global-toggle',
  link_preview_enabled: 'link-preview-toggle', chat_lite_enabled: 'chat-lite-toggle', remote_control_enabled: 'remote-control-toggle',
  co_mic_enabled: 'co-mic-toggle', services_enabled: 'services-enabled-toggle' };
const form = (key, id, def, other) => ({ key, where: `the administration panel's "${id}"`, def, other, probe: adminForm(id) });
const toggle = (key, id, def, other) => ({ key, where: `the administration panel's "${id}"`, def, other, probe: adminSwitch(id) });

// key; where it is read; its default (undefined: the default is the key left out); another value; the probe.
const SETTINGS = [
  { key: 'services_enabled', where: 'the room menu\'s services items', def: 'false', other: 'true',
    probe: () => [...showRoomWindow(clientState.channels[0], []).querySelectorAll('.room-menu-services-item')].map((e) => e.style.display) },
  { key: 'services_enabled', where: 'the member list\'s subscription badge', def: 'false', other: 'true',
    probe: async () => {
      showRoomWindow(clientState.channels[0], []);
      socket.fire('room-modal-online-users', { channelCode: 'lobby', users: [{ id: 2, username: 'river', badgeTiers: ['gold'] }] });
      await tick(1300);
      return [...$('room-float-sidebar-users-lobby').querySelectorAll('.user-item-badge')].map((b) => b.title);
    } },
  { key: 'services_enabled', where: 'the user menu\'s gifts', def: 'false', other: 'true',
    probe: async () => (await memberMenu()).includes('Send a Gift ▸') },
  { key: 'remote_control_enabled', where: 'the user menu', def: 'false', other: 'true',
    probe: async () => (await memberMenu()).includes('Request Remote Control') },
  { key: 'co_mic_enabled', where: 'the mic holder\'s user menu', def: 'false', other: 'true',
    probe: async () => {
      provide({ roomVoiceFacts: () => ({ micOwner: 1, inVoice: [2] }) });
      clientState.channels[0].podcast_enabled = 1;
      return (await memberMenu()).some((l) => l.endsWith('Invite to mic'));
    } },
  { key: 'dm_auto_popup', where: 'a message arriving in a conversation', def: 'true', other: 'false',
    probe: async () => {
      // A conversation of its own each time: an open one is not opened again.
      const code = `dm-demo-friend${++conversations}`;
      clientState.channels.push({ ...DM, code });
      clientState.dmCodes.add(code);
      socket.fire('new-message', { channelCode: code, message: { id: 9, user_id: 2, username: 'river', content: 'hi' } });
      await flush();
      return hub.callsOf('plugin:webview|create_webview_window').length;
    } },
  { key: 'dm_sound_alerts', where: 'a message arriving in a conversation', def: 'true', other: 'false',
    probe: async () => {
      socket.fire('new-message', { channelCode: DM.code, message: { id: 9, user_id: 2, username: 'river', content: 'hi' } });
      await flush();
      return [...played];
    } },
  { key: 'dm_read_status', where: 'a conversation\'s reads and "Seen"', def: 'true', other: 'false',
    probe: async () => {
      const part = await openConversation();
      window.dispatchEvent(new window.Event('focus'));
      await tick(600);
      return { reads: socket.emitted.filter((e) => e.event === 'mark-read').length, seen: part('messages').querySelectorAll('.dm-seen-indicator').length };
    } },
  { key: 'dm_attachments_enabled', where: 'a screenshot pasted into a conversation', def: 'true', other: 'false',
    probe: async () => {
      const part = await openConversation();
      globalThis.URL.createObjectURL ??= () => 'blob:x';
      const e = new window.Event('paste', { bubbles: true, cancelable: true });
      e.clipboardData = { files: [new File([new Uint8Array([1])], 'shot.png', { type: 'image/png' })], getData: () => '' };
      part('input').dispatchEvent(e);
      return { notice: said()[0] ?? null, queued: dmState(CODE).pendingFile?.name ?? null };
    } },
  // An administrator may call whatever the switches say.
  ...['voice_global_enabled', 'camera_global_enabled'].map((key) => ({ key, where: 'a conversation\'s call button', def: 'true',
    other: 'false', before: () => { clientState.me.isAdmin = false; }, probe: async () => {
      const part = await openConversation();
      seams.refreshDmCallButton(CODE);
      return part('call-btn').style.display;
    } })),
  { key: 'room_button_shape', where: 'the page', def: 'rounded', other: 'rectangular',
    probe: () => document.documentElement.getAttribute('data-room-btn') },
  { key: 'room_design', where: 'the page', def: 'stage', other: 'studio',
    probe: () => document.documentElement.getAttribute('data-room-design') },
  // The permission as last received was a refusal: the server's new settings decide.
  { key: 'dark_theme_enabled', where: 'the theme buttons', def: 'true', other: 'false',
    before: () => localStorage.setItem('zomel_dark_theme_enabled', 'false'),
    probe: () => [window.isDarkThemeDisabled(), localStorage.getItem('zomel_dark_theme_enabled')] },
  { key: 'max_upload_mb', where: 'a room attachment of 25.5 MB', def: '25', other: '30',
    probe: () => sendFile(25.5 * MB) },
  { key: 'max_emoji_kb', where: 'the emoji manager\'s upload', def: '256', other: '512',
    probe: async () => {
      routeFetch({ '/api/upload-emojis': { body: { uploaded: ['big'] } }, '/api/emojis': { body: { emojis: [] } } });
      const png = new Uint8Array(300 * 1024);
      png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      const input = $('emoji-bulk-input');
      Object.defineProperty(input, 'files', { value: [new File([png], 'big.png', { type: 'image/png' })], configurable: true });
      input.dispatchEvent(new window.Event('change'));
      await flush();
      return said().at(-1);
    } },
  { key: 'emoji_size', where: 'the emoji manager\'s list', def: undefined, other: 'xl',
    probe: () => {
      setCustomEmoji([{ name: 'wave', url: '/uploads/wave.png' }]);
      $('emoji-modal').style.display = '';
      drawEmojiList();
      return [...$('emoji-modal').querySelectorAll('img.custom-emoji')].map((i) => i.className);
    } },
  { key: 'max_sound_kb', where: 'the sound manager\'s upload', def: '1024', other: '2048',
    probe: async () => {
      routeFetch({ '/api/sounds': { body: { sounds: [] } }, '/api/upload-sound': { body: { ok: true } } });
      openSoundManager();
      const mp3 = new Uint8Array(1500 * 1024);
      mp3.set([0x49, 0x44, 0x33]);
      Object.defineProperty($('sound-upload-input'), 'files', { value: [new File([mp3], 'a.mp3', { type: 'audio/mpeg' })], configurable: true });
      $('sound-upload-name').value = 'a';
      $('sound-upload-btn').click();
      await flush();
      return said().filter((t) => /larger/.test(t));
    } },
  form('server_name', 'server-name-input', 'QuelVANE', 'Hub'),
  form('server_title', 'server-title-input', '', 'Welcome'),
  form('member_visibility', 'member-visibility-select', 'online', 'all'),
  form('cleanup_enabled', 'cleanup-enabled', 'false', 'true'),
  form('cleanup_max_age_days', 'cleanup-max-age', '0', '30'),
  form('cleanup_max_size_mb', 'cleanup-max-size', '0', '500'),
  form('gatekeeper_enabled', 'gatekeeper-enabled', 'false', 'true'),
  form('max_upload_mb', 'max-upload-mb', '25', '30'),
  form('max_sound_kb', 'max-sound-kb', '1024', '2048'),
  form('max_emoji_kb', 'max-emoji-kb', '256', '512'),
  form('max_poll_options', 'max-poll-options', '10', '5'),
  form('update_banner_admin_only', 'update-banner-admin-only', 'false', 'true'),
  form('default_theme', 'default-theme-select', '', 'daylight'),
  form('dark_theme_enabled', 'dark-theme-enabled-toggle', 'true', 'false'),
  form('username_prefix_enabled', 'username-prefix-enabled', 'false', 'true'),
  form('native_latest_version', 'native-latest-version-input', '', '2.0.0'),
  form('native_min_version', 'native-min-version-input', '', '1.5.0'),
  form('native_download_url', 'native-download-url-input', '', 'https://get.example/app'),
  form('native_release_notes', 'native-release-notes-input', '', 'Fixes'),
  form('qv_conversion_rate', 'qv-conversion-rate', '1', '2'),
  form('points_per_hour', 'points-per-hour', '0', '5'),
  form('referral_enabled', 'referral-enabled-toggle', 'true', 'false'),
  form('referral_reward_qv', 'referral-reward-qv', '1000', '500'),
  form('referral_batch_size', 'referral-batch-size', '10', '5'),
  form('referral_active_days', 'referral-active-days', '14', '7'),
  form('room_button_shape', 'room-button-shape-select', 'rounded', 'rectangular'),
  form('room_design', 'room-design-select', 'stage', 'studio'),
  ...['dm_auto_popup', 'dm_sound_alerts', 'dm_read_status', 'dm_attachments_enabled', 'voice_global_enabled',
    'camera_global_enabled', 'screen_share_global_enabled', 'link_preview_enabled', 'chat_lite_enabled']
    .map((key) => toggle(key, SWITCH_IDS[key], 'true', 'false')),
  ...['remote_control_enabled', 'co_mic_enabled', 'services_enabled'].map((key) => toggle(key, SWITCH_IDS[key], 'false', 'true')),
];

test('a server setting left out or sent empty works as its default', async (t) => {
  for (const row of SETTINGS) {
    await t.test(`${row.key}: ${row.where}`, async () => {
      const seen = {};
      const cases = { absent: {}, empty: { [row.key]: '' }, other: { [row.key]: row.other } };
      if (row.def !== undefined) cases.default = { [row.key]: row.def };
      for (const [name, settings] of Object.entries(cases)) {
        resetNotifications();
        closeAllRoomWindows();
        hub.calls.length = 0;
        played = [];
        exposeWindow(main);
        row.before?.();
        serve(settings);
        seen[name] = await row.probe();
      }
      assert.deepEqual(seen.empty, seen.absent, 'empty as left out');
      if (row.def !== undefined) assert.deepEqual(seen.absent, seen.default, 'left out as its default');
      assert.notDeepEqual(seen.other, seen.absent, `${row.other} shows`);
    });
  }
});
