// The room member list: the sort and its leaver rule, the keyed render on fake timers (rows kept,
// moved, rebuilt only when their signature changes), the groups, chips and clicks, and type-to-find.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { roomWorld, part } from './support/room-manage.mjs';
import { clientState } from '../../web/native/state/client-state.js';
import { rooms } from '../../web/native/rooms/room-registry.js';
import { sortMembers } from '../../web/native/rooms/member-order.js';
import { rowsBuilt } from '../../web/native/rooms/member-list.js';
import { findStep, onFindKey, resetFind } from '../../web/native/rooms/member-find.js';
import { writeVoiceState } from '../../web/native/rooms/voice-state.js';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { frameworkDouble } from './support/framework.mjs';

// The window the room features started in: they listen to its storage events.
const startWindow = window;
// The composers' own whisper, which the member list's button asks for.
startComposers();
const composerWhisper = seams.whisperTo;
const member = (id, name, extra = {}) => ({ id, username: name, display_name: name, joinOrder: id, online: true, ...extra });
const ids = (list) => list.map((m) => m.id);

test('the sort: hand place, crown tier, the last mic holder, the latest leaver, then joining order', () => {
  const base = { place: () => 0, crownKey: () => 9, lastMicHolder: null, leftAt: () => undefined };
  const m = [member(1, 'a'), member(2, 'b'), member(3, 'c'), member(4, 'd', { joinOrder: 0 })];
  const cases = [
    ['joining order alone', {}, [4, 1, 2, 3]],
    ['raised hands first, lower place first', { place: (id) => ({ 3: 1, 2: 2 })[id] || 0 }, [3, 2, 4, 1]],
    ['a later crown tier first, none last', { crownKey: (t) => ({ gold: 1, silver: 2 })[t] ?? 9 }, [2, 1, 4, 3],
      [member(1, 'a', { crownSubTier: 'silver' }), member(2, 'b', { crownSubTier: 'gold' }), member(3, 'c'), member(4, 'd', { joinOrder: 0 })]],
    ['the last mic holder', { lastMicHolder: '2' }, [2, 4, 1, 3]],
    ['the most recent leaver above an older one, both above the rest', { leftAt: (id) => ({ 1: 100, 3: 200 })[id] }, [3, 1, 4, 2]],
    ['a hand still beats a leaver', { place: (id) => (id === '2' ? 1 : 0), leftAt: (id) => (id === '1' ? 100 : undefined) }, [2, 1, 4, 3]],
  ];
  for (const [label, ctx, want, list = m] of cases) assert.deepEqual(ids(sortMembers(list, { ...base, ...ctx })), want, label);
});

beforeEach(() => { mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 }); });
afterEach(() => mock.timers.reset());

function listWorld(extra = {}) {
  const calls = [];
  const w = roomWorld({ me: { id: 1, username: 'demo', isAdmin: true }, seams: {
    whisperTo: (...a) => calls.push(['whisper', ...a]), openUserMenu: (...a) => calls.push(['menu', ...a]) }, ...extra });
  rooms.states.get('lobby').openAt = Date.now();
  const list = part('lobby', 'sidebar-users');
  const rows = () => [...list.querySelectorAll('.user-item')].map((r) => r.dataset.userId);
  const online = (users) => w.fire('online-users', { channelCode: 'lobby', users });
  return { ...w, calls, list, rows, online };
}

test('the first render waits 1,200 ms after the open; then updates are debounced by 33 ms', () => {
  const w = listWorld();
  w.online([member(1, 'demo'), member(2, 'river')]);
  mock.timers.tick(1199);
  assert.deepEqual(w.rows(), []);
  mock.timers.tick(1);
  assert.deepEqual(w.rows(), ['1', '2']);
  assert.equal(part('lobby', 'usercount').textContent, '2');
  w.online([member(1, 'demo')]);
  w.online([member(1, 'demo'), member(3, 'sky')]);
  mock.timers.tick(32);
  assert.deepEqual(w.rows(), ['1', '2'], 'not yet');
  mock.timers.tick(1);
  assert.deepEqual(w.rows(), ['1', '3']);
  // Once voice has written the room's users, nothing waits.
  const v = listWorld();
  writeVoiceState('lobby', { users: [] });
  v.online([member(2, 'river')]);
  mock.timers.tick(33);
  assert.deepEqual(v.rows(), ['2']);
});

