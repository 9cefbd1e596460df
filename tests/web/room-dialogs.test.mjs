// The small room dialogs and the menu bar in jsdom: Set Room Topic and the greeter when offline,
// the shortcuts sheet, the friend invitation pop-up, the menus and view options, and Room Options
// with lists that are not lists and the settings it sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root } from './support/dom.mjs';
import { roomWorld, part, $ } from './support/room-manage.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { clientState } from '../../web/native/state/client-state.js';
import { local } from '../../web/native/state/storage.js';
import { closeModal } from '../../web/native/ui/modal.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { toggleTopicDialog } from '../../web/native/rooms/topic-dialog.js';
import { toggleGreeterDialog } from '../../web/native/rooms/greeter-dialog.js';
import { toggleShortcutsSheet } from '../../web/native/rooms/shortcuts-sheet.js';
import { closeInvitePopup, invitePopupPlace, toggleInvitePopup } from '../../web/native/rooms/invite-popup.js';
import { popoverZ } from '../../web/native/ui/stacking.js';
import { toggleRoomOptions } from '../../web/native/rooms/room-options.js';
import { showRoomWindow } from '../../web/native/rooms/room-window.js';
import { seams } from '../../web/native/core/seams.js';
import { startGameLines } from '../../web/native/games/game-lines.js';
import { flush } from './support/wait.mjs';

const ADMIN = { id: 3, username: 'admin', isAdmin: true };
const click = (el) => el.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
const key = (el, k, extra = {}) => el.dispatchEvent(new window.KeyboardEvent('keydown', { key: k, bubbles: true, ...extra }));

test('Set Room Topic: only with the right; Ctrl+Enter sends the trimmed topic; offline it stays open with its text', () => {
  roomWorld({ me: { id: 1, username: 'demo' } });
  assert.equal(toggleTopicDialog('lobby'), null);
  assert.equal($('room-set-topic-modal'), null, 'no dialog without any of the four rights');

  const w = roomWorld({ me: ADMIN, connected: false });
  toggleTopicDialog('lobby');
  const area = document.querySelector('#room-set-topic-modal textarea');
  assert.equal(area.value, 'Say hello');
  assert.equal(area.placeholder, 'Enter a topic for this room…');
  assert.equal(document.activeElement, area);
  area.value = '  new topic  ';
  click(document.querySelector('.room-topic-save'));
  assert.ok($('room-set-topic-modal'), 'still open');
  assert.equal(document.querySelector('#room-set-topic-modal .qv-status').textContent, 'Not connected to the server.');
  assert.ok(document.querySelector('#room-set-topic-modal .qv-status').classList.contains('is-warning'));
  assert.equal(area.value, '  new topic  ', 'nothing typed is lost');
  w.socket.connected = true;
  key(area, 'Enter', { ctrlKey: true });
  assert.deepEqual(w.sent('set-channel-topic'), [{ code: 'lobby', topic: 'new topic' }]);
  assert.equal($('room-set-topic-modal'), null);
  toggleTopicDialog('lobby');
  toggleTopicDialog('lobby');
  assert.equal($('room-set-topic-modal'), null, 'a second call closes it');
  toggleTopicDialog('lobby');
  click(document.querySelector('.room-topic-clear'));
  click(document.querySelector('.room-topic-save'));
  assert.deepEqual(w.sent('set-channel-topic').at(-1), { code: 'lobby', topic: '' }, 'an empty topic clears it');
  toggleTopicDialog('lobby');
  key(document, 'Escape');
  assert.equal($('room-set-topic-modal'), null);
});

test('the greeter: an unreadable configuration gives no segments; offline Save keeps the dialog; who may open it', () => {
  roomWorld({ me: { id: 4, username: 'kagawad', permissions: [] } });
  assert.equal(toggleGreeterDialog('lobby'), null);
  const w = roomWorld({ me: { id: 7, username: 'maker', permissions: ['create_channel'] }, connected: false,
    channel: { greeter_enabled: 1, greeter_config: '{"segments": [oops' } });
  const m = toggleGreeterDialog('lobby');
  assert.ok(m, 'a "create_channel" holder edits the greeter');
  assert.equal(document.querySelector('#greeter-modal .greeter-field').childNodes.length, 0);
  assert.equal(document.querySelector('#greeter-modal .greeter-preview-empty').textContent,
    'Nothing yet — type a message below or attach an image.');
  assert.equal(document.querySelector('#greeter-modal .greeter-counter').textContent, '0/500');
  assert.equal(document.querySelector('#greeter-modal .greeter-enable input').checked, true);
  click(document.querySelector('.greeter-save'));
  assert.ok($('greeter-modal'));
  assert.equal(document.querySelector('#greeter-modal .greeter-status').textContent, 'Not connected to the server.');
  w.socket.connected = true;
  click(document.querySelector('.greeter-save'));
  assert.deepEqual(w.sent('update-channel-greeter-settings'), [{ channelId: 10, greeter_enabled: true,
    greeter_config: { segments: [], image_url: null } }]);
  assert.equal($('greeter-modal'), null);
});

