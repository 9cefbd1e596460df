// The room list over the real page markup and a fake socket: who sees which room under which
// category, the count against the search, sorting, owner colours and crowns, opening, the context
// menu with its dialogs, the shared 450 ms refresh, and the HTTP load with its 401.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { serverSocket } from './support/server-events.mjs';
import { clientState, resetClientState, setMe } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { startRoomList } from '../../web/native/rooms/room-list.js';
import { ownerColourStyle } from '../../web/native/rooms/room-rules.js';
import { startSessionEnded, SESSION_ENDED } from '../../web/native/auth/session-ended.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

const ROOMS_POPOUT = 'http://127.0.0.1/index.html?popout=rooms&code=self';
const MAIN = 'http://127.0.0.1/index.html';
const defaults = keepSeams();

const DEMO = { id: 1, username: 'demo', isAdmin: false, effectiveLevel: 10, permissions: [] };
const STRANGER = { id: 2, username: 'river', isAdmin: false, effectiveLevel: 10, permissions: [] };
const ADMIN = { id: 3, username: 'admin', isAdmin: true, effectiveLevel: 100, permissions: ['*'] };

const CHANNELS = [
  { code: 'lobby', name: 'Lobby', topic: 'Say hello', is_member: true, created_by: 9 },
  { code: 'music', name: 'Music Lounge', topic: '', is_member: false, created_by: 9 },
  { code: 'night', name: 'Night Owls', room_category: 'adult', created_by: 9 },
  { code: 'club', name: 'Late Club', room_category: 'adult', created_by: 9 },
  { code: 'priv-member', name: 'Members Only', is_private: true, is_member: true, created_by: 9 },
  { code: 'priv-mine', name: 'My Hideout', code_visibility: 'invite_only', is_member: false, created_by: 1 },
  { code: 'priv-other', name: 'Their Den', code_visibility: 'private', is_member: false, created_by: 9 },
  { code: 'dm-1-2', name: 'dm', is_dm: true, is_member: true },
  { code: 'sub', name: 'Sub Room', parent_channel_id: 10, is_member: true },
];
const ACTIVE = ['music', 'club', 'priv-other'];

let socket;
let hub;
let stop;
const $ = (id) => document.getElementById(id);
const push = (name, payload) => socket.fire(name, payload);
const rows = () => [...document.querySelectorAll('#home-room-items .room-list-item')].map((r) => r.dataset.code);
const emptyTitle = () => document.querySelector('#home-room-items .room-list-empty-title')?.textContent ?? null;
const messages = () => notifications.list.map((n) => `${n.title}: ${n.message}`).reverse();
const mouse = (type, el, extra = {}) => el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...extra }));
const row = (code) => document.querySelector(`.room-list-item[data-code="${code}"]`);

// pageGlobals: the globals of page scripts the window has (name -> object).
function windowAt(url = ROOMS_POPOUT, { me = DEMO, pageGlobals = {} } = {}) {
  stop?.();
  const win = installDom({ url, globals: ['navigator'] });
  Object.assign(win, pageGlobals);
  resetClientState();
  resetNotifications();
  provide(defaults);
  ServerPicker.base = 'http://chat.test';
  const d = frameworkDouble();
  hub = d.hub;
  useFramework(d.fw);
  socket = serverSocket('http://chat.test', { auth: { token: 't' } });
  stop = startRoomList();
  setMe(me);
  sessionStorage.setItem('zomel_token', 'tok');
}

function tab(category) {
  mouse('click', document.querySelector(`#home-room-tabs [data-category="${category}"]`));
}

function search(text) {
  $('home-room-search').value = text;
  $('home-room-search').dispatchEvent(new Event('input', { bubbles: true }));
}

// Every refresh timer is a mocked one, so none is left to fire into the next test.
beforeEach(() => {
  mock.timers.enable({ apis: ['setTimeout'] });
  windowAt();
});
afterEach(() => {
  mock.timers.reset();
  stop?.();
  useFramework(undefined);
  delete globalThis.fetch;
});

