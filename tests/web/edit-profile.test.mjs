// Edit Profile: the display-name rules by tier and what Save sends, the avatar file checks, saving
// the avatar and shape over HTTP, and profile changes of any user carried onto the screen.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, nextFrame, messages, clientState, DEMO, HOSTILE } from './support/people.mjs';
import { displayNameError, displayNameRules, planRename, cleanDisplayName } from '../../web/native/home/display-name.js';
import {
  AVATAR_MAX_BYTES, chooseAvatarFile, saveAvatar, saveProfile, showEditor,
} from '../../web/native/home/edit-profile.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { messageElement } from '../../web/native/rooms/message-element.js';

before(() => startPeopleWorld());
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);
const emitted = (socket, name) => socket.emitted.filter((e) => e.event === name).map((e) => e.payload);

test('name rules: no tier disables the field; the tier\'s limit, 20 by default, at least 40 for staff', () => {
  clientState.serviceCatalog.user = [{ id: 'gold', nicknameCharLimit: 12 }, { id: 'plain' }];
  const cases = [
    // [me, tier, enabled, limit]
    [{}, null, false, undefined],
    [{}, 'gold', true, 12],
    [{}, 'plain', true, 20],
    [{}, 'unknown', true, 20],
    [{ isAdmin: true }, 'gold', true, 40],
    [{ effectiveLevel: 30 }, 'gold', true, 40],
    [{ effectiveLevel: 29, roles: [{ level: 99 }] }, 'gold', true, 12],
    [{ roles: [{ level: 10 }, { level: 35 }] }, 'gold', true, 40],
  ];
  for (const [me, tier, enabled, limit] of cases) {
    const r = displayNameRules({ me, tier, currentLength: 0 });
    assert.deepEqual([r.enabled, r.limit], [enabled, limit], JSON.stringify([me, tier]));
  }
  assert.equal(displayNameRules({ me: {}, tier: null }).hint, 'Get a color subscription to set a custom nickname.');
  const r = displayNameRules({ me: {}, tier: 'gold', currentLength: 30 });
  assert.deepEqual([r.hint, r.maxLength, r.minLength], ['Letters, numbers, symbols/emoji, and spaces (5–12 chars)', 30, 5]);
});

test('name checks: five characters at least, the limit at most, letters, numbers, symbols, marks, punctuation, blanks', () => {
  const cases = [
    ['Abcde', null],
    ['Abcd', 'Display name must be at least 5 characters'],
    ['A'.repeat(20), null],
    ['A'.repeat(21), 'Display name too long (max 20 chars)'],
    ['🎸🎸🎸🎸🎸', null],
    // Counted as the field counts (its minimum and maximum length): an emoji is two.
    ['🎸🎸🎸', null],
    ['🎸'.repeat(10), null],
    ['🎸'.repeat(10) + 'a', 'Display name too long (max 20 chars)'],
    ['Zoë_Ñandú!', null],
    ['bell\u0007name', 'Display name has invalid characters'],
    ['right\u202Eleft', 'Display name has invalid characters'],
  ];
  for (const [name, error] of cases) assert.equal(displayNameError(name, 20), error, JSON.stringify(name));
  assert.equal(cleanDisplayName('  two\t\tblanks \n here '), 'two blanks here');
});

test('Save checks only a changed name: an unchanged one over a lowered limit still saves the bio', () => {
  const rules = { enabled: true, limit: 10 };
  const cases = [
    ['A rather long name', 'A rather long name', { rename: null }],
    [' A  rather long   name ', 'A rather long name', { rename: null }],
    ['Shorter1', 'A rather long name', { rename: 'Shorter1' }],
    ['Also far too long', 'A rather long name', { error: 'Display name too long (max 10 chars)' }],
  ];
  for (const [field, current, want] of cases) assert.deepEqual(planRename(field, current, rules), want, field);
  assert.deepEqual(planRename('Anything', 'Other', { enabled: false }), { rename: null });
});

