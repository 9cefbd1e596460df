// The signed-in home: the post-login step, the header and greeting, what the user's rights show, the
// reports bell, the status picker with the invisible confirmation and the status chosen offline.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, until, messages, clientState, DEMO, HOSTILE } from './support/people.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { canSeeAllMembers, canViewReports, greetingText } from '../../web/native/home/header.js';
import { chooseStatus, ownStatus } from '../../web/native/home/own-status.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { openConnectionsView } from '../../web/native/connections/connections.js';
import { startWhatsNewFeature } from '../../web/native/whatsnew/whats-new.js';
import { createWhatsNew } from '../../web/native/whatsnew/vusk-whats-new.js';

before(() => startPeopleWorld());
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);
const shown = (id) => $(id).style.display !== 'none';
const emitted = (socket, name) => socket.emitted.filter((e) => e.event === name).map((e) => e.payload);

test('the greeting by the hour, "Welcome" before a user is known', () => {
  const cases = [[4, 'Good Night'], [5, 'Good Morning'], [11, 'Good Morning'], [12, 'Good Afternoon'], [16, 'Good Afternoon'],
    [17, 'Good Evening'], [20, 'Good Evening'], [21, 'Good Night'], [0, 'Good Night']];
  for (const [hour, text] of cases) assert.equal(greetingText(hour), text, String(hour));
  assert.equal(greetingText(9, false), 'Welcome');
});

test('rights decide the members button, the administrator links and the reports bell', () => {
  const cases = [
    // [me, members, reports]
    [{}, false, false],
    [{ effectiveLevel: 25 }, true, false],
    [{ effectiveLevel: 50 }, true, true],
    [{ permissions: ['view_all_members'] }, true, false],
    [{ permissions: [{ name: 'manage_reports' }] }, false, true],
    [{ permissions: ['*'] }, true, true],
    [{ isDev: true }, false, true],
    [{ isAdmin: true, canViewReports: false }, true, false],
    [{ canViewReports: true }, false, true],
  ];
  for (const [me, members, reports] of cases) {
    assert.deepEqual([canSeeAllMembers(me), canViewReports(me)], [members, reports], JSON.stringify(me));
  }
});

test('the post-login step: header, home shown, "Connecting…", the version line, the socket, What\'s New in the main window', async () => {
  const started = [];
  const { enterSignedInHome } = seams;
  ServerPicker.base = 'http://chat.test';
  const { socket } = await signIn({ ...DEMO, displayName: HOSTILE[0], isAdmin: true, avatar: '/a/me.png',
    role: { color: '#abc', text_effect: 'glow<' }, subColor: 'red;x' }, { connected: false });
  assert.equal(seams.enterSignedInHome, enterSignedInHome);
  assert.equal($('home-username').textContent, HOSTILE[0]);
  assert.equal($('home-username').title, HOSTILE[0]);
  assert.equal($('home-username').className, 'home-username', 'a text effect outside letters, digits, "_" and "-" is dropped');
  assert.equal($('home-username').style.color, 'rgb(170, 187, 204)', 'an invalid sub colour gives way to the role colour');
  assert.equal(document.querySelector('#home-avatar img').getAttribute('src'), 'http://chat.test/a/me.png');
  assert.ok($('home-status-dot'), 'the status dot stays in the avatar');
  assert.ok(shown('home-screen') && !shown('auth-screen'));
  assert.ok(shown('home-admin-badge') && shown('home-admin-links') && shown('home-members-btn'));
  assert.equal($('home-conn').title, 'Connecting…');
  assert.match($('home-server-url').textContent, /^v\d+\.\d+\.\d+$/);
  assert.equal(socket.connected, false);
  assert.match($('home-greeting').textContent, /^Good /);

  await signIn(DEMO, { provided: { startWhatsNew: () => started.push('whats-new') } });
  assert.deepEqual(started, ['whats-new']);
  assert.ok(!shown('home-admin-badge') && !shown('home-admin-links') && !shown('home-members-btn'));
  assert.equal($('home-username').style.color, 'var(--text-muted)');
  assert.equal(document.querySelector('#home-avatar .avatar-initial').textContent, 'D');
});