test('the shortcuts sheet: groups, key caps joined by "+", "Got it" focused and closing', () => {
  roomWorld();
  toggleShortcutsSheet();
  const groups = [...document.querySelectorAll('#room-shortcuts-modal .shortcuts-group-title')].map((g) => g.textContent);
  assert.deepEqual(groups, ['Messaging', 'Voice', 'Moderation', 'Chat commands — type in the message box']);
  const rows = [...document.querySelectorAll('#room-shortcuts-modal .shortcuts-row')];
  assert.equal(rows.length, 20);
  assert.equal(rows[1].textContent, 'Shift+EnterNew line');
  assert.equal(rows[8].textContent, '/brb“Be right back” — also sets you Away');
  assert.equal(document.activeElement.textContent, 'Got it');
  click(document.activeElement);
  assert.equal($('room-shortcuts-modal'), null);
});

test('the friend invitation pop-up: online friends only, names as text, "Sent" once invited, its place', () => {
  const w = roomWorld();
  clientState.onlineUsersValid = true;
  clientState.onlineUsers = new Set([2, 6]);
  clientState.friends = [
    { friend_id: 2, username: 'river', display_name: '<b onclick="x()">River</b>', status: 'accepted' },
    { friend_id: 5, username: 'away', status: 'accepted' },
    { friend_id: 6, username: 'asked', status: 'pending' },
  ];
  const button = part('lobby', 'tb-invite');
  const pop = toggleInvitePopup('lobby', button);
  assert.equal(pop.querySelector('.room-invite-head').textContent, 'Invite Friends to Room');
  const rows = [...pop.querySelectorAll('.room-invite-row')];
  assert.equal(rows.length, 1);
  assert.equal(rows[0].querySelector('.room-invite-name').textContent, '<b onclick="x()">River</b>');
  assert.equal(rows[0].querySelectorAll('b').length, 0);
  click(rows[0].querySelector('.room-invite-btn'));
  assert.deepEqual(w.sent('room-invite-friend'), [{ targetUserId: 2, channelCode: 'lobby' }]);
  assert.deepEqual([rows[0].querySelector('.room-invite-btn').textContent, rows[0].querySelector('.room-invite-btn').disabled], ['Sent ✓', true]);
  document.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  assert.equal($('room-invite-popup'), null, 'a click outside closes it');

  clientState.onlineUsers = new Set();
  const empty = toggleInvitePopup('lobby', button);
  assert.equal(empty.querySelector('.room-invite-head').textContent, 'Invite Friends');
  assert.equal(empty.querySelector('.room-invite-empty').textContent, 'No online friends to invite');
  assert.deepEqual(invitePopupPlace({ top: 600, left: 900 }, 3, 1000), { top: 600 - 168 - 8, left: 692 });
  assert.deepEqual(invitePopupPlace({ top: 100, left: 10 }, 20, 1000), { top: 8, left: 10 });
});