test('Save: offline refused; a changed name waits for the server; the bio always goes, at most 190 characters', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'Date'] });
  const { socket } = await signIn({ ...DEMO, subTier: 'plain' });
  showEditor();
  assert.equal($('rename-input').value, 'Demo');
  assert.equal($('rename-input').disabled, false);
  socket.connected = false;
  saveProfile();
  assert.equal(messages().at(-1), 'Warning: Not connected to the server.');
  socket.connected = true;

  $('rename-input').value = 'Demo';
  $('edit-profile-bio').value = 'b'.repeat(250);
  $('edit-profile-bio').dispatchEvent(new window.Event('input'));
  assert.equal($('bio-char-count').textContent, '190/190');
  saveProfile();
  assert.deepEqual(emitted(socket, 'rename-user'), []);
  assert.equal(emitted(socket, 'set-bio')[0].bio.length, 190);
  assert.equal($('rename-modal').style.display, 'none', 'closes at once without a rename');

  showEditor();
  $('rename-input').value = 'Ab';
  saveProfile();
  assert.equal(messages().at(-1), 'Error: Display name must be at least 5 characters');
  assert.equal(emitted(socket, 'set-bio').length, 1, 'nothing sent');

  $('rename-input').value = '  New   Name ';
  saveProfile();
  assert.deepEqual(emitted(socket, 'rename-user'), [{ username: 'New Name' }]);
  assert.deepEqual([$('save-rename-btn').disabled, $('save-rename-btn').textContent], [true, 'Saving…']);
  mock.timers.tick(3999);
  assert.equal($('rename-modal').style.display, '');
  mock.timers.tick(1);
  assert.equal($('rename-modal').style.display, 'none');
});

test('without a tier the name field is off and Save sends only the bio; "renamed" updates an open form', async () => {
  const { socket, push } = await signIn({ ...DEMO, displayName: 'Someone', subTier: null });
  showEditor();
  assert.equal($('rename-input').disabled, true);
  assert.equal($('rename-hint').textContent, 'Get a color subscription to set a custom nickname.');
  assert.equal($('remove-display-name-btn').style.display, '');
  push('user-profile', { id: 99, bio: 'not mine' });
  assert.equal($('edit-profile-bio').value, '');
  push('user-profile', { id: 1, bio: HOSTILE[0] });
  assert.deepEqual([$('edit-profile-bio').value, $('bio-char-count').textContent], [HOSTILE[0], `${HOSTILE[0].length}/190`]);
  $('remove-display-name-btn').click();
  assert.equal(emitted(socket, 'remove-display-name').length, 1);
  assert.equal($('remove-display-name-btn').disabled, true);
  push('renamed', { token: 'token-2', user: { displayName: null } });
  assert.equal($('rename-input').value, 'demo');
  assert.equal($('remove-display-name-btn').style.display, 'none');
  assert.equal($('home-username').textContent, 'demo');
  assert.equal(sessionStorage.getItem('zomel_token'), 'token-2');
});

test('avatar files: exactly 5 MB is taken, one byte more and non-images are refused with their texts', async () => {
  await signIn();
  showEditor();
  const file = (size, type) => ({ size, type, name: 'a' });
  const cases = [
    [file(AVATAR_MAX_BYTES, 'image/png'), true, null],
    [file(AVATAR_MAX_BYTES + 1, 'image/png'), false, 'Error: Image too large (max 5 MB)'],
    [file(10, 'text/html'), false, 'Error: Not an image file'],
    [file(10, ''), false, 'Error: Not an image file'],
  ];
  const blob = (f) => Object.assign(new Blob(['x'], { type: f.type }), {});
  for (const [f, ok, text] of cases) {
    const real = blob(f);
    Object.defineProperty(real, 'size', { value: f.size });
    assert.equal(chooseAvatarFile(real), ok, JSON.stringify(f));
    if (text) assert.equal(messages().at(-1), text);
  }
});