test('the reports bell: its count from the server, "99+" above 99, hidden with a reset badge without the right', async () => {
  const { push } = await signIn({ ...DEMO, effectiveLevel: 50 });
  const cases = [
    [{ allowed: true, count: 5 }, true, '5', 'Reports — 5 open'],
    [{ allowed: true, count: 150 }, true, '99+', 'Reports — 150 open'],
    [{ count: 3 }, true, '3', 'Reports — 3 open'],
    [{ allowed: true, count: -2 }, true, null, 'Reports'],
    [{ allowed: true, count: 'many' }, true, null, 'Reports'],
    [{ allowed: false, count: 7 }, false, null, 'Reports'],
  ];
  for (const [payload, bell, badge, title] of cases) {
    push('reports-count', payload);
    assert.equal(shown('home-reports-wrap'), bell, JSON.stringify(payload));
    assert.equal(shown('home-reports-badge') ? $('home-reports-badge').textContent : null, badge, JSON.stringify(payload));
    assert.equal($('home-reports-btn').title, title);
  }
});

test('the bell opens the report list with the token in the fragment; a failure names the page without it', async () => {
  ServerPicker.base = 'http://chat.test';
  const { push, hub } = await signIn({ ...DEMO, isAdmin: true });
  sessionStorage.setItem('zomel_token', 'a b/c');
  push('reports-count', { allowed: true, count: 1 });
  $('home-reports-btn').click();
  const opened = await hub.waitForCall('plugin:opener|open_url');
  assert.equal(opened.args.url, 'http://chat.test/Reports#token=a%20b%2Fc');

  hub.command('plugin:opener|open_url', () => { throw 'no browser'; });
  const open = mock.method(window, 'open', () => null);
  const logged = [mock.method(console, 'log', () => {}), mock.method(console, 'error', () => {}), mock.method(console, 'warn', () => {})];
  $('home-reports-btn').click();
  await until(() => messages().at(-1)?.includes('Could not open'));
  open.mock.restore();
  for (const m of logged) m.mock.restore();
  assert.equal(messages().at(-1), 'Error: Could not open the browser. Link: http://chat.test/Reports');
  for (const m of logged) assert.ok(!JSON.stringify(m.mock.calls.map((c) => c.arguments)).includes('a%20b'), 'the token is never logged');
  hub.command('plugin:opener|open_url', null);
});

test('the picker: text filled and kept to 128, an option sets its status, Enter keeps the status, a click outside closes it', async () => {
  const { socket } = await signIn({ ...DEMO, statusText: 'hello' });
  $('home-status-dot').click();
  assert.ok(shown('status-picker'));
  assert.equal($('status-text-input').value, 'hello');
  $('status-text-input').value = `  ${'x'.repeat(140)} `;
  document.querySelector('.status-option[data-status="dnd"]').click();
  await new Promise((r) => setImmediate(r));
  assert.ok(!shown('status-picker'));
  assert.deepEqual(emitted(socket, 'set-status'), [{ status: 'dnd', statusText: 'x'.repeat(128) }]);
  assert.equal(clientState.me.status, 'online', 'the record waits for "status-updated"');

  $('home-status-dot').click();
  $('status-text-input').value = 'typing';
  $('status-text-input').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'g', bubbles: true }));
  $('status-text-input').click();
  assert.deepEqual([shown('status-picker'), emitted(socket, 'set-status').length], [true, 1], 'typing and clicking in the picker keep it open');
  $('status-text-input').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter' }));
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(emitted(socket, 'set-status').at(-1), { status: 'online', statusText: 'typing' });
  $('home-status-dot').click();
  document.body.click();
  assert.ok(!shown('status-picker'));
});