test('which rooms each kind of user finds under each category, and the count', () => {
  const cases = [
    [DEMO, 'general', ['lobby', 'music']],
    [DEMO, 'private', ['priv-member', 'priv-mine']],
    [DEMO, 'adult', ['night', 'club']],
    [DEMO, 'active', ['music']],
    [STRANGER, 'private', ['priv-member']],
    [STRANGER, 'general', ['lobby', 'music']],
    [ADMIN, 'private', ['priv-member', 'priv-mine', 'priv-other']],
    [ADMIN, 'active', ['music']],
  ];
  for (const [me, category, expected] of cases) {
    windowAt(ROOMS_POPOUT, { me });
    push('active-rooms', ACTIVE);
    push('channels-list', CHANNELS);
    tab(category);
    const what = `${me.username} in ${category}`;
    assert.deepEqual(rows(), expected, what);
    assert.equal($('home-room-count').textContent, `· ${expected.length} ${expected.length === 1 ? 'room' : 'rooms'}`, what);
    assert.equal($('home-stat-rooms').textContent, String(expected.length), what);
    assert.equal(document.querySelector('#home-room-tabs .active').dataset.category, category, what);
  }
});

test('entering the 18+ tab asks the 18+ confirmation first; a refusal keeps the tab', async () => {
  const asked = [];
  let yes = false;
  window.AdultRooms = { confirm: async (kind) => { asked.push(kind); return yes; }, syncRules: () => {} };
  push('channels-list', CHANNELS);
  tab('general');
  tab('adult');
  await flush();
  assert.deepEqual(rows(), ['lobby', 'music']);
  yes = true;
  tab('adult');
  await flush();
  assert.deepEqual(rows(), ['night', 'club']);
  tab('adult');
  await flush();
  assert.deepEqual(asked, ['browse', 'browse'], 'not asked again while on the tab');
  delete window.AdultRooms;
});

test('the search narrows the rows by name or topic, never the count', () => {
  push('channels-list', CHANNELS);
  tab('general');
  const cases = [['lounge', ['music']], ['  HELLO ', ['lobby']], ['nothing here', []], ['', ['lobby', 'music']]];
  for (const [text, expected] of cases) {
    search(text);
    assert.deepEqual(rows(), expected, text);
    assert.equal($('home-room-count').textContent, '· 2 rooms', `${text}: the count ignores the search`);
  }
  search('x'.repeat(60));
  assert.equal($('home-room-search').maxLength, 40);
  search('nothing here');
  assert.equal(emptyTitle(), 'No rooms found');
});

test('empty states by category, with and without a search', () => {
  push('channels-list', [{ code: 'lobby', name: 'Lobby' }]);
  const cases = [
    ['adult', '', 'No 18+ rooms yet'], ['adult', 'zzz', 'No rooms found'], ['active', '', 'No active rooms right now'],
    ['active', 'zzz', 'No rooms found'], ['private', '', 'No rooms found'], ['general', 'zzz', 'No rooms found'],
  ];
  for (const [category, text, title] of cases) {
    tab(category);
    search(text);
    assert.equal(emptyTitle(), title, `${category} "${text}"`);
  }
  tab('adult');
  search('');
  assert.equal(document.querySelector('.room-list-empty-icon').textContent, '🔞');
  assert.match(document.querySelector('.room-list-empty-text').textContent, /Nudity and sexual content are not allowed\.$/);
});

