// The user menu: which entries each viewer sees over a target, in a room and outside one; the menu's
// drawing, submenus, closing and the events its entries send.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { provide } from '../../web/native/core/seams.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { menuEntries } from '../../web/native/people/user-menu-entries.js';
import { closeUserMenu, openUserMenu, userMenuElement } from '../../web/native/people/user-menu.js';
import { keepSeams } from './support/seams.mjs';
import { timersFired } from './support/wait.mjs';

keepSeams();

// The labels of the entries, submenus as { label: [...] }.
function labels(entries) {
  return entries.filter((e) => !e.separator).map((e) => (e.submenu ? { [e.submenu]: labels(e.entries) } : e.header || e.label));
}
const submenuOf = (entries, name) => entries.find((e) => e.submenu === name)?.entries.map((e) => e.label);
const flat = (entries) => entries.flatMap((e) => (e.submenu ? [e.submenu, ...flat(e.entries)] : e.label ? [e.label] : []));

const viewers = {
  member: { id: 1, effectiveLevel: 10 },
  moderator: { id: 1, effectiveLevel: 50 },
  level99: { id: 1, effectiveLevel: 99 },
  admin: { id: 1, isAdmin: true, effectiveLevel: 100 },
  dev99: { id: 1, isDev: true, effectiveLevel: 99 },
  dev50: { id: 1, isDev: true, effectiveLevel: 50 },
  renamer: { id: 1, effectiveLevel: 10, permissions: [{ name: 'change_login_username' }] },
  star: { id: 1, effectiveLevel: 10, permissions: ['*'] },
};
const facts = (me, more = {}) => ({ me, targetId: 2, code: null, friendship: null, settings: {}, ownRooms: [], ...more });

test('admin tools by viewer, outside a room', () => {
  const table = [
    ['member', undefined],
    ['moderator', ['Change Display Name']],
    ['level99', ['Change Display Name', 'Add Currency']],
    ['admin', ['Set Nickname', 'Change Display Name', 'Edit Username', 'Add Currency', 'Revoke Color', 'Transfer Admin']],
    ['dev99', ['Set Nickname', 'Change Display Name', 'Add Currency', 'Transfer Admin']],
    ['dev50', ['Set Nickname', 'Change Display Name']],
    ['renamer', ['Edit Username']],
    ['star', ['Edit Username']],
  ];
  for (const [who, tools] of table) {
    const entries = menuEntries(facts(viewers[who]));
    assert.deepEqual(submenuOf(entries, 'Admin Tools'), tools, who);
    assert.equal(entries.some((e) => e.submenu === 'Room Moderation' || e.submenu === 'Manage Tanod'), false, who);
  }
});

test('the viewer\'s own entry: profile, message and, for staff, the nickname', () => {
  for (const [who, want] of [['member', ['Action Menu', 'View Profile', 'Direct Message']],
    ['moderator', ['Action Menu', 'View Profile', 'Direct Message']],
    ['admin', ['Action Menu', 'View Profile', 'Direct Message', { 'Admin Tools': ['Set Nickname'] }]],
    ['dev50', ['Action Menu', 'View Profile', 'Direct Message', { 'Admin Tools': ['Set Nickname'] }]]]) {
    assert.deepEqual(labels(menuEntries(facts(viewers[who], { targetId: 1, code: 'lobby', room: { created_by: 1 } }))), want, who);
  }
});