function fetchStub(answers) {
  const calls = [];
  globalThis.fetch = async (url, init = {}) => {
    calls.push({ url, init });
    const a = answers.shift();
    if (a instanceof Error) throw a;
    return new Response(JSON.stringify(a.body), { status: a.status ?? 200, headers: { 'Content-Type': 'application/json' } });
  };
  return calls;
}

test('avatar save: the upload, then the shape; a failure keeps the file for another try', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'Date'] });
  ServerPicker.base = 'http://chat.test';
  const { socket } = await signIn();
  showEditor();
  const png = new Blob(['png'], { type: 'image/png' });
  chooseAvatarFile(png);
  let calls = fetchStub([{ status: 500, body: { error: 'Storage is full' } }]);
  assert.equal(await saveAvatar(), false);
  assert.equal($('avatar-save-status').textContent, 'Failed to save');
  assert.equal(messages().at(-1), 'Error: Failed to save avatar settings');

  calls = fetchStub([{ body: { url: '/uploads/avatars/abc.png' } }, { body: { success: true } }]);
  document.querySelector('.avatar-shape-btn[data-shape="hex"]').click();
  assert.equal(await saveAvatar(), true);
  assert.deepEqual(calls.map((c) => [c.url, c.init.method, c.init.headers.Authorization]), [
    ['http://chat.test/api/upload-avatar', 'POST', 'Bearer token-1'], ['http://chat.test/api/set-avatar-shape', 'POST', 'Bearer token-1']]);
  assert.ok(calls[0].init.body.get('avatar'), 'the retried upload still has the file');
  assert.deepEqual(JSON.parse(calls[1].init.body), { shape: 'hex' });
  assert.deepEqual([clientState.me.avatar, clientState.me.avatarShape, localStorage.getItem('zomel_avatar_shape')],
    ['/uploads/avatars/abc.png', 'hex', 'hex']);
  assert.deepEqual(emitted(socket, 'set-avatar'), [{ url: '/uploads/avatars/abc.png' }]);
  assert.deepEqual(emitted(socket, 'set-avatar-shape'), [{ shape: 'hex' }]);
  assert.equal(document.querySelector('#home-avatar img').getAttribute('src'), 'http://chat.test/uploads/avatars/abc.png');
  assert.equal($('avatar-save-status').textContent, '✅ Saved!');
  mock.timers.tick(3000);
  assert.equal($('avatar-save-status').textContent, '');

  calls = fetchStub([]);
  assert.equal(await saveAvatar(), false, 'nothing left to save');
  assert.equal(calls.length, 0);
});

test('avatar Save pressed again while it uploads sends one upload', async () => {
  ServerPicker.base = 'http://chat.test';
  const { socket } = await signIn();
  showEditor();
  chooseAvatarFile(new Blob(['png'], { type: 'image/png' }));
  let answer;
  const calls = [];
  globalThis.fetch = (url) => {
    if (!String(url).endsWith('/api/upload-avatar')) return Promise.resolve(new Response('{}'));
    calls.push(String(url));
    return new Promise((resolve) => { answer = () => resolve(new Response(JSON.stringify({ url: '/uploads/avatars/one.png' }))); });
  };
  $('avatar-save-btn').click();
  $('avatar-save-btn').click();
  $('avatar-save-btn').click();
  await nextFrame();
  answer();
  for (let i = 0; i < 20 && !emitted(socket, 'set-avatar').length; i++) await new Promise(setImmediate);
  assert.deepEqual(calls, ['http://chat.test/api/upload-avatar']);
  assert.deepEqual(emitted(socket, 'set-avatar'), [{ url: '/uploads/avatars/one.png' }]);
});