test('invisible asks first when rooms are open, never an administrator; "status-updated" closes the rooms', async () => {
  const closed = [];
  const redrawn = [];
  const { socket, push, hub } = await signIn();
  provide({ closeRoomWindows: () => closed.push(1), redrawRoomList: () => redrawn.push(1), openRoomCodes: () => [] });
  assert.equal(await chooseStatus('invisible', ''), true, 'no room open: sent at once');
  assert.equal(emitted(socket, 'set-status').length, 1);

  hub.windows.set('room-lobby', { label: 'room-lobby' });
  const asked = chooseStatus('invisible', '');
  await until(() => shown('native-dialog'));
  assert.equal($('native-dialog-title').textContent, 'Go invisible?');
  assert.equal($('native-dialog-text').textContent, "While your status is Invisible you can't be in any rooms. Any rooms you have open will be closed.");
  assert.equal($('native-dialog-ok').textContent, 'Go Invisible');
  $('native-dialog').click();
  assert.equal(await asked, false, 'the backdrop cancels');
  assert.equal(emitted(socket, 'set-status').length, 1);

  clientState.me.isAdmin = true;
  assert.equal(await chooseStatus('invisible', ''), true);
  assert.equal(emitted(socket, 'set-status').length, 2);
  clientState.me.isAdmin = false;
  hub.windows.delete('room-lobby');

  push('status-updated', { status: 'invisible', statusText: '' });
  assert.deepEqual([closed.length, clientState.me.status, ownStatus.manual], [1, 'invisible', true]);
  assert.ok($('home-status-dot').classList.contains('invisible'));
  // The start sequence redraws the room list too, whenever its catalogue load ends: count from here.
  const before = redrawn.length;
  push('status-updated', { status: 'online', statusText: 'back' });
  assert.equal(redrawn.length, before + 1, 'leaving invisible redraws the room list');
  assert.equal(document.querySelector('.friend-row-self .friend-status-text').textContent, 'back');
});

test('the status dot follows each "status-updated": one class for away, dnd and invisible, none for online or an unknown status', async () => {
  const { push } = await signIn();
  provide({ closeRoomWindows: () => {}, redrawRoomList: () => {}, openRoomCodes: () => [] });
  const seen = [];
  for (const status of ['away', 'dnd', 'invisible', 'online', 'dnd', 'busy']) {
    push('status-updated', { status, statusText: '' });
    seen.push([...$('home-status-dot').classList].filter((c) => ['away', 'dnd', 'invisible'].includes(c)));
  }
  assert.deepEqual(seen, [['away'], ['dnd'], ['invisible'], [], ['dnd'], []]);
});

test('a status chosen offline waits, is announced, and goes out once at the next connection', async () => {
  const { socket } = await signIn({ ...DEMO }, { connected: false });
  await chooseStatus('away', ' brb ');
  assert.deepEqual(messages().at(-1), 'Notice: Status will be applied once reconnected.');
  assert.deepEqual(emitted(socket, 'set-status'), []);
  socket.serverConnect();
  assert.deepEqual(emitted(socket, 'set-status'), [{ status: 'away', statusText: 'brb' }]);
  socket.serverDrop();
  socket.serverConnect();
  assert.equal(emitted(socket, 'set-status').length, 1, 'sent once');
  assert.equal(ownStatus.pending, null);
});

test('invisible from the picker with a room open: Cancel sends nothing, Go Invisible sends; rooms of the page count too', async () => {
  const { socket, hub } = await signIn();
  const pick = async (status) => {
    $('home-status-dot').click();
    document.querySelector(`.status-option[data-status="${status}"]`).click();
    await new Promise((r) => setImmediate(r));
  };
  const cases = [
    // [room windows of the page, room pop-outs, how the question is answered, sent?]
    [['lobby'], [], 'cancel', false],
    [[], ['room-lobby'], 'ok', true],
    [['lobby'], ['room-music'], 'ok', true],
    [[], ['dm-dm-1-2', 'settings-self'], null, true],
  ];
  for (const [inPage, popouts, answer, sent] of cases) {
    const what = JSON.stringify([inPage, popouts, answer]);
    socket.emitted.length = 0;
    provide({ openRoomCodes: () => inPage });
    for (const label of popouts) hub.windows.set(label, { label });
    await pick('invisible');
    assert.equal(shown('native-dialog'), answer !== null, `${what}: asked`);
    if (answer) {
      $(answer === 'ok' ? 'native-dialog-ok' : 'native-dialog-cancel').click();
      await new Promise((r) => setImmediate(r));
    }
    assert.deepEqual(emitted(socket, 'set-status'), sent ? [{ status: 'invisible', statusText: '' }] : [], what);
    assert.equal(ownStatus.manual, sent || ownStatus.manual, what);
    for (const label of popouts) hub.windows.delete(label);
  }
  // Any other status is never asked about, rooms or not.
  provide({ openRoomCodes: () => ['lobby'] });
  socket.emitted.length = 0;
  for (const status of ['away', 'dnd', 'online']) await pick(status);
  assert.equal(shown('native-dialog'), false);
  assert.deepEqual(emitted(socket, 'set-status').map((s) => s.status), ['away', 'dnd', 'online']);
  assert.equal(ownStatus.manual, false, 'choosing online clears the hand-chosen mark');
});