test('rows: picture, texts as text, Live only outside the active tab, the user count', () => {
  ServerPicker.base = 'http://chat.test';
  push('channel-user-counts', { lobby: 7 });
  push('active-rooms', ['lobby']);
  push('channels-list', [
    { code: 'lobby', name: '<img src=x onerror="window.__pwned=1">', topic: '<b>bold</b>', avatar: '/uploads/l.png', online_user_count: 3 },
    { code: 'music', name: 'music', online_user_count: 4 },
    { code: 'blank', name: '' },
  ]);
  tab('general');
  const lobby = row('lobby');
  assert.equal(lobby.querySelector('.room-list-name').textContent, '<img src=x onerror="window.__pwned=1">');
  assert.equal(lobby.querySelector('.room-list-topic').textContent, '<b>bold</b>');
  assert.equal(lobby.querySelectorAll('img').length, 1, 'only the avatar is an image');
  assert.equal(lobby.querySelector('img').src, 'http://chat.test/uploads/l.png');
  assert.equal(lobby.querySelector('.room-list-badge.live').title, 'Active now — mic or chat in the last 5 minutes');
  assert.equal(lobby.querySelector('.room-list-badge.users').textContent, '👤7', 'the counts map first');
  assert.equal(row('music').querySelector('.room-list-badge.users').textContent, '👤4', 'then the record');
  assert.equal(row('music').querySelector('.room-list-avatar').textContent, 'M');
  assert.equal(row('music').querySelector('.room-list-topic'), null);
  assert.equal(row('blank').querySelector('.room-list-avatar').textContent, '#');
  assert.equal(row('blank').querySelector('.room-list-badge.users').textContent, '👤0');
  tab('active');
  assert.equal(row('lobby').querySelector('.room-list-badge.live'), null, 'no Live mark under Active');
  push('active-rooms', 'not a list');
  assert.equal(emptyTitle(), 'No active rooms right now', 'anything but a list empties the active set');
  push('channel-user-counts', null);
  tab('general');
  assert.equal(row('lobby').querySelector('.room-list-badge.users').textContent, '👤3', 'null empties the counts');
});

test('a long list is drawn in steps; a newer redraw drops the older one\'s steps', () => {
  push('channels-list', Array.from({ length: 1000 }, (_, i) => ({ code: `r${i}`, name: `Room ${i}` })));
  tab('general');
  assert.equal(rows().length, 200, 'the first rows at once');
  search('room 99');
  mock.timers.tick(1);
  assert.deepEqual(rows(), ['r99', ...Array.from({ length: 10 }, (_, i) => `r${990 + i}`)], 'nothing of the older drawing is added');
  search('');
  assert.equal(rows().length, 200);
  mock.timers.tick(1);
  assert.equal(new Set(rows()).size, 1000);
  assert.equal(rows().length, 1000);
});

test('owner colours: the valid forms, their RGB and the text colour by luminance', () => {
  const cases = [
    ['#ffff00', '255,255,0', 'rgba(0,0,0,0.85)', 'rgba(0,0,0,0.58)'],
    ['#202020', '32,32,32', '#ffffff', 'rgba(255,255,255,0.74)'],
    ['#949494', '148,148,148', 'rgba(0,0,0,0.85)', 'rgba(0,0,0,0.58)'],
    ['#939393', '147,147,147', '#ffffff', 'rgba(255,255,255,0.74)'],
    ['#FFF', '255,255,255', 'rgba(0,0,0,0.85)', 'rgba(0,0,0,0.58)'],
    ['#0f08', '0,255,0', 'rgba(0,0,0,0.85)', 'rgba(0,0,0,0.58)'],
    ['#ff000080', '255,0,0', '#ffffff', 'rgba(255,255,255,0.74)'],
    ['#12345', null], ['#1234567', null], ['red', null], ['#ggg', null], [' #fff', null], ['#ff', null], [null, null],
    ['#fff;background:url(x)', null],
  ];
  push('channels-list', cases.map(([c], i) => ({ code: `r${i}`, name: `Room ${i}`, owner_sub_color: c })));
  tab('general');
  cases.forEach(([colour, rgb, fg, muted], i) => {
    const el = row(`r${i}`);
    assert.equal(el.classList.contains('room-sub-active'), rgb !== null, String(colour));
    assert.equal(el.querySelector('.room-list-name').classList.contains('room-sub-name'), rgb !== null, String(colour));
    if (rgb === null) {
      assert.equal(el.getAttribute('style'), null, String(colour));
      return;
    }
    assert.deepEqual(['--room-color', '--room-color-rgb', '--header-fg', '--header-fg-muted'].map((k) => el.style.getPropertyValue(k)),
      [colour, rgb, fg, muted], String(colour));
  });
  assert.equal(ownerColourStyle('#abcde'), null);
});