test('a member over another member outside a room: the whole social menu in order', () => {
  const entries = menuEntries(facts(viewers.member, {
    settings: { services_enabled: 'true', remote_control_enabled: 'true' },
    ownRooms: [{ id: 31, name: 'Den', topic: 'quiet', code_visibility: 'invite_only' }],
  }));
  assert.deepEqual(labels(entries), ['Action Menu', 'View Profile', 'Direct Message', 'Add Friend', 'Block User', 'Ignore User',
    '🚩 Report User', { 'Send a Gift': ['Gift Color', 'Gift Badge', 'Gift Crown', 'Gift Highlight', 'Gift Name Color'] },
    'Request Remote Control', { 'Invite to Private Room': ['Den', '+ New Private Room'] }]);
  const invite = entries.find((e) => e.submenu === 'Invite to Private Room').entries;
  assert.ok(invite[1].separator, 'a separator after the rooms');
  assert.equal(invite[0].title, 'quiet');
  // No rooms: no separator.
  assert.deepEqual(menuEntries(facts(viewers.member)).find((e) => e.submenu === 'Invite to Private Room').entries.map((e) => e.label),
    ['+ New Private Room']);
});

test('friendship, block and ignore states', () => {
  const table = [
    [{ friendship: 'accepted' }, 'Remove Friend'],
    [{ friendship: 'pending_sent' }, 'Request Sent'],
    [{ friendship: 'pending_received' }, 'Accept Friend Request'],
    [{ friendship: null }, 'Add Friend'],
  ];
  for (const [more, want] of table) {
    const entries = menuEntries(facts(viewers.member, more));
    assert.equal(entries[3].label, want);
    assert.equal(!!entries[3].disabled, want === 'Request Sent');
  }
  const both = flat(menuEntries(facts(viewers.member, { blocked: true, ignored: true })));
  assert.ok(both.includes('Unblock User') && both.includes('Unignore User'));
  assert.ok(!both.includes('Block User') && !both.includes('Ignore User'));
});

test('room moderation by viewer, and what the target\'s state turns the entries into', () => {
  const room = { created_by: 9, enforcers: [5], seniorEnforcers: [6] };
  const inRoom = (me, more = {}) => menuEntries(facts(me, { code: 'lobby', room, ...more }));
  const base = ['Kick from Room', 'Ban from Room', 'Disable in Room', 'Disable Voice', 'Disable Text', 'Disable Camera'];
  const table = [
    [viewers.member, undefined],
    [viewers.moderator, base],
    [{ id: 5, effectiveLevel: 1 }, base],
    [{ id: 9, effectiveLevel: 1 }, base],
  ];
  for (const [me, want] of table) assert.deepEqual(submenuOf(inRoom(me), 'Room Moderation'), want, JSON.stringify(me));

  const targetState = inRoom({ id: 9 }, {
    voice: { inVoice: [2], raisedHands: ['2'] },
    restrictions: { disabled: true, voice: true, camera: true },
  });
  const mod = targetState.find((e) => e.submenu === 'Room Moderation').entries;
  assert.deepEqual(mod.map((e) => e.label), ['Kick from Room', 'Ban from Room', 'Unraise Hand', 'Refresh Voice',
    'Re-enable in Room', 'Re-enable Voice', 'Disable Text', 'Re-enable Camera']);
  assert.deepEqual(mod.filter((e) => e.warn).map((e) => e.label), ['Re-enable in Room', 'Re-enable Voice', 'Re-enable Camera']);
  assert.deepEqual(mod.find((e) => e.label === 'Disable Text').args, { type: 'text', disabled: true });
  assert.deepEqual(mod.find((e) => e.label === 'Re-enable Voice').args, { type: 'voice', disabled: false });
  // An enforcer may moderate but not refresh voices.
  assert.ok(!submenuOf(inRoom({ id: 5 }, { voice: { inVoice: [2] } }), 'Room Moderation').includes('Refresh Voice'));
});