test('the picker opens below the dot with more than 220 px under it, else above, 4 px away and never off the top', async () => {
  await signIn();
  const dot = $('home-status-dot');
  const picker = $('status-picker');
  Object.defineProperty(picker, 'offsetHeight', { configurable: true, get: () => 150 });
  const cases = [
    // [the dot's top, the window's height, the picker's top]: the dot is 20 px high
    [300, 541, '324px'],
    [300, 540, '146px'],
    [100, 340, '0px'],
  ];
  for (const [top, innerHeight, want] of cases) {
    // The module reads the window's height off the global object, which a browser's window is.
    globalThis.innerHeight = window.innerHeight = innerHeight;
    dot.getBoundingClientRect = () => ({ left: 30, top, bottom: top + 20, right: 50, width: 20, height: 20 });
    dot.click();
    assert.equal(picker.style.top, want, JSON.stringify([top, innerHeight]));
    assert.equal(picker.style.left, '30px');
    dot.click();
    assert.equal(shown('status-picker'), false, 'the dot toggles it');
  }
  delete picker.offsetHeight;
  delete dot.getBoundingClientRect;
  delete globalThis.innerHeight;
});

test('the links to the server\'s own pages, anywhere in the page, open in the browser; other links are left alone', async () => {
  ServerPicker.base = 'http://chat.test';
  const { hub } = await signIn();
  const opened = () => hub.callsOf('plugin:opener|open_url').map((c) => c.args.url);
  const cases = [
    // [a link of the page, the address opened]
    ['.auth-links [data-open-terms]', 'http://chat.test/terms'],
    ['.auth-links [data-open-privacy]', 'http://chat.test/privacy'],
    ['.auth-links [data-open-refund]', 'http://chat.test/refund'],
    ['.auth-links [data-open-guidelines]', 'http://chat.test/guidelines'],
    ['.auth-links [data-open-account-deletion]', 'http://chat.test/account_deletion'],
    ['.connections-privacy-btn', 'http://chat.test/privacy'],
  ];
  for (const [selector, url] of cases) {
    const link = document.querySelector(selector);
    // A click on something inside the link counts as one on the link.
    const inner = link.appendChild(document.createElement('span'));
    const click = new window.MouseEvent('click', { bubbles: true, cancelable: true });
    inner.dispatchEvent(click);
    inner.remove();
    await new Promise((r) => setImmediate(r));
    assert.equal(opened().at(-1), url, selector);
    assert.equal(click.defaultPrevented, true, `${selector}: the page itself does not follow the link`);
  }
  const before = opened().length;
  const other = new window.MouseEvent('click', { bubbles: true, cancelable: true });
  $('home-greeting').dispatchEvent(other);
  await new Promise((r) => setImmediate(r));
  assert.equal(opened().length, before);
  assert.equal(other.defaultPrevented, false);
});