test('rows keep their elements; an avatar change rebuilds that row only; a new order moves rows', () => {
  const w = listWorld();
  const people = [member(1, 'demo'), member(2, 'river'), member(3, 'sky')];
  w.online(people);
  mock.timers.tick(1200);
  const before = [...w.list.querySelectorAll('.user-item')];
  const built = rowsBuilt('lobby');
  w.online([people[0], { ...people[1], avatar: '/uploads/new.png' }, people[2]]);
  mock.timers.tick(33);
  const after = [...w.list.querySelectorAll('.user-item')];
  assert.equal(rowsBuilt('lobby') - built, 1, 'one row rebuilt');
  assert.equal(after[0], before[0]);
  assert.notEqual(after[1], before[1]);
  assert.equal(after[2], before[2]);
  // The name colour falls back to the role colour: a role change is a new row.
  w.online([people[0], { ...people[1], avatar: '/uploads/new.png' }, { ...people[2], role: { name: 'Mod', color: '#ff0000' } }]);
  mock.timers.tick(33);
  assert.equal(rowsBuilt('lobby') - built, 2);
  assert.equal(w.list.querySelector('[data-user-id="3"] .user-item-name').style.color, 'rgb(255, 0, 0)');
  // Joining order changed: same elements, new order, nothing rebuilt.
  const kept = [...w.list.querySelectorAll('.user-item')];
  w.online([{ ...people[0], joinOrder: 9 }, { ...people[1], avatar: '/uploads/new.png' }, { ...people[2], role: { name: 'Mod', color: '#ff0000' } }]);
  mock.timers.tick(33);
  assert.deepEqual(w.rows(), ['2', '3', '1']);
  assert.equal(rowsBuilt('lobby') - built, 2);
  const now = [...w.list.querySelectorAll('.user-item')];
  assert.ok(now.length === kept.length && kept.every((r) => now.includes(r)), 'the same elements, moved');
  // A services change rebuilds every row.
  w.fire('server-setting-changed', { key: 'services_enabled', value: 'false' });
  mock.timers.tick(33);
  assert.equal(rowsBuilt('lobby') - built, 5);
});

test('a profile change renames, reshapes and re-badges the member; only its keys count; a nickname set elsewhere shows', () => {
  const w = listWorld();
  clientState.serverSettings.services_enabled = 'true';
  w.online([member(1, 'demo'), member(2, 'River', { badgeTiers: ['star', 'moon'], badgeDisplay: ['moon'] })]);
  mock.timers.tick(1200);
  const row = (id) => w.list.querySelector(`[data-user-id="${id}"]`);
  const own = row(1);
  const look = (id) => ({ name: row(id).querySelector('.user-item-name').textContent,
    shape: [...row(id).querySelector('.user-item-avatar').classList].find((c) => c.startsWith('avatar-')),
    picture: row(id).querySelector('.avatar-pic')?.getAttribute('src') ?? null,
    badge: row(id).querySelector('.user-item-badge')?.title ?? null });
  assert.deepEqual(look(2), { name: 'River', shape: 'avatar-circle', picture: null, badge: 'Moon' });

  w.fire('user-profile-changed', { userId: 2, displayName: 'River Deep', username: 'river', avatar: 'https://cdn.test/r.png',
    avatarShape: 'hex', badgeDisplay: ['star'] });
  mock.timers.tick(33);
  assert.deepEqual(look(2), { name: 'River Deep', shape: 'avatar-hex', picture: 'https://cdn.test/r.png', badge: 'Star' });
  assert.equal(row(1), own, 'the other rows stay');

  const built = rowsBuilt('lobby');
  w.fire('user-profile-changed', { userId: 2, bio: 'Plays bass' });
  w.fire('user-profile-changed', { userId: 9, displayName: 'Not here' });
  mock.timers.tick(33);
  assert.equal(rowsBuilt('lobby'), built, 'nothing the list shows changed');
  w.fire('user-profile-changed', { userId: 2, avatarShape: 'diamond' });
  mock.timers.tick(33);
  assert.deepEqual(look(2), { name: 'River Deep', shape: 'avatar-diamond', picture: 'https://cdn.test/r.png', badge: 'Star' });

  // The profile card of another window stores the nickname; this window hears of it through storage.
  localStorage.setItem('zomel_nicknames', JSON.stringify({ 2: 'Bassist' }));
  startWindow.dispatchEvent(new startWindow.StorageEvent('storage', { key: 'zomel_nicknames' }));
  mock.timers.tick(33);
  assert.equal(look(2).name, 'Bassist');
  localStorage.removeItem('zomel_nicknames');
});