test('crowns: listed crowns later in the catalogue sort first, unknown tiers sort with the uncrowned', () => {
  clientState.serviceCatalog.crown = [
    { id: 'silver', name: 'Silver Crown', badge: '🥈', active: true },
    { id: 'retired', name: 'Retired', badge: 'R', active: false },
    { id: 'gold', name: '', badge: '/uploads/gold.png', color: '#ffd700' },
  ];
  push('channels-list', [
    { code: 'plain', name: 'Plain' },
    { code: 'ghost', name: 'Ghost', owner_crown_tier: 'platinum', owner_crown_color: '#ffffff' },
    { code: 'silver', name: 'Silver', owner_crown_tier: 'silver', owner_crown_color: '#c0c0c0' },
    { code: 'retired', name: 'Retired', owner_crown_tier: 'retired', owner_crown_color: '#123456' },
    { code: 'gold', name: 'Gold', owner_crown_tier: 'gold', owner_crown_color: '#ffd700' },
    { code: 'dull', name: 'Dull', owner_crown_tier: 'gold', owner_crown_color: 'gold' },
  ]);
  tab('general');
  assert.deepEqual(rows(), ['gold', 'dull', 'silver', 'plain', 'ghost', 'retired']);
  const crown = (code) => row(code).querySelector('.room-list-badge.crown');
  assert.equal(crown('gold').title, 'Gold Crown', 'no catalogue name: the tier, capitalised, and " Crown"');
  assert.equal(crown('gold').querySelector('img').getAttribute('src'), 'http://chat.test/uploads/gold.png');
  assert.equal(crown('silver').title, 'Silver Crown');
  assert.equal(crown('silver').textContent, '🥈');
  assert.equal(crown('ghost'), null, 'a tier missing from the catalogue shows no crown');
  assert.equal(crown('dull'), null, 'an invalid crown colour shows no crown');
  assert.equal(crown('plain'), null);
});

test('a double click opens a room only when allowed; a single click does nothing', () => {
  const opened = [];
  provide({ openRoom: (code) => opened.push(code) });
  push('channels-list', CHANNELS);
  tab('general');
  mouse('click', row('lobby'));
  mouse('dblclick', row('lobby').querySelector('.room-list-name'));
  tab('private');
  mouse('dblclick', row('priv-mine'));
  mouse('dblclick', row('priv-member'));
  assert.deepEqual(opened, ['lobby', 'priv-member'], 'the creator who is no member cannot open it');
});

const MENU_BOX = () => ({ width: 170, height: 120, left: 0, top: 0, right: 170, bottom: 120 });
const menuItems = () => [...$('home-room-ctx').querySelectorAll('[data-action], .home-room-ctx-divider')]
  .filter((el) => el.style.display !== 'none').map((el) => el.dataset.action || '—');

test('the context menu: who gets which items', () => {
  const cases = [
    [DEMO, 'general', 'lobby', ['join']],
    [DEMO, 'private', 'priv-mine', ['rename', 'visibility', 'delete']],
    [{ ...DEMO, effectiveLevel: 49 }, 'general', 'music', ['join']],
    [{ ...DEMO, effectiveLevel: 50 }, 'general', 'music', ['join', '—', 'rename', 'visibility', 'delete']],
    [ADMIN, 'private', 'priv-other', ['rename', 'visibility', 'delete']],
  ];
  for (const [me, category, code, items] of cases) {
    windowAt(ROOMS_POPOUT, { me });
    push('channels-list', CHANNELS);
    tab(category);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 30 });
    row(code).dispatchEvent(event);
    assert.ok(event.defaultPrevented, 'the browser menu is suppressed');
    assert.equal($('home-room-ctx').style.display, '', `${code} menu shown`);
    assert.deepEqual(menuItems(), items, `${me.username} on ${code}`);
  }
});