test('the Connections quick action opens its window; the My Connections controls: tabs, close, backdrop, minimise, guidelines', async () => {
  ServerPicker.base = 'http://chat.test';
  const { hub } = await signIn();
  $('home-open-connections-btn').click();
  await new Promise((r) => setImmediate(r));
  assert.ok(hub.callsOf('plugin:webview|create_webview_window').some((c) => c.args.options.label === 'connections-self'));

  localStorage.setItem('zomel_connections_tab', 'history');
  openConnectionsView();
  const tab = (name) => document.querySelector(`.connections-tab[data-tab="${name}"]`);
  for (const name of ['favorites', 'history', 'reports']) {
    tab(name).click();
    assert.equal(localStorage.getItem('zomel_connections_tab'), name);
    assert.equal(tab(name).getAttribute('aria-selected'), 'true', name);
    assert.deepEqual([...document.querySelectorAll('.connections-panel')].filter((p) => p.style.display !== 'none')
      .map((p) => p.dataset.panel), [name]);
  }
  $('connections-guidelines-btn').click();
  await new Promise((r) => setImmediate(r));
  assert.equal(hub.callsOf('plugin:opener|open_url').at(-1).args.url, 'http://chat.test/guidelines');
  $('connections-modal-min').click();
  assert.equal(hub.callsOf('plugin:window|minimize').length, 1);
  document.querySelector('#connections-modal .connections-tabs').click();
  assert.equal(shown('connections-modal'), true, 'a click inside keeps it open');
  $('connections-modal').click();
  assert.equal(shown('connections-modal'), false, 'the backdrop closes it');
  openConnectionsView();
  $('connections-modal-close').click();
  assert.equal(shown('connections-modal'), false);
});

test('What\'s New from the home: the dock button opens its window; the announcements link opens the manager page for staff only', async () => {
  ServerPicker.base = 'http://chat.test';
  // The page script publishes it on the page's window, which the modules see as their global.
  globalThis.VuskWhatsNew = window.VuskWhatsNew = createWhatsNew();
  startWhatsNewFeature();
  // What the feature gives the sign-in, kept for this test's sign-ins (each one sets the defaults again).
  const { startWhatsNew } = seams;
  const windows = (hub) => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options)
    .filter((o) => o.label === 'whatsnew-self').map((o) => new URLSearchParams(o.url.split('?')[1]).get('tab'));
  const opened = (hub) => hub.callsOf('plugin:opener|open_url').map((c) => c.args.url);
  try {
    let { hub } = await signIn(DEMO, { provided: { startWhatsNew } });
    // A click on something inside the button counts as one on it.
    const inner = $('home-whats-new-btn').appendChild(document.createElement('span'));
    inner.click();
    inner.remove();
    await until(() => windows(hub).length === 1, 'the What\'s New window');
    assert.deepEqual(windows(hub), [null], 'the dock button names no tab');

    const cases = [
      // [who, the address the announcements link opens]
      [DEMO, null],
      [{ ...DEMO, isAdmin: true }, 'http://chat.test/WhatsNew#token=token-1'],
      [{ ...DEMO, isDev: true }, 'http://chat.test/WhatsNew#token=token-1'],
    ];
    for (const [me, url] of cases) {
      ({ hub } = await signIn(me, { provided: { startWhatsNew } }));
      $('home-link-announcements').click();
      if (url) assert.equal((await hub.waitForCall('plugin:opener|open_url')).args.url, url, JSON.stringify(me));
      else {
        await new Promise((r) => setImmediate(r));
        assert.deepEqual(opened(hub), [], 'a member opens nothing');
      }
    }
    hub.command('plugin:opener|open_url', () => { throw 'no browser'; });
    const open = mock.method(window, 'open', () => null);
    const logged = [mock.method(console, 'log', () => {}), mock.method(console, 'error', () => {}), mock.method(console, 'warn', () => {})];
    $('home-link-announcements').click();
    await until(() => messages().at(-1)?.includes('Could not open'), 'the notice');
    open.mock.restore();
    for (const m of logged) m.mock.restore();
    assert.equal(messages().at(-1), 'Error: Could not open the browser. Link: http://chat.test/WhatsNew');
    hub.command('plugin:opener|open_url', null);
  } finally {
    globalThis.VuskWhatsNew.reset();
    delete globalThis.VuskWhatsNew;
    delete window.VuskWhatsNew;
  }
});