test('hands and cameras: the sticky groups, stale and broken hand updates, the mic holder counted but not listed', () => {
  const w = listWorld();
  w.online([member(1, 'demo'), member(2, 'river'), member(3, 'sky'), member(4, 'kai', { online: false })]);
  mock.timers.tick(1200);
  assert.equal(w.list.querySelector('.room-queue-sticky'), null, 'no hands, no cameras: no sticky block');
  assert.equal(part('lobby', 'usercount').textContent, '3', 'offline members are not counted');
  w.fire('raised-hands-update', { channelCode: 'lobby', queue: [{ userId: 3 }], timestamp: 10 });
  w.fire('webcam-started', { channelCode: 'lobby', userId: 2 });
  mock.timers.tick(33);
  const sticky = w.list.querySelector('.room-queue-sticky');
  assert.ok(sticky);
  assert.deepEqual([...sticky.querySelectorAll('.user-item')].map((r) => r.dataset.userId), ['3', '2']);
  assert.equal(sticky.querySelector('.room-cam-group .room-cam-group-head').textContent, 'On camera1');
  assert.equal(w.list.querySelector('[data-user-id="3"] .raise-hand-indicator').title, 'Raise Hand Queue #1');
  assert.ok(w.list.querySelector('[data-user-id="2"]').classList.contains('has-camera-on'));
  assert.equal(part('lobby', 'hand-count').textContent.trim().endsWith('1'), true);
  assert.equal(part('lobby', 'hand-count').style.display, '');

  w.fire('raised-hands-update', { channelCode: 'lobby', queue: [], timestamp: 5 });
  w.fire('raised-hands-update', { channelCode: 'lobby', queue: 'nobody', timestamp: 20 });
  mock.timers.tick(33);
  assert.ok(w.list.querySelector('[data-user-id="3"]').classList.contains('has-raised-hand'), 'stale and broken updates change nothing');
  w.fire('raised-hands-update', { channelCode: 'lobby', queue: [], timestamp: 30 });
  w.fire('webcam-stopped', { channelCode: 'lobby', userId: 2 });
  mock.timers.tick(33);
  assert.equal(w.list.querySelector('.room-queue-sticky'), null);
  assert.equal(part('lobby', 'hand-count').style.display, 'none');
  assert.deepEqual(w.rows(), ['3', '1', '2', '4'], 'the one who lowered a hand leads the rest');

  writeVoiceState('lobby', { micOwnerId: 2, coMicIds: [3] });
  mock.timers.tick(33);
  assert.deepEqual(w.rows(), ['1', '4']);
  assert.equal(part('lobby', 'usercount').textContent, '3', 'the mic holder and co-mic users are still counted');
  writeVoiceState('lobby', { micOwnerId: null, coMicIds: [] });
  mock.timers.tick(33);
  assert.deepEqual(w.rows(), ['2', '3', '1', '4'], 'the last mic holder first, then the latest leaver');
  w.online([]);
  mock.timers.tick(33);
  assert.equal(w.list.textContent, 'No one here');
  assert.equal(part('lobby', 'usercount').textContent, '0');
});