test('the context menu opens inside the window and closes on clicks outside it', () => {
  push('channels-list', [...CHANNELS, { code: 'priv-open', name: 'Open', is_private: true, is_member: true, created_by: 1 }]);
  const box = $('home-room-ctx');
  box.getBoundingClientRect = MENU_BOX;
  tab('private');
  mouse('contextmenu', row('priv-open'), { clientX: 1000, clientY: 700 });
  assert.equal(box.querySelector('#home-room-ctx-vis').textContent, '🌐Make Public');
  assert.deepEqual([box.style.left, box.style.top], [`${window.innerWidth - 170 - 8}px`, `${700 - 120}px`]);
  tab('general');
  mouse('contextmenu', row('lobby'), { clientX: 10, clientY: 10 });
  assert.deepEqual([box.style.left, box.style.top], ['10px', '10px']);
  mouse('contextmenu', $('home-room-items'));
  assert.equal(box.style.display, '', 'a right click inside the list keeps it');
  mouse('contextmenu', $('home-room-search'));
  assert.equal(box.style.display, 'none', 'a right click outside the list closes it');
  mouse('contextmenu', row('lobby'), { clientX: 10, clientY: 10 });
  mouse('click', box);
  assert.equal(box.style.display, '', 'a click on the menu itself keeps it');
  mouse('click', $('home-room-items'));
  assert.equal(box.style.display, 'none', 'any click outside closes it');
});

async function answerDialog(value) {
  await flush();
  assert.equal($('native-dialog').style.display, '', 'a dialog is open');
  const asked = { title: $('native-dialog-title').textContent, text: $('native-dialog-text').textContent,
    ok: $('native-dialog-ok').textContent, danger: $('native-dialog-ok').classList.contains('danger'),
    value: $('native-dialog-input').style.display === 'none' ? undefined : $('native-dialog-input').value };
  if (value === null) mouse('click', $('native-dialog-cancel'));
  else {
    if (typeof value === 'string') $('native-dialog-input').value = value;
    mouse('click', $('native-dialog-ok'));
  }
  await flush();
  return asked;
}

const menuAction = (code, action) => {
  mouse('contextmenu', row(code), { clientX: 5, clientY: 5 });
  mouse('click', $('home-room-ctx').querySelector(`[data-action="${action}"]`));
};
const sent = () => socket.emitted.map((e) => [e.event, e.payload]);

test('rename, visibility and delete go through their dialogs; the server hears only what was confirmed', async () => {
  windowAt(ROOMS_POPOUT, { me: ADMIN });
  push('channels-list', CHANNELS);
  tab('general');

  menuAction('lobby', 'rename');
  assert.deepEqual(await answerDialog('  Lobby  '),
    { title: 'Rename Room', text: 'Enter a new name for "Lobby":', ok: 'Rename', danger: false, value: 'Lobby' });
  menuAction('lobby', 'rename');
  await answerDialog('');
  menuAction('lobby', 'rename');
  await answerDialog(null);
  assert.deepEqual(sent(), [], 'unchanged, empty and cancelled names send nothing');
  menuAction('lobby', 'rename');
  await answerDialog('  Main Hall ');
  assert.deepEqual(sent(), [['rename-channel', { code: 'lobby', name: 'Main Hall' }]]);

  socket.emitted.length = 0;
  menuAction('lobby', 'visibility');
  assert.deepEqual(sent(), [['toggle-channel-private', { code: 'lobby' }]]);

  socket.emitted.length = 0;
  menuAction('music', 'delete');
  assert.deepEqual(await answerDialog(true),
    { title: 'Delete Room', text: 'Delete "Music Lounge"? This cannot be undone.', ok: 'Delete', danger: true, value: undefined });
  assert.deepEqual(await answerDialog(null),
    { title: 'Delete Room', text: 'Are you sure? All messages in "Music Lounge" will be permanently deleted.', ok: 'Delete Forever',
      danger: true, value: undefined });
  menuAction('music', 'delete');
  await answerDialog(null);
  assert.deepEqual(sent(), [], 'either refusal sends nothing');
  menuAction('music', 'delete');
  await answerDialog(true);
  await answerDialog(true);
  assert.deepEqual(sent(), [['delete-channel', { code: 'music' }]]);

  const opened = [];
  provide({ openRoom: (code) => opened.push(code) });
  menuAction('lobby', 'join');
  assert.deepEqual(opened, ['lobby']);
});