test('Manage Tanod: the owner and an administrator manage every rank; a senior enforcer only the plain one', () => {
  const room = { created_by: 9, enforcers: [5], seniorEnforcers: [6, 7] };
  const tanod = (me, target) => {
    const list = menuEntries(facts(me, { code: 'lobby', room, targetId: target })).find((e) => e.submenu === 'Manage Tanod');
    return list && list.entries.map((e) => [e.label, e.args.isSenior, e.args.remove]);
  };
  assert.deepEqual(tanod({ id: 9 }, 6), [['Demote to Tanod', false, false], ['Remove Kagawad', true, true]]);
  assert.deepEqual(tanod(viewers.admin, 5), [['Promote to Kagawad', true, false], ['Remove Tanod', false, true]]);
  assert.deepEqual(tanod({ id: 9 }, 2), [['Make Kagawad', true, false], ['Make Tanod', false, false]]);
  assert.deepEqual(tanod({ id: 7 }, 5), [['Remove Tanod', false, true]]);
  assert.deepEqual(tanod({ id: 7 }, 2), [['Make Tanod', false, false]]);
  assert.deepEqual(tanod({ id: 7 }, 6), [], 'a senior enforcer over another: shown, and empty');
  assert.equal(tanod({ id: 5 }, 2), undefined, 'a plain enforcer has no such submenu');
  assert.equal(tanod(viewers.moderator, 2), undefined);
});

test('microphone entries: co-mic for the mic holder, force removal for those who may', () => {
  const room = { created_by: 9, seniorEnforcers: [7], podcast_enabled: 1 };
  const mic = (me, voice, more = {}) => flat(menuEntries(facts(me, { code: 'lobby', room, voice,
    settings: { co_mic_enabled: 'true' }, ...more }))).filter((l) => /mic$/.test(l));
  assert.deepEqual(mic({ id: 1 }, { micOwner: 1, inVoice: [2] }), ['🎤 Invite to mic']);
  assert.deepEqual(mic({ id: 1 }, { micOwner: 1, inVoice: [2], coMic: [2] }), ['🎤 Remove from mic']);
  assert.deepEqual(mic({ id: 1 }, { micOwner: 1, inVoice: [2] }, { settings: {} }), []);
  assert.deepEqual(mic({ id: 1 }, { micOwner: 1, inVoice: [2] }, { room: { ...room, podcast_enabled: 0 } }), []);
  assert.deepEqual(mic({ id: 1 }, { micOwner: 1, inVoice: [] }), []);
  // The owner, an administrator or a senior enforcer may take the mic from its holder or a co-mic user.
  assert.deepEqual(mic({ id: 9 }, { micOwner: 2 }), ['🚫 Remove from mic']);
  assert.deepEqual(mic({ id: 7 }, { micOwner: 3, coMic: [2] }), ['🚫 Remove from mic']);
  assert.deepEqual(mic(viewers.admin, { micOwner: 2 }), ['🚫 Remove from mic']);
  assert.deepEqual(mic(viewers.moderator, { micOwner: 2 }), []);
  // A room owner holding the mic with the target as co-mic sees the co-mic entry, not both.
  assert.deepEqual(mic({ id: 9 }, { micOwner: 9, inVoice: [2], coMic: [2] }), ['🎤 Remove from mic']);
  // Whisper and the camera only in a room.
  const inRoom = flat(menuEntries(facts(viewers.member, { code: 'lobby', room, voice: { cameras: [2] } })));
  assert.ok(inRoom.includes('Whisper') && inRoom.includes('View Camera'));
  const outside = flat(menuEntries(facts(viewers.member, { voice: { cameras: [2] } })));
  assert.ok(!outside.includes('Whisper') && !outside.includes('View Camera'));
});

let socket;
beforeEach(() => {
  installDom();
  resetClientState();
  socket = new FakeSocket('http://server', { auth: {} });
  socket.connected = true;
  clientState.socket = socket;
});
afterEach(() => closeUserMenu());

const click = (label, root = userMenuElement()) => [...root.querySelectorAll('button')].find((b) => b.textContent === label).click();