test('clicks: whisper, shift-click restricts another member\'s camera, the user menu on the context menu', () => {
  const w = listWorld();
  w.online([member(1, 'demo'), member(2, '<img src=x onerror=alert(1)>')]);
  mock.timers.tick(1200);
  const row = w.list.querySelector('[data-user-id="2"]');
  assert.equal(row.querySelector('.user-item-name').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(row.querySelectorAll('img:not(.cam-icon)').length, 0);
  row.querySelector('.user-item-whisper').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.deepEqual(w.calls[0], ['whisper', 'lobby', { id: 2, username: '<img src=x onerror=alert(1)>' }]);
  row.querySelector('.user-item-name').dispatchEvent(new window.MouseEvent('click', { bubbles: true, shiftKey: true }));
  assert.deepEqual(w.sent('room-set-user-restriction'), [{ userId: 2, channelCode: 'lobby', type: 'camera', disabled: true }]);
  w.list.querySelector('[data-user-id="1"] .user-item-name').dispatchEvent(new window.MouseEvent('click', { bubbles: true, shiftKey: true }));
  assert.equal(w.sent('room-set-user-restriction').length, 1, 'never the own row');
  assert.equal(w.list.querySelector('[data-user-id="1"] .user-item-gift'), null, 'no gift button on the own row');
  row.dispatchEvent(new window.MouseEvent('contextmenu', { bubbles: true, clientX: 5, clientY: 6 }));
  assert.equal(w.calls[1][0], 'menu');
  assert.deepEqual([w.calls[1][1].clientX, w.calls[1][1].clientY, ...w.calls[1].slice(2)], [5, 6, 2, 'lobby']);
  // The restriction shows on the row once the server says so.
  w.fire('room:user-restriction-updated', { channelCode: 'lobby', userId: 2, type: 'camera', disabled: true });
  mock.timers.tick(33);
  assert.equal(w.list.querySelector('[data-user-id="2"] .user-item-restricted').title, 'Camera disabled in this room');
});

test('type-to-find: the buffer, cycling, restarting from the last letter', () => {
  const names = ['Adam', 'alice', 'Bob', 'al'];
  const steps = [
    ['first "a"', -1, '', 'a', 0, 'a'],
    ['"a" again cycles', 0, 'a', 'a', 1, 'aa'],
    ['"al" from the selection', 0, 'a', 'l', 1, 'al'],
    ['no match: restart with the last letter', 1, 'al', 'b', 2, 'b'],
    ['nothing at all', 2, '', 'z', -1, 'z'],
    ['"ad" matching the first name keeps the word', -1, 'a', 'd', 0, 'ad'],
  ];
  for (const [label, selected, buffer, ch, index, next] of steps) {
    assert.deepEqual(findStep(names, selected, buffer, ch), { index, buffer: next }, label);
  }
  // Only a word of one letter repeated cycles: "ab" then "a" is the word "aba".
  assert.deepEqual(findStep(['Abacus', 'alice', 'Adam'], 0, 'ab', 'a'), { index: 0, buffer: 'aba' });
});

test('type-to-find in the active room on fake timers: twice "a", "al" quickly, and not from a field', () => {
  const w = listWorld();
  resetFind();
  w.online(['Adam', 'Albert', 'alice', 'Bob'].map((n, i) => member(i + 1, n)));
  mock.timers.tick(1200);
  const key = (k, extra = {}) => onFindKey({ key: k, ctrlKey: false, metaKey: false, altKey: false, ...extra });
  const selected = () => w.list.querySelector('.kbd-nav-selected .user-item-name')?.textContent ?? null;
  key('a');
  key('a');
  assert.equal(selected(), 'Albert', 'the second name beginning with a');
  mock.timers.tick(901);
  key('a');
  key('l');
  assert.equal(selected(), 'Albert', 'from the selection, "al" matches where it stands');
  mock.timers.tick(100);
  key('i');
  assert.equal(selected(), 'alice');
  mock.timers.tick(901);
  key('b', { ctrlKey: true });
  assert.equal(selected(), 'alice', 'not with Control');
  const field = document.createElement('input');
  document.body.append(field);
  field.focus();
  key('b');
  assert.equal(selected(), 'alice', 'not while typing in a field');
  field.blur();
  key('b');
  assert.equal(selected(), 'Bob');
  rooms.states.get('lobby').minimized = true;
  key('a');
  assert.equal(selected(), 'Bob', 'not in a minimised room');
  rooms.states.get('lobby').minimized = false;
  mock.timers.tick(901);
  // Typed on the page: the key reaches the list through the listener the room features put there.
  startWindow.document.dispatchEvent(new startWindow.KeyboardEvent('keydown', { key: 'a', bubbles: true }));
  assert.equal(selected(), 'Adam', 'a key typed on the page');
  assert.equal(clientState.me.id, 1);
});

test('type-to-find: 900 ms still adds to the word and 901 starts a new one; a clicked name starts the word; other keys do nothing', () => {
  const w = listWorld();
  resetFind();
  w.online(['Adam', 'Albert', 'alice', 'Bob', 'Zoe', '7 Seas', 'Shifty'].map((n, i) => member(i + 1, n)));
  mock.timers.tick(1200);
  const selected = () => w.list.querySelector('.kbd-nav-selected .user-item-name')?.textContent ?? null;
  const clear = () => { for (const r of w.list.querySelectorAll('.kbd-nav-selected')) r.classList.remove('kbd-nav-selected'); };
  const type = (k, extra = {}) => startWindow.document.dispatchEvent(new startWindow.KeyboardEvent('keydown', { key: k, bubbles: true, ...extra }));
  // In the composer letters are words of the message.
  part('lobby', 'input').focus();
  type('a');
  assert.equal(selected(), null, 'typing in the composer selects nobody');
  part('lobby', 'input').blur();
  const cases = [
    ['"a", 900 ms, "l": still one word', [['a', 900], ['l']], 'Albert'],
    ['"a", 901 ms, "l": a new word, which nobody starts with', [['a', 901], ['l']], 'Adam'],
    ['"a", "a" 900 ms apart cycles', [['a', 900], ['a']], 'Albert'],
    ['"a", "a" 901 ms apart starts again', [['a', 901], ['a']], 'Adam'],
    ['Alt+a, Cmd+a, Control+a', [['a', 0, { altKey: true }], ['a', 0, { metaKey: true }], ['a', 0, { ctrlKey: true }]], null],
    ['keys that are not one letter or digit', [['.'], ['Enter'], ['ArrowDown'], [' '], ['Shift', 0, { shiftKey: true }]], null],
    ['a digit is a key like any letter', [['7']], '7 Seas'],
  ];
  for (const [label, keys, want] of cases) {
    clear();
    resetFind();
    for (const [k, wait = 0, mods = {}] of keys) {
      type(k, mods);
      mock.timers.tick(wait);
    }
    assert.equal(selected(), want, label);
    mock.timers.tick(1000);
  }
  // Where the letters go elsewhere: a field, a list, a control outside the room, a hidden list or room.
  const elsewhere = [
    ['a text area of the room', () => { const f = document.createElement('textarea'); rooms.windows.get('lobby').append(f); f.focus(); return () => f.remove(); }],
    ['a drop-down list of the room', () => { const f = document.createElement('select'); rooms.windows.get('lobby').append(f); f.focus(); return () => f.remove(); }],
    ['a button outside the room', () => { const f = document.createElement('button'); document.body.append(f); f.focus(); return () => f.remove(); }],
    ['the member list hidden', () => { w.list.style.display = 'none'; return () => { w.list.style.display = ''; }; }],
    ['the room hidden', () => { rooms.states.get('lobby').visible = false; return () => { rooms.states.get('lobby').visible = true; }; }],
  ];
  for (const [label, arrange] of elsewhere) {
    clear();
    resetFind();
    const restore = arrange();
    type('b');
    restore();
    assert.equal(selected(), null, label);
    document.activeElement?.blur?.();
  }
  type('b');
  assert.equal(selected(), 'Bob', 'back in the room the key finds');
  mock.timers.tick(1000);

  // A click on a name selects that row and the word starts from its first letter.
  clear();
  resetFind();
  w.list.querySelector('[data-user-id="3"] .user-item-name').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.equal(selected(), 'alice');
  type('d');
  assert.equal(selected(), 'Adam', '"ad": the word began with the clicked name\'s "a"');
  type('z');
  assert.equal(selected(), 'Zoe', 'nobody starts with "adz": a new word from "z"');
});

test('room voice: its speakers leave the list through the one store, and the menu\'s voice actions reach it', () => {
  const calls = [];
  let engine = null;
  const w = roomWorld({ me: { id: 1, username: 'demo' }, seams: {
    roomVoiceEngine: () => engine,
    refreshRoomVoice: (code) => calls.push(['refresh', code]),
    joinRoomVoice: (code) => calls.push(['join', code]),
    roomVideoAction: (code, action) => calls.push(['video', code, action]),
  } });
  rooms.states.get('lobby').openAt = Date.now() - 2000;
  const list = part('lobby', 'sidebar-users');
  const rows = () => [...list.querySelectorAll('.user-item')].map((r) => r.dataset.userId);
  w.fire('online-users', { channelCode: 'lobby', users: [member(1, 'demo'), member(2, 'river'), member(3, 'sky')] });
  mock.timers.tick(33);
  assert.deepEqual(rows(), ['1', '2', '3']);

  engine = { voiceUsers: new Map([[2, { id: 2 }], [3, { id: 3 }]]), micOwnerId: 2, getCoMicIds: () => [3],
    isMicOwner: () => false, isJumpActivated: () => true, jumpDeactivate: () => calls.push(['snatch off']),
    releaseMicOwnership: () => calls.push(['release']) };
  seams.renderMemberList('lobby');
  mock.timers.tick(33);
  assert.deepEqual(rows(), ['1']);
  assert.equal(part('lobby', 'usercount').textContent, '3');

  for (const action of ['refresh-voice', 'toggle-camera', 'release-mic', 'leave-snatch']) seams.roomVoiceAction('lobby', action);
  engine = null;
  seams.renderMemberList('lobby');
  mock.timers.tick(33);
  assert.deepEqual(rows().sort(), ['1', '2', '3'], 'out of voice nobody is left out');
  assert.equal(seams.roomVoiceAction('lobby', 'release-mic'), false);
  seams.roomVoiceAction('lobby', 'refresh-voice');
  assert.deepEqual(calls, [['refresh', 'lobby'], ['video', 'lobby', 'toggle-camera'], ['snatch off'], ['join', 'lobby']]);
});

test('a row\'s whisper, gift and camera buttons and its double-click open what they name; the own row opens nothing', async () => {
  const { fw, hub } = frameworkDouble();
  const w = roomWorld({ me: { id: 1, username: 'demo' }, seams: { whisperTo: composerWhisper } });
  useFramework(fw);
  try {
    rooms.states.get('lobby').openAt = Date.now() - 2000;
    w.fire('online-users', { channelCode: 'lobby', users: [member(1, 'demo'), member(2, 'river')] });
    w.fire('active-webcam-users', { channelCode: 'lobby', users: [{ id: 1 }, { id: 2 }] });
    mock.timers.tick(33);
    const list = part('lobby', 'sidebar-users');
    const row = (id) => list.querySelector(`[data-user-id="${id}"]`);
    const opened = async () => {
      for (let i = 0; i < 10; i++) await new Promise(setImmediate);
      return hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args?.options?.label);
    };
    const click = (el) => el.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
    const dblclick = (el) => el.dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));

    click(row(2).querySelector('.user-item-whisper'));
    assert.deepEqual([part('lobby', 'whisper-bar').style.display, part('lobby', 'whisper-name').textContent,
      part('lobby', 'input').dataset.placeholder], ['', 'river', 'Whisper to river…'], 'the composer whispers to river');
    click(row(1).querySelector('.user-item-camera'));
    dblclick(row(1));
    dblclick(row(2).querySelector('.user-item-whisper'));
    assert.deepEqual(await opened(), [], 'the own camera, the own row and a button\'s double-click open nothing');
    click(row(2).querySelector('.user-item-gift'));
    click(row(2).querySelector('.user-item-camera'));
    dblclick(row(2).querySelector('.user-item-name'));
    assert.deepEqual((await opened()).sort(), ['cam-lobby-2', 'gift-self', 'profile-2']);
  } finally {
    useFramework(null);
  }
});