test('a reconnection\'s profile answer fills an untouched bio but keeps one being typed', async () => {
  const { push } = await signIn();
  showEditor();
  push('user-profile', { id: 1, bio: 'from the server' });
  assert.equal($('edit-profile-bio').value, 'from the server');
  $('edit-profile-bio').value = 'now typing a new one';
  $('edit-profile-bio').dispatchEvent(new window.Event('input'));
  push('user-profile', { id: 1, bio: 'from the server' });
  assert.deepEqual([$('edit-profile-bio').value, $('bio-char-count').textContent], ['now typing a new one', '20/190']);
  showEditor();
  push('user-profile', { id: 1, bio: 'from the server' });
  assert.equal($('edit-profile-bio').value, 'from the server', 'a new opening fills it again');
});

test('"user-profile-changed": only the keys it carries count, everywhere the user is on screen', async () => {
  ServerPicker.base = 'http://chat.test';
  const { push } = await signIn();
  push('friends-list', { friends: [{ friend_id: 2, username: 'river', display_name: 'River', status: 'accepted', isOnline: true }] });
  clientState.channels = [{ code: 'dm-1-2', is_dm: true, dm_target: { id: 2, display_name: 'River', username: 'river' } }];
  // Messages as the room's message list builds them.
  const list = document.createElement('div');
  list.id = 'msgs';
  list.append(messageElement('lobby', { id: 1, user_id: 2, username: 'River', content: 'hi', avatar: '/r.png', avatar_shape: 'rounded' }),
    messageElement('lobby', { id: 2, user_id: 2, username: 'Hook', content: 'beep', is_webhook: true }));
  document.body.append(list);
  push('user-profile-changed', { userId: 2, avatarShape: 'diamond' });
  const avatar = document.querySelector('#msgs .message:not(.webhook-message) .message-avatar');
  assert.deepEqual([...avatar.querySelector('img').classList], ['message-avatar-img', 'avatar-diamond']);
  assert.equal(avatar.querySelector('img').getAttribute('src'), 'http://chat.test/r.png', 'the current picture stays');
  assert.equal(document.querySelector('#msgs .message-author').textContent, 'River', 'names untouched');
  assert.equal(clientState.channels[0].dm_target.avatar_shape, 'diamond');

  localStorage.setItem('zomel_nicknames', JSON.stringify({ 2: 'Bassist' }));
  push('user-profile-changed', { userId: 2, displayName: HOSTILE[1], avatar: 'javascript:alert(1)' });
  assert.equal(document.querySelector('#msgs .message-author').textContent, 'Bassist', 'the nickname wins');
  assert.equal(document.querySelector('#msgs .webhook-message .message-author').textContent, 'Hook');
  assert.equal(avatar.querySelector('img'), null, 'a refused picture gives the initial');
  assert.equal(avatar.querySelector('.message-avatar-initial').textContent, '<');
  assert.deepEqual([clientState.channels[0].dm_target.display_name, clientState.channels[0].dm_target.username], [HOSTILE[1], HOSTILE[1]]);
  assert.equal(clientState.friends[0].display_name, HOSTILE[1]);
  await nextFrame();
  assert.equal(document.querySelector('.friend-row[data-friend-id="2"] .friend-name').textContent, 'Bassist');
  localStorage.removeItem('zomel_nicknames');
  assert.equal(document.querySelectorAll('.friend-row script, .friend-row img').length, 0);

  push('user-profile-changed', { userId: 1, displayName: 'Demo Renamed', avatarShape: 'hex', bio: 'hi' });
  assert.deepEqual([clientState.me.displayName, clientState.me.avatarShape, clientState.me.bio], ['Demo Renamed', 'hex', 'hi']);
  assert.equal($('home-username').textContent, 'Demo Renamed');
  assert.ok($('home-avatar').classList.contains('avatar-hex'));
  assert.equal(JSON.parse(sessionStorage.getItem('zomel_user')).displayName, 'Demo Renamed');
  push('user-profile-changed', { displayName: 'no id' });
  $('msgs').remove();
});