test('the menu: nothing before sign-in, names as text, above room windows, submenus one at a time, closing', async () => {
  assert.equal(openUserMenu({ clientX: 10, clientY: 10 }, 2), null);
  clientState.me = { id: 1, isAdmin: true, effectiveLevel: 100 };
  clientState.friends = [{ friend_id: 2, display_name: '<b>River</b>', status: 'accepted' }];
  provide({ roomsTopZ: () => 10000050 });
  const box = openUserMenu({ clientX: 40, clientY: 50 }, 2);
  assert.equal(box.id, 'user-context-menu');
  assert.equal(box.style.zIndex, '10000550');
  assert.deepEqual([box.style.left, box.style.top], ['40px', '50px']);
  assert.equal(box.querySelectorAll('b').length, 0);

  const wrappers = [...box.querySelectorAll('.user-ctx-submenu-wrapper')];
  const [invite, tools] = wrappers.map((w) => w.querySelector('.user-ctx-submenu'));
  assert.deepEqual(wrappers.map((w) => w.firstChild.textContent), ['Invite to Private Room ▸', 'Admin Tools ▸']);
  wrappers[0].firstChild.click();
  assert.equal(invite.style.display, '');
  wrappers[1].firstChild.click();
  assert.deepEqual([invite.style.display, tools.style.display], ['none', '']);

  // An entry closes the menu before it acts; its event names the target.
  click('Remove Friend');
  assert.equal(userMenuElement(), null);
  assert.equal(document.getElementById('native-dialog-text').textContent, 'Remove <b>River</b> from your friends list?');
  document.getElementById('native-dialog-ok').click();
  await timersFired(0);
  assert.deepEqual(socket.emitted.map((e) => [e.event, e.payload]), [['remove-friend', { friendId: 2 }]]);

  // Escape, and a click outside once it is shown, close it; opening again replaces it.
  openUserMenu({ clientX: 0, clientY: 0 }, 2);
  openUserMenu({ clientX: 0, clientY: 0 }, 2);
  assert.equal(document.querySelectorAll('#user-context-menu').length, 1);
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(userMenuElement(), null);
  openUserMenu({ clientX: 0, clientY: 0 }, 2);
  document.body.click();
  assert.ok(userMenuElement(), 'the click that opened it does not close it');
  await timersFired(5);
  document.body.click();
  assert.equal(userMenuElement(), null);
});

test('Invite to Private Room offers only the viewer\'s own invite-only rooms, never a conversation; the harmful entries are drawn red', () => {
  clientState.me = { id: 1, isAdmin: true, effectiveLevel: 100 };
  clientState.serverSettings = { co_mic_enabled: 'true' };
  clientState.channels = [
    { code: 'den', name: 'Den', created_by: 1, code_visibility: 'invite_only' },
    { code: 'nook', name: 'Nook', created_by: '1', code_visibility: 'invite_only' },
    { code: 'hall', name: 'Hall', created_by: 1, code_visibility: 'public' },
    { code: 'theirs', name: 'Theirs', created_by: 3, code_visibility: 'invite_only' },
    { code: 'dm-1-2', name: 'A conversation', created_by: 1, code_visibility: 'invite_only', is_dm: true },
    null,
    { code: 'lobby', name: 'Lobby', created_by: 1, code_visibility: 'public', enforcers: [], seniorEnforcers: [] },
  ];
  provide({ roomVoiceFacts: () => ({ micOwner: 2, inVoice: [2] }), roomUserRestrictions: () => ({}), roomMember: () => ({ display_name: 'River' }) });
  const box = openUserMenu({ clientX: 0, clientY: 0 }, 2, 'lobby');
  const invite = [...box.querySelectorAll('.user-ctx-submenu-wrapper')].find((w) => w.firstChild.textContent.startsWith('Invite to Private Room'));
  assert.deepEqual([...invite.querySelector('.user-ctx-submenu').querySelectorAll('button')].map((b) => b.textContent), ['Den', 'Nook', '+ New Private Room']);
  assert.deepEqual([...box.querySelectorAll('button.danger')].map((b) => b.textContent), ['🚫 Remove from mic', 'Block User', '🚩 Report User',
    'Revoke Color', 'Transfer Admin', 'Kick from Room', 'Ban from Room', 'Disable in Room', 'Disable Voice', 'Disable Text', 'Disable Camera']);
});