test('actions that need the server say so when offline and send nothing, also after a dialog', async () => {
  windowAt(ROOMS_POPOUT, { me: ADMIN });
  push('channels-list', CHANNELS);
  tab('general');
  socket.connected = false;
  menuAction('lobby', 'visibility');
  menuAction('lobby', 'rename');
  mouse('click', $('home-create-room'));
  assert.equal($('native-dialog').style.display, 'none');
  assert.equal($('create-room-modal').style.display, 'none');
  socket.connected = true;
  menuAction('lobby', 'rename');
  await flush();
  socket.connected = false;
  await answerDialog('New Name');
  assert.deepEqual(sent(), []);
  assert.deepEqual(messages(), Array(4).fill('Warning: Not connected to the server.'));
});

test('several actions and channel events within 450 ms ask for the channel list once', async () => {
  windowAt(ROOMS_POPOUT, { me: ADMIN });
  push('channels-list', CHANNELS);
  tab('general');
  menuAction('lobby', 'rename');
  await answerDialog('Main Hall');
  mock.timers.tick(200);
  menuAction('lobby', 'visibility');
  push('channel-renamed', { code: 'lobby', name: 'Main Hall' });
  mouse('click', $('home-create-room'));
  $('new-room-name').value = 'Quiet Corner';
  $('new-room-name').dispatchEvent(new Event('input', { bubbles: true }));
  mouse('click', $('create-room-save-btn'));
  mock.timers.tick(449);
  const refreshes = () => socket.events().filter((e) => e === 'get-channels' || e === 'get-welcome-room-counts');
  assert.deepEqual(refreshes(), []);
  mock.timers.tick(1);
  assert.deepEqual(refreshes(), ['get-channels', 'get-welcome-room-counts']);
  mock.timers.tick(5000);
  assert.deepEqual(refreshes(), ['get-channels', 'get-welcome-room-counts']);
  assert.deepEqual(socket.events().slice(0, 3), ['rename-channel', 'toggle-channel-private', 'create-channel']);
});

test('Create Room: who sees the button, the form, 18+ confirmation, Enter and the request', async () => {
  const button = $('home-create-room');
  const cases = [
    [DEMO, false], [ADMIN, true], [{ ...DEMO, permissions: ['create_channel'] }, true],
    [{ ...DEMO, permissions: [{ name: 'create_channel_private' }] }, true], [{ ...DEMO, permissions: ['channel_create', 7, null] }, false],
  ];
  for (const [me, shown] of cases) {
    setMe(me);
    push('session-info', {});
    assert.equal(button.style.display !== 'none', shown, JSON.stringify(me.permissions));
  }
  let answer = false;
  window.AdultRooms = { confirm: async (kind) => { assert.equal(kind, 'create'); return answer; } };
  mouse('click', button);
  const form = $('create-room-modal');
  const save = $('create-room-save-btn');
  const name = $('new-room-name');
  assert.equal(form.style.display, '');
  assert.equal(document.activeElement, name);
  assert.equal(save.disabled, true);
  const pick = async (c) => { mouse('click', form.querySelector(`[data-category="${c}"]`)); await flush(); };
  const chosen = () => form.querySelector('.new-room-category.active').dataset.category;
  await pick('adult');
  assert.equal(chosen(), 'general', 'a refused 18+ confirmation keeps the choice');
  answer = true;
  await pick('adult');
  assert.equal(chosen(), 'adult');
  name.value = '   ';
  name.dispatchEvent(new Event('input', { bubbles: true }));
  name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(save.disabled, true);
  assert.deepEqual(sent(), [], 'Enter does nothing while Create is disabled');
  name.value = '  After Dark ';
  name.dispatchEvent(new Event('input', { bubbles: true }));
  assert.equal(save.disabled, false);
  name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.deepEqual(sent(), [['create-channel', { name: 'After Dark', isPrivate: false, roomCategory: 'adult' }]]);
  assert.equal(form.style.display, 'none');

  socket.emitted.length = 0;
  mouse('click', button);
  assert.equal(chosen(), 'general', 'the form starts over');
  assert.equal(name.value, '');
  await pick('private');
  name.value = 'Hideout';
  mouse('click', save);
  assert.deepEqual(sent(), [['create-channel', { name: 'Hideout', isPrivate: true, roomCategory: 'general' }]]);
  mouse('click', button);
  name.value = 'Gone';
  mouse('click', $('close-create-room-modal-btn'));
  mouse('click', button);
  mouse('click', form);
  assert.equal(form.style.display, 'none', 'the backdrop closes it');
  assert.equal(sent().length, 1);
  delete window.AdultRooms;
});