test('Set Room Topic by key: Ctrl+Enter or Cmd+Enter saves, Enter alone or with Shift is a new line', () => {
  closeDialogs();
  const w = roomWorld({ me: ADMIN, channel: { topic: undefined } });
  const cases = [
    [{}, false],
    [{ key: 'a', ctrlKey: true }, false],
    [{ shiftKey: true }, false],
    [{ altKey: true }, false],
    [{ ctrlKey: true }, true],
    [{ metaKey: true }, true],
  ];
  for (const [mods, saves] of cases) {
    toggleTopicDialog('lobby');
    const area = document.querySelector('#room-set-topic-modal textarea');
    assert.equal(area.value, '', 'a room without a topic opens empty');
    area.value = 'Quiz night';
    const e = new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...mods });
    area.dispatchEvent(e);
    const label = JSON.stringify(mods);
    assert.equal(w.sent('set-channel-topic').length, saves ? 1 : 0, label);
    assert.equal(!!$('room-set-topic-modal'), !saves, `${label}: the dialog ${saves ? 'closes' : 'stays'}`);
    assert.equal(e.defaultPrevented, saves, `${label}: the key is ${saves ? 'taken' : 'left to the field'}`);
    w.socket.emitted.length = 0;
    closeDialogs();
  }
  // What the dialog says, and Clear: it empties the field and leaves the focus in it for the new topic.
  toggleTopicDialog('lobby');
  const texts = (sel) => [...document.querySelectorAll(`#room-set-topic-modal ${sel}`)].map((e) => e.textContent);
  assert.deepEqual([texts('.qv-modal-title'), texts('.room-dialog-hint'), texts('.modal-actions button')],
    [['Set Room Topic'], ['Ctrl+Enter to save · Esc to cancel'], ['Clear', 'Cancel', 'Save']]);
  const area = document.querySelector('#room-set-topic-modal textarea');
  area.value = 'old';
  document.querySelector('.room-topic-cancel').focus();
  click(document.querySelector('.room-topic-clear'));
  assert.deepEqual([area.value, document.activeElement === area, !!$('room-set-topic-modal')], ['', true, true]);
  assert.deepEqual(w.sent('set-channel-topic'), [], 'Clear alone sends nothing');
  closeDialogs();
});

test('the Invite toolbar button: opens and closes the pop-up, a click inside keeps it, offline Invite sends nothing', () => {
  closeInvitePopup();  // one an earlier test left open would make the first click a close
  const w = roomWorld({ connected: false });
  clientState.onlineUsersValid = true;
  clientState.onlineUsers = new Set([2]);
  clientState.friends = [{ friend_id: 2, username: 'river', status: 'accepted' }];
  const button = part('lobby', 'tb-invite');
  click(button);
  const pop = $('room-invite-popup');
  assert.ok(pop, 'the toolbar button opens it');
  assert.equal(pop.querySelector('.room-invite-empty'), null, 'no "No online friends" over a friend');
  // jsdom's button sits at 0,0: the pop-up is kept 8 px inside the window's top and left edges, on the pop-overs' floor.
  assert.deepEqual([pop.style.position, pop.style.top, pop.style.left, pop.style.zIndex], ['fixed', '8px', '8px', String(popoverZ())]);
  const invite = pop.querySelector('.room-invite-btn');
  pop.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  button.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  assert.ok($('room-invite-popup'), 'a press inside it or on its own button keeps it');
  click(invite);
  assert.deepEqual(w.sent('room-invite-friend'), [], 'offline: nothing goes');
  assert.equal(pop.querySelector('.room-invite-note').textContent, 'Not connected to the server.');
  assert.deepEqual([invite.textContent, invite.disabled], ['Invite', false], 'the friend can still be invited');
  assert.ok(pop.querySelector('.room-invite-avatar .room-invite-status').classList.contains('online'), 'the friend shows as online');
  assert.equal(pop.querySelector('.room-invite-avatar .avatar-initial').textContent, 'R');
  w.socket.connected = true;
  click(invite);
  assert.deepEqual(w.sent('room-invite-friend'), [{ targetUserId: 2, channelCode: 'lobby' }]);
  assert.ok(invite.classList.contains('is-sent'));
  click(button);
  assert.equal($('room-invite-popup'), null, 'the button again closes it');
  click(button);
  assert.ok($('room-invite-popup'), 'and opens it once more');
  $('room-invite-popup').dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  click(button);
  assert.equal($('room-invite-popup'), null, 'the pop-up closed before no longer listens: the button closes the new one');
  click(button);
  click(part('lobby', 'close-btn'));
  assert.equal($('room-invite-popup'), null, 'closing the room closes its pop-up');
  // Its place: above the button, no taller than 320 px however many friends, inside the window.
  const place = (top, left, friends, width = 1000) => invitePopupPlace({ top, left }, friends, width);
  assert.deepEqual(place(600, 900, 20), { top: 600 - 320 - 8, left: 692 });
  assert.deepEqual(place(600, 100, 6), { top: 600 - 300 - 8, left: 100 });
  assert.deepEqual(place(600, 692, 1), { top: 600 - 80 - 8, left: 692 });
  assert.deepEqual(place(600, 693, 1), { top: 600 - 80 - 8, left: 692 });
});