test('entries send their events; a mic entry\'s menu closes when the mic is lost', async () => {
  clientState.me = { id: 9, effectiveLevel: 1 };
  clientState.serverSettings = { co_mic_enabled: 'true' };
  clientState.channels = [{ id: 10, code: 'lobby', name: 'Lobby', created_by: 9, enforcers: [], seniorEnforcers: [] }];
  provide({ roomVoiceFacts: () => ({ micOwner: 9, inVoice: [2], raisedHands: [2] }),
    roomUserRestrictions: () => ({ text: true }), roomMember: () => ({ display_name: 'River' }) });
  const open = () => openUserMenu({ clientX: 0, clientY: 0 }, 2, 'lobby');
  const run = (label) => { open(); click(label); };
  for (const l of ['Unraise Hand', 'Re-enable Text', 'Disable Voice', 'Re-enable in Room', 'Make Tanod', 'Ignore User']) {
    if (l === 'Re-enable in Room') provide({ roomUserRestrictions: () => ({ disabled: true }) });
    run(l);
  }
  assert.deepEqual(socket.emitted.map((e) => [e.event, e.payload]), [
    ['unraise-hand', { userId: 2, code: 'lobby' }],
    ['room-set-user-restriction', { userId: 2, channelCode: 'lobby', type: 'text', disabled: false }],
    ['room-set-user-restriction', { userId: 2, channelCode: 'lobby', type: 'voice', disabled: true }],
    ['room-disable-user', { userId: 2, channelCode: 'lobby', remove: true }],
    ['room-set-enforcer', { userId: 2, channelCode: 'lobby', isSenior: false, remove: false }],
    ['ignore-user', { targetUserId: 2 }],
  ]);
  open();
  window.dispatchEvent(new Event('voice-mic-owner-changed'));
  assert.equal(userMenuElement(), null);
});