test('the region script: its tree decides the view, rows carry its badges, the form its country list', async () => {
  const pageGlobals = { AdultRooms: (await pageModule('rooms/adult-rooms.js')).AdultRooms,
    RoomRegion: (await pageModule('rooms/room-region.js')).RoomRegion };
  windowAt(ROOMS_POPOUT, { me: { ...ADMIN, countryCode: 'DE' }, pageGlobals });
  push('active-rooms', ['de-open']);
  push('channels-list', [
    { code: 'de-open', name: 'Berlin', country_code: 'DE' },
    { code: 'de-priv', name: 'Hamburg', country_code: 'de', is_private: true, is_member: true },
    { code: 'fr', name: 'Paris', country_code: 'FR' },
    { code: 'none', name: 'Nowhere' },
  ]);
  assert.deepEqual(rows(), ['de-open', 'de-priv'], 'the own country, general before private');
  assert.equal($('home-room-count').textContent, '· 2 rooms');
  assert.equal(row('de-open').querySelector('.room-type-badge').textContent, 'G');
  assert.equal(row('de-priv').querySelector('.room-type-badge.private').textContent, '🔒');
  assert.equal(row('de-open').querySelector('.room-list-badge.country'), null, 'no flags within one country');
  mouse('click', document.querySelector('#home-room-tabs .room-tree-node[data-node="active"]'));
  assert.deepEqual(rows(), ['de-open']);
  assert.equal(row('de-open').querySelector('.room-list-badge.live'), null);
  assert.ok(row('de-open').querySelector('.room-list-badge.country'), 'flags in the active view');
  search('paris');
  assert.equal(emptyTitle(), 'No rooms found');
  mouse('click', document.querySelector('#home-room-tabs .room-tree-node[data-code="FR"]'));
  assert.deepEqual(rows(), ['fr']);
  search('');
  mouse('click', document.querySelector('#home-room-tabs .room-tree-node[data-code="ZZ"]'));
  assert.deepEqual(rows(), ['none']);
  push('channels-list', [{ code: 'fr', name: 'Paris', country_code: 'FR' }]);
  assert.equal(emptyTitle(), 'No rooms here', 'the region script\'s empty text');

  mouse('click', $('home-create-room'));
  const options = [...$('new-room-region').options];
  assert.equal(options[0].value, 'DE');
  assert.ok(options[0].selected);
  $('new-room-name').value = 'Cologne';
  mouse('click', $('create-room-save-btn'));
  assert.deepEqual(sent().at(-1), ['create-channel', { name: 'Cologne', isPrivate: false, roomCategory: 'general', countryCode: 'DE' }]);
});

test('"channel-created" joins the list; only the main window opens the room', () => {
  for (const [url, opens] of [[ROOMS_POPOUT, []], [MAIN, ['new']]]) {
    windowAt(url, { me: ADMIN });
    const opened = [];
    provide({ openRoom: (code) => opened.push(code) });
    push('channels-list', [{ code: 'lobby', name: 'Lobby' }]);
    push('channel-created', { name: 'no code' });
    push('channel-created', { code: 'new', name: 'New Room', is_private: true });
    assert.deepEqual(opened, opens, url);
    assert.equal(clientState.channels.find((c) => c.code === 'new').is_member, true);
    assert.equal($('home-stat-rooms').textContent, '1', 'the home count (general: a private room is not in it)');
    if (url === ROOMS_POPOUT) {
      tab('private');
      assert.deepEqual(rows(), ['new']);
    } else {
      assert.equal(rows().length, 0, 'the main window keeps only the count');
    }
  }
});