test('the menu bar: one menu at a time, a click elsewhere closes, items run their actions', () => {
  const w = roomWorld({ me: ADMIN });
  const bar = part('lobby', 'menubar');
  const label = (name) => bar.querySelector(`[data-menu="${name}"] .room-menu-label`);
  const list = (name) => bar.querySelector(`[data-menu="${name}"] .room-menu-list`);
  click(label('view'));
  assert.deepEqual([label('view').getAttribute('aria-expanded'), list('view').style.display], ['true', '']);
  click(label('help'));
  assert.deepEqual([label('view').getAttribute('aria-expanded'), list('view').style.display, list('help').style.display],
    ['false', 'none', '']);
  document.body.click();
  assert.equal(list('help').style.display, 'none');

  // View options: timestamps for all rooms, join and leave lines and trivia per room.
  const item = (action) => bar.querySelector(`[data-action="${action}"]`);
  assert.equal(item('toggle-timestamps').getAttribute('aria-checked'), 'true');
  click(item('toggle-timestamps'));
  assert.equal(local.get('zomel_show_timestamps'), '0');
  assert.equal(item('toggle-timestamps').getAttribute('aria-checked'), 'false');
  click(item('toggle-join-leave'));
  assert.equal(local.get('zomel_joinleave_lobby'), '0');
  assert.ok(w.el.classList.contains('hide-join-leave'));
  assert.equal(item('toggle-join-leave').querySelector('.room-menu-check').textContent, '');
  click(item('toggle-trivia'));
  assert.equal(local.get('zomel_trivia_lobby'), '0');
  assert.ok(w.el.classList.contains('hide-trivia'));

  click(item('set-topic'));
  assert.ok($('room-set-topic-modal'));
  click(item('shortcuts'));
  assert.ok($('room-shortcuts-modal'));
  click(item('open-greeter'));
  assert.ok($('greeter-modal'));
});

test('a trivia visibility never set follows the saved default room settings', () => {
  const w = roomWorld({ open: false });
  local.set('zomel_rt_default', JSON.stringify({ showTrivia: false }));
  w.el = showRoomWindow(clientState.channels[0], []);
  assert.ok(w.el.classList.contains('hide-trivia'));
  assert.equal(w.el.querySelector('[data-action="toggle-trivia"]').getAttribute('aria-checked'), 'false');
  local.remove('zomel_rt_default');
});

test('"Show Trivia Messages" off hides the trivia lines the room shows, by the page\'s own style; game lines of NTT stay', () => {
  startGameLines();
  const w = roomWorld({ seams: { showGameLine: seams.showGameLine } });
  const style = document.createElement('style');
  style.textContent = fs.readFileSync(path.join(root, 'web', 'css', 'room-modern.css'), 'utf8');
  document.head.append(style);
  w.fire('new-message', { channelCode: 'lobby', message: { id: 41, user_id: 0, trivia_announcement: true, trivia_type: 'question',
    content: '**Question 1:** Which planet is red?' } });
  w.fire('new-message', { channelCode: 'lobby', message: { id: 42, user_id: 0, ntt_announcement: true, ntt_type: 'started',
    content: 'Name That Tune has started!' } });
  const trivia = w.el.querySelector('.trivia-announcement-msg');
  const ntt = w.el.querySelector('.ntt-announcement-msg');
  assert.ok(trivia && ntt, 'both lines drawn');
  const shown = () => [getComputedStyle(trivia).display !== 'none', getComputedStyle(ntt).display !== 'none'];
  assert.deepEqual(shown(), [true, true]);
  click(w.el.querySelector('[data-action="toggle-trivia"]'));
  assert.deepEqual(shown(), [false, true]);
  click(w.el.querySelector('[data-action="toggle-trivia"]'));
  assert.deepEqual(shown(), [true, true]);
  local.remove('zomel_trivia_lobby');
});