test('entries that ask first send only what the user confirmed: refused, emptied or offline sends nothing', async () => {
  clientState.me = { id: 9, isAdmin: true, effectiveLevel: 100 };
  clientState.channels = [{ id: 10, code: 'lobby', name: 'Lobby', created_by: 9, enforcers: [], seniorEnforcers: [] }];
  clientState.friends = [{ friend_id: 2, display_name: 'River', status: 'accepted' }];
  provide({ roomMember: () => ({ display_name: 'River' }) });
  const $ = (id) => document.getElementById(id);
  const answers = {
    ok: () => $('native-dialog-ok').click(),
    cancel: () => $('native-dialog-cancel').click(),
    backdrop: () => $('native-dialog').click(),
    escape: () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })),
    offline: () => { socket.connected = false; $('native-dialog-ok').click(); },
  };
  const cases = [
    // [entry, typed into the question (null: a plain confirmation), answer, title, what is sent]
    ['Block User', null, 'ok', 'Block User', [['block-user', { targetUserId: 2 }]]],
    ['Block User', null, 'cancel', 'Block User', []],
    ['Block User', null, 'escape', 'Block User', []],
    ['Block User', null, 'offline', 'Block User', []],
    ['Remove Friend', null, 'backdrop', 'Remove Friend', []],
    ['Kick from Room', '', 'ok', '🚪 Kick from Room', [['room-kick-user', { userId: 2, channelCode: 'lobby', reason: '' }]]],
    ['Kick from Room', '  spam  ', 'ok', '🚪 Kick from Room', [['room-kick-user', { userId: 2, channelCode: 'lobby', reason: 'spam' }]]],
    ['Kick from Room', 'spam', 'cancel', '🚪 Kick from Room', []],
    ['Ban from Room', 'abuse', 'ok', '🔨 Ban from Room', [['room-ban-user', { userId: 2, channelCode: 'lobby', reason: 'abuse' }]]],
    ['Ban from Room', 'abuse', 'backdrop', '🔨 Ban from Room', []],
    ['Disable in Room', 'loud', 'ok', '🚫 Disable User in Room', [['room-disable-user', { userId: 2, channelCode: 'lobby', reason: 'loud' }]]],
    ['Disable in Room', 'loud', 'escape', '🚫 Disable User in Room', []],
    ['+ New Private Room', 'Den', 'ok', 'New Private Room', [['create-private-room', { name: 'Den', targetUserId: 2 }]]],
    ['+ New Private Room', '   ', 'ok', 'New Private Room', []],
    ['+ New Private Room', 'Den', 'cancel', 'New Private Room', []],
    ['Change Display Name', 'River', 'ok', 'Change Display Name', [['admin-rename-user', { userId: 2, displayName: 'River' }]]],
    ['Change Display Name', ' Rive ', 'ok', 'Change Display Name', []],
    ['Change Display Name', '😀😀😀😀', 'ok', 'Change Display Name', []],
    ['Change Display Name', '😀😀😀😀😀', 'ok', 'Change Display Name', [['admin-rename-user', { userId: 2, displayName: '😀😀😀😀😀' }]]],
    ['Change Display Name', 'Riverside', 'cancel', 'Change Display Name', []],
  ];
  for (const [entry, typed, answer, title, sent] of cases) {
    const what = JSON.stringify([entry, typed, answer]);
    socket.connected = true;
    socket.emitted = [];
    openUserMenu({ clientX: 0, clientY: 0 }, 2, 'lobby');
    click(entry);
    await timersFired(0);
    assert.equal($('native-dialog').style.display, '', `${what}: asked`);
    assert.equal($('native-dialog-title').textContent, title, what);
    assert.equal($('native-dialog-input').style.display === 'none', typed === null, `${what}: a question with a field`);
    if (typed !== null) $('native-dialog-input').value = typed;
    answers[answer]();
    await timersFired(0);
    assert.deepEqual(socket.emitted.map((e) => [e.event, e.payload]), sent, what);
  }
});

test('acknowledged entries tell the user how the server answered', async () => {
  const { notifications, resetNotifications } = await import('../../web/native/state/notifications.js');
  clientState.me = { id: 9, isAdmin: true, effectiveLevel: 100 };
  clientState.channels = [{ id: 10, code: 'lobby', name: 'Lobby', created_by: 9, enforcers: [], seniorEnforcers: [] }];
  provide({ roomMember: () => ({ display_name: 'River' }), roomVoiceFacts: () => ({ micOwner: 2, inVoice: [2] }) });
  const cases = [
    // [entry, the server's answer, the notice]
    ['🚫 Remove from mic', { ok: true }, 'Success: River was removed from the mic'],
    ['🚫 Remove from mic', { ok: false, error: 'Not allowed' }, 'Error: Not allowed'],
    ['🚫 Remove from mic', {}, 'Error: Could not remove from mic'],
    ['Refresh Voice', { ok: true }, "Success: Refreshing River's voice…"],
    ['Refresh Voice', { error: 'Not in voice' }, 'Error: Not in voice'],
    ['Refresh Voice', { ok: false }, 'Error: Could not refresh voice'],
  ];
  for (const [entry, answer, shown] of cases) {
    resetNotifications();
    socket.emitted = [];
    openUserMenu({ clientX: 0, clientY: 0 }, 2, 'lobby');
    click(entry);
    const ask = socket.emitted.at(-1);
    assert.deepEqual([ask.event, ask.payload], entry === 'Refresh Voice'
      ? ['room-refresh-user-voice', { userId: 2, channelCode: 'lobby' }] : ['mic-force-remove', { code: 'lobby', targetUserId: 2 }]);
    ask.ack(answer);
    await timersFired(0);
    assert.deepEqual(notifications.list.map((n) => `${n.title}: ${n.message}`), [shown], JSON.stringify([entry, answer]));
  }
});