test('the pop-out\'s own buttons: minimise, close, and the community site in the system browser', async () => {
  mouse('click', $('rooms-popout-min'));
  mouse('click', $('rooms-popout-close'));
  mouse('click', $('home-vusk-link'));
  await flush();
  const calls = hub.calls.map((c) => [c.cmd, c.args?.url]).filter(([cmd]) => /minimize|close|opener/.test(cmd));
  assert.deepEqual(calls, [['plugin:window|minimize', undefined], ['plugin:window|close', undefined],
    ['plugin:opener|open_url', 'http://chat.test/']]);
});

const answer = (status, body) => async () => ({ ok: status >= 200 && status < 300, status,
  json: async () => (typeof body === 'string' ? JSON.parse(body) : body) });

test('the HTTP load: the list, failures keeping what it had, and the rooms view shown once', async () => {
  const seen = [];
  globalThis.fetch = async (url, init) => { seen.push([url, init.headers.Authorization]); return answer(200, CHANNELS)(); };
  assert.equal($('rooms-popout-view').style.display, 'none');
  assert.equal(await seams.loadChannelsHttp(), 'loaded');
  assert.deepEqual(seen, [['http://chat.test/api/channels', 'Bearer tok']]);
  assert.equal($('rooms-popout-view').style.display, '', 'the view shows after the load');
  tab('general');
  assert.deepEqual(rows(), ['lobby', 'music']);

  const keeps = [answer(500, { error: 'boom' }), answer(200, 'not json'), async () => { throw new TypeError('network'); }];
  for (const fetcher of keeps) {
    globalThis.fetch = fetcher;
    assert.equal(await seams.loadChannelsHttp(), 'failed');
    assert.deepEqual(rows(), ['lobby', 'music'], 'a failure keeps what it had');
  }
  globalThis.fetch = answer(200, { rooms: [] });
  assert.equal(await seams.loadChannelsHttp(), 'loaded');
  assert.equal(clientState.channels.length, 0, 'anything but a list is an empty list');
  globalThis.fetch = answer(502, {});
  await seams.loadChannelsHttp();
  assert.equal(emptyTitle(), 'Could not load rooms.');
  assert.equal(document.querySelector('.room-list-empty-icon').textContent, '📡');
  push('channels-list', []);
  assert.equal(emptyTitle(), 'No rooms found', 'a list from the socket ends the failure');

  let release;
  globalThis.fetch = () => new Promise((resolve) => { release = () => resolve(answer(200, [{ code: 'old', name: 'Old' }])()); });
  const late = seams.loadChannelsHttp();
  push('channels-list', CHANNELS);
  release();
  assert.equal(await late, 'stale', 'an answer older than the socket\'s list is dropped');
  assert.deepEqual(rows(), ['lobby', 'music']);
});

test('a 401 signs out through the main window: a pop-out asks it and releases nothing itself', async () => {
  const signedOut = () => sessionStorage.getItem('zomel_token') === null && hub.callsOf('release_login_lock', 'main').length === 1;

  windowAt(MAIN);
  globalThis.fetch = answer(401, { error: 'Invalid token' });
  assert.equal(await seams.loadChannelsHttp(), 'signed-out');
  assert.ok(signedOut(), 'the main window signed out and let go of the sign-in lock');

  windowAt(ROOMS_POPOUT);
  globalThis.fetch = answer(401, { error: 'Invalid token' });
  assert.equal(await seams.loadChannelsHttp(), 'signed-out');
  assert.equal(sessionStorage.getItem('zomel_token'), 'tok', 'the pop-out does not sign out on its own');
  assert.equal($('rooms-popout-view').style.display, 'none', 'nothing shown for an ended session');
  const asked = hub.events.filter((e) => e.name === SESSION_ENDED);
  assert.deepEqual(asked.map((e) => e.to), ['main']);
  assert.deepEqual(hub.calls.filter((c) => c.cmd === 'release_login_lock'), []);

  // The main window's side: it signs out when it still holds a session.
  windowAt(MAIN);
  await startSessionEnded();
  hub.emit(SESSION_ENDED, {});
  // The refresh timers are mocked here: the sign-out's steps settle over a few turns.
  for (let i = 0; i < 50 && !signedOut(); i++) await flush();
  assert.ok(signedOut(), 'asked by a pop-out, the main window signed out');
});