test('Room Options: lists that are not lists read empty; tabs ask the server; the settings it sends', async () => {
  roomWorld({ me: { id: 1, username: 'demo' } });
  assert.equal(toggleRoomOptions('lobby'), null, 'no window without the right');
  const w = roomWorld({ me: { id: 5, username: 'kagawad' } });
  w.fire('room:enforcer-updated', { channelCode: 'lobby', enforcers: [], seniorEnforcers: [5] });
  click(part('lobby', 'tb-owner'));
  const modal = $('room-options-modal');
  assert.ok(modal);
  assert.deepEqual([...modal.querySelectorAll('.room-options-tab')].map((t) => t.textContent),
    ['Avatar', 'Settings', 'Disabled', 'Banned', 'Kicked'], 'no Logs tab for a Kagawad');
  assert.deepEqual(w.sent('get-room-options-data'), [], 'the Avatar tab asks for nothing');
  click(modal.querySelector('[data-tab="banned"]'));
  assert.deepEqual(w.sent('get-room-options-data'), [{ channelCode: 'lobby' }]);
  assert.equal(modal.querySelector('.room-options-panel-banned').textContent, 'Loading…');
  w.fire('room-options-data', { channelCode: 'lobby', disabled: 'none', bans: { a: 1 }, kicks: null });
  assert.equal(modal.querySelector('.room-options-panel-banned').textContent, 'No banned users');
  assert.equal(modal.querySelector('.room-options-panel-kicked').textContent, 'No kicked users');
  assert.equal(modal.querySelector('.room-options-panel-disabled').textContent, 'No disabled users');
  w.fire('room-options-data', { channelCode: 'lobby', bans: [{ user_id: 9, username: '<i>x</i>', banned_by_name: '', reason: '',
    created_at: 'not a date' }], disabled: [{ user_id: 8, username: 'sam', disabled_by_name: 'admin', created_at: '2026-03-04T12:00:00Z' }] });
  const ban = modal.querySelector('.room-options-panel-banned .room-options-user');
  assert.deepEqual([...ban.querySelectorAll('div')].map((d) => d.textContent).slice(1), ['<i>x</i>', 'By Unknown', 'No reason']);
  assert.match(modal.querySelector('.room-options-panel-disabled .room-options-user-meta').textContent, /^By admin · Mar \d, 2026$/);
  assert.equal(modal.querySelector('.room-options-panel-disabled .room-options-user-reason').textContent, 'No reason given');
  click(modal.querySelector('.room-options-panel-disabled .room-options-undo'));
  assert.deepEqual(w.sent('room-disable-user'), [{ userId: 8, channelCode: 'lobby', remove: true }]);

  click(modal.querySelector('[data-tab="settings"]'));
  const settings = modal.querySelector('.room-options-panel-settings');
  assert.equal(settings.querySelectorAll('.room-options-switch').length, 15);
  assert.equal(settings.querySelector('.room-options-type'), null, 'type and region for the creator and administrators');
  settings.querySelector('[data-key="text_enabled"]').checked = false;
  click(settings.querySelector('.room-options-save'));
  const saved = w.sent('room-save-settings')[0];
  assert.equal(saved.channelCode, 'lobby');
  assert.equal(saved.text_enabled, 0);
  assert.equal(saved.snatch_enabled, 1);
  assert.equal(Object.keys(saved).length, 16);
  assert.equal(settings.querySelector('.qv-status').textContent, 'Saving…');
  click(part('lobby', 'tb-owner'));
  assert.equal($('room-options-modal'), null, 'a second click closes it');
});

test('Room Options of an administrator: the 18+ type asks first and stops on refusal', async () => {
  const w = roomWorld({ me: ADMIN });
  let answer = false;
  window.AdultRooms = { confirm: async (kind) => { assert.equal(kind, 'switch'); return answer; } };
  toggleRoomOptions('lobby');
  const modal = $('room-options-modal');
  assert.ok(modal.querySelector('[data-tab="logs"]'));
  click(modal.querySelector('[data-tab="settings"]'));
  const types = modal.querySelector('.room-options-type');
  assert.equal(types.querySelector('.selected').dataset.type, 'general');
  click(types.querySelector('[data-type="adult"]'));
  await flush();
  assert.deepEqual(w.sent('set-room-type'), []);
  answer = true;
  click(types.querySelector('[data-type="adult"]'));
  await flush();
  assert.deepEqual(w.sent('set-room-type'), [{ channelCode: 'lobby', type: 'adult' }]);
  click(types.querySelector('[data-type="general"]'));
  assert.deepEqual(w.sent('set-room-type').length, 1, 'the current type sends nothing');
  delete window.AdultRooms;
});

// Each way a user leaves a dialog without saving.
const LEAVE = [
  ['Cancel', (id, cancel) => click(document.querySelector(`#${id} ${cancel}`))],
  ['the close button', (id) => click(document.querySelector(`#${id} .qv-modal-close`))],
  ['the backdrop', (id) => {
    const overlay = $(id);
    overlay.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    click(overlay);
  }],
  ['Escape', () => key(document, 'Escape'), 'topic only: the greeter\'s field keeps its keys'],
];

// A dialog an earlier test left open would make the first open a close.
const closeDialogs = () => { for (const id of ['room-set-topic-modal', 'greeter-modal', 'room-shortcuts-modal']) closeModal(id); };

test('leaving Set Room Topic or the greeter without saving sends nothing, whatever was typed', () => {
  closeDialogs();
  const w = roomWorld({ me: ADMIN });
  const menuItem = (action) => click(part('lobby', 'menubar').querySelector(`[data-action="${action}"]`));
  const dialogs = [
    ['set-topic', 'room-set-topic-modal', '.room-topic-cancel', () => { document.querySelector('#room-set-topic-modal textarea').value = 'changed'; }],
    ['open-greeter', 'greeter-modal', '.greeter-cancel', () => {
      const field = document.querySelector('#greeter-modal .greeter-field');
      field.textContent = 'Welcome!';
      field.dispatchEvent(new window.Event('input', { bubbles: true }));
    }],
  ];
  for (const [action, id, cancel, edit] of dialogs) {
    for (const [how, leave, only] of LEAVE) {
      if (only && id !== 'room-set-topic-modal') continue;
      menuItem(action);
      assert.ok($(id), `${id} opens from the menu (${how})`);
      edit();
      leave(id, cancel);
      assert.equal($(id), null, `${id}: ${how} closes it`);
    }
  }
  assert.deepEqual(w.socket.emitted.map((e) => e.event).filter((e) => e !== 'mark-read'), []);
  menuItem('set-topic');
  click(document.querySelector('#room-set-topic-modal .room-topic-save'));
  assert.deepEqual(w.sent('set-channel-topic'), [{ code: 'lobby', topic: 'Say hello' }], 'Save sends');
});

test('the greeter: unticked it saves switched off, the counter turns at 501, and the picture uploads, fails or goes', async () => {
  closeDialogs();
  const w = roomWorld({ me: ADMIN, channel: { greeter_enabled: 1 } });
  sessionStorage.setItem('zomel_token', 'tok');
  ServerPicker.base = 'http://127.0.0.1:4000';
  const open = () => click(part('lobby', 'menubar').querySelector('[data-action="open-greeter"]'));
  const q = (s) => document.querySelector(`#greeter-modal ${s}`);
  open();
  const field = q('.greeter-field');
  const typeText = (t) => { field.textContent = t; field.dispatchEvent(new window.Event('input', { bubbles: true })); };
  for (const [n, over] of [[500, false], [501, true]]) {
    typeText('x'.repeat(n));
    assert.deepEqual([q('.greeter-counter').textContent, q('.greeter-counter').classList.contains('over-limit')], [`${n}/500`, over]);
  }
  typeText('Hi');
  const input = q('.greeter-image-part input[type="file"]');
  let chooser = 0;
  input.addEventListener('click', () => { chooser += 1; });
  click(q('.greeter-attach'));
  assert.equal(chooser, 1, 'Attach opens the file chooser');
  const answers = [[{ status: 413, body: { error: 'Image too large' } }, 'Image too large'], [{ status: 500, body: {} }, 'Upload failed'],
    [new TypeError('network'), 'Upload failed'], [{ body: { url: '/uploads/greet.png' } }, '']];
  for (const [answer, status] of answers) {
    const calls = routeFetch({ '/api/upload': answer });
    Object.defineProperty(input, 'files', { value: [new File([new Uint8Array([1])], 'g.png', { type: 'image/png' })], configurable: true });
    input.dispatchEvent(new window.Event('change'));
    assert.equal(q('.greeter-image-part .qv-status').textContent, 'Uploading…');
    await flush();
    assert.equal(q('.greeter-image-part .qv-status').textContent, status, String(answer.status ?? answer));
    assert.equal(calls[0].headers.Authorization, 'Bearer tok');
  }
  assert.equal(q('.greeter-image-thumb').getAttribute('src'), 'http://127.0.0.1:4000/uploads/greet.png');
  assert.ok(q('.greeter-preview img'), 'the preview shows it');
  click(q('.greeter-image-remove'));
  assert.equal(q('.greeter-image-thumb'), null);
  q('.greeter-enable input').checked = false;
  click(q('.greeter-save'));
  assert.deepEqual(w.sent('update-channel-greeter-settings'), [{ channelId: 10, greeter_enabled: false,
    greeter_config: { segments: [{ text: 'Hi', color: null, bold: false, italic: false, underline: false }], image_url: null } }]);
  delete globalThis.fetch;
  ServerPicker.base = '';
});
