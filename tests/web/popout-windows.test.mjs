// Pop-out windows: every opener's window options over the framework double's recording window
// constructor, the size and scaling rules, bringing windows forward, attention, shaking and the
// windows that are retargeted instead of opened twice.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import {
  labelPart, macTitleBar, popoutLabel, popoutSize, roomWindowSize, scaleWindowOptions, trafficLightHeight, zoomFactor,
} from '../../web/native/windows/popout-options.js';
import * as openers from '../../web/native/windows/openers.js';
import { closePopouts, openPopout, shakeWindow, withBackground } from '../../web/native/windows/popout-windows.js';
import { finalWindowOptions } from '../../web/native/windows/window-factory.js';

const DM = { code: 'dm-1-2', name: 'dm', is_dm: true, dm_target: { id: 2, username: 'river', display_name: 'River', avatar: null } };
let hub;
let fw;

beforeEach(() => {
  installDom();
  resetClientState();
  resetNotifications();
  clientState.me = { id: 1, username: 'demo', isAdmin: true };
  clientState.channels = [{ code: 'lobby', name: 'Lobby' }, DM];
  clientState.wallet = { balance: 1250, coins: 3, conversionRate: 1 };
  ({ hub, fw } = frameworkDouble());
  useFramework(fw);
});
afterEach(() => { mock.timers.reset(); useFramework(undefined); });

const created = () => hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options);
const COMMON = { decorations: false, transparent: true, shadow: false, center: true, theme: 'dark', backgroundThrottling: 'disabled' };
const pick = (o, keys) => Object.fromEntries(keys.filter((k) => k in o).map((k) => [k, o[k]]));
const size = (w, h, mw, mh) => ({ width: w, height: h, minWidth: mw, minHeight: mh });
const std = { focus: true, alwaysOnTop: false, resizable: true, transparent: true, shadow: false };

test('every opener creates its window with its label, address, title, size and flags', async () => {
  const rows = [
    ['dm', () => openers.openDm(DM), { label: 'dm-dm-1-2', url: 'index.html?popout=dm&code=dm-1-2', title: 'River', ...size(380, 560, 320, 400), ...std }],
    ['dm by a buzz, unfocused', () => openers.openDm({ code: 'dm 9', name: 'Old chat' }, { focus: false, buzz: { fromId: 9, fromName: 'A & B' } }),
      { label: 'dm-dm_9', url: 'index.html?popout=dm&code=dm%209&buzz=1&buzzFrom=9&buzzUser=A%20%26%20B', title: 'Old chat',
        ...size(380, 560, 320, 400), ...std, focus: false, alwaysOnTop: true }],
    ['room', () => openers.openRoom('lobby'), { label: 'room-lobby', url: 'index.html?popout=room&code=lobby', title: 'Lobby', ...size(716, 672, 715, 600), ...std }],
    ['rooms', () => openers.openRoomsList(), { label: 'rooms-self', url: 'index.html?popout=rooms&code=self', title: 'Available Rooms', ...size(700, 640, 700, 420), ...std }],
    ['connections', () => openers.openConnections(), { label: 'connections-self', title: 'My Connections', ...size(440, 600, 380, 440) }],
    ['addfriend', () => openers.openAddFriend(), { label: 'addfriend-self', title: 'Add Friend', ...size(400, 520, 340, 400) }],
    ['leaderboard', () => openers.openLeaderboard(), { label: 'leaderboard-self', title: 'Leaderboard', ...size(720, 640, 600, 460) }],
    ['wallet', () => openers.openWallet(), { label: 'wallet-self', title: 'QV Coins', ...size(440, 660, 400, 480) }],
    ['settings', () => openers.openSettings(), { label: 'settings-self', title: 'Settings', ...size(860, 640, 680, 460) }],
    ['editprofile', () => openers.openEditProfile(), { label: 'editprofile-self', title: 'Edit Profile', ...size(420, 660, 380, 520) }],
    ['members', () => openers.openMembers(), { label: 'members-self', title: 'All Members', ...size(860, 720, 680, 480) }],
    ['subscriptions', () => openers.openSubscriptions(), { label: 'subscriptions-self', title: 'Subscriptions', ...size(760, 680, 560, 440) }],
    ['auditlogs', () => openers.openAuditLogs(), { label: 'auditlogs-self', title: 'Audit Logs', ...size(900, 720, 640, 460) }],
    ['profile', () => openers.openProfile({ userId: 2, name: 'River', color: '#ff0000', crown: 'gold', subTier: 't1' }),
      { label: 'profile-2', url: 'index.html?popout=profile&code=2&name=River&color=%23ff0000&crown=gold&subTier=t1',
        title: 'River’s Profile', ...size(360, 580, 320, 480) }],
    ['cam', () => openers.openStream({ kind: 'cam', code: 'lobby', userId: 2, name: 'River', color: '#00ff00' }),
      { label: 'cam-lobby-2', url: 'index.html?popout=cam&code=lobby&targetUserId=2&title=Camera&name=River&color=%2300ff00',
        title: 'Camera', ...size(360, 300, 240, 180), alwaysOnTop: true, maximizable: false }],
    ['screen without a colour', () => openers.openStream({ kind: 'screen', code: 'lobby', userId: 3, title: 'Big screen', name: 'Ann' }),
      { label: 'screen-lobby-3', url: 'index.html?popout=screen&code=lobby&targetUserId=3&title=Big%20screen', title: 'Big screen',
        ...size(336, 288, 240, 180), alwaysOnTop: true, maximizable: false }],
    ['karaoke', () => openers.openRoomPanel('karaoke', 'lobby'), { label: 'karaoke-lobby', title: 'Karaoke — Lobby', ...size(620, 760, 380, 400) }],
    ['music', () => openers.openRoomPanel('music', 'lobby'), { label: 'music-lobby', title: 'Music — Lobby', ...size(560, 420, 300, 380) }],
    ['ntt', () => openers.openRoomPanel('ntt', 'lobby'), { label: 'ntt-lobby', title: 'Name That Tune — Lobby', ...size(460, 560, 380, 400) }],
    ['trivia of an unknown room', () => openers.openRoomPanel('trivia', 'zzz'), { label: 'trivia-zzz', title: 'Trivia Bot', ...size(460, 560, 380, 400) }],
    ['viewers', () => openers.openRoomPanel('viewers', 'lobby'), { label: 'viewers-lobby', title: 'Lobby', ...size(224, 320, 224, 150) }],
    ['room invitation', () => openers.openRoomInvitation({ mode: 'invite', id: 77, channelId: 10, channelName: 'Lobby', inviterUsername: 'river' }),
      { label: 'roominvite-invite-77', url: 'index.html?popout=roominvite&mode=invite&channelName=Lobby&inviterUsername=river&invitationId=77&channelId=10',
        title: 'Room Invitation', ...size(404, 232, 404, 232), resizable: false, maximizable: false }],
    ['room ping', () => openers.openRoomInvitation({ mode: 'ping', code: 'music', channelName: 'Music Lounge', inviterUsername: 'river' }),
      { label: 'roominvite-ping-music', url: 'index.html?popout=roominvite&mode=ping&channelName=Music%20Lounge&inviterUsername=river&code=music' }],
    ['services', () => openers.openServices('lobby', 'user'), { label: 'services-self', url: 'index.html?popout=services&code=self&room=lobby&tab=user',
      title: 'Services', ...size(860, 700, 680, 500) }],
    ['gift', () => openers.openGiftWindow({ kind: 'badge', userId: 2, name: 'River', code: 'lobby' }),
      { label: 'gift-self', url: 'index.html?popout=gift&code=self&giftKind=badge&targetUserId=2&name=River&tier=&room=lobby&bal=15',
        title: 'Gift a Badge', ...size(460, 600, 380, 460), visible: true, focus: true }],
    ['call', () => openers.openCallWindow('dm-1-2', { start: true }),
      { label: 'dmcall-dm-1-2', url: 'index.html?popout=dmcall&code=dm-1-2&name=River&avatar=&color=&start=1', title: 'Video call — River',
        ...size(560, 460, 360, 320), alwaysOnTop: false }],
  ];
  for (const [name, open, expected] of rows) {
    const before = created().length;
    const win = await open();
    assert.ok(win, `${name}: a window`);
    const opts = created()[before];
    assert.deepEqual(pick(opts, Object.keys(expected)), expected, name);
    assert.deepEqual(pick(opts, Object.keys(COMMON).filter((k) => !(k in expected))),
      pick(COMMON, Object.keys(COMMON).filter((k) => !(k in expected))), `${name}: common options`);
  }
  assert.equal(created().length, rows.length);
});

test('refusals: no code, an unknown invitation mode, staff-only panels, an invisible member\'s room', async () => {
  clientState.me = { id: 1, username: 'demo', isAdmin: false, status: 'invisible' };
  const refused = [openers.openDm({}), openers.openRoom('lobby'), openers.openSubscriptions(), openers.openAuditLogs(),
    openers.openRoomInvitation({ mode: 'other', id: 1 }), openers.openStream({ kind: 'cam', code: 'lobby' }), openers.openProfile({})];
  assert.deepEqual(await Promise.all(refused), refused.map(() => null));
  assert.deepEqual(created(), []);
});

test('sizes by kind and screen, the room size, labels and the zoom scaling', () => {
  const screens = [
    [{ width: 1280, height: 800 }, { karaoke: [620, 760], music: [560, 420], ntt: [460, 560] }],
    [{ width: 500, height: 420 }, { karaoke: [468, 400], music: [460, 380], ntt: [460, 400] }],
    [{ width: 300, height: 300 }, { karaoke: [380, 400], music: [380, 380], ntt: [380, 400] }],
  ];
  for (const [screen, sizes] of screens) {
    for (const [kind, [w, h]] of Object.entries(sizes)) {
      const s = popoutSize(kind, screen);
      assert.deepEqual([s.width, s.height], [w, h], `${kind} on ${screen.width}×${screen.height}`);
    }
  }
  const rooms = [[null, [716, 672]], [{ width: 500, height: 400 }, [715, 600]], [{ width: 900, height: 700 }, [900, 700]],
    [{ width: 5000, height: 5000 }, [1264, 784]], [{ width: 'x' }, [716, 672]]];
  for (const [saved, [w, h]] of rooms) {
    const s = roomWindowSize(saved, { width: 1280, height: 800 });
    assert.deepEqual([s.width, s.height, s.minWidth, s.minHeight], [w, h, 715, 600], JSON.stringify(saved));
  }

  assert.equal(popoutLabel('dm', 'a b.c'), 'dm-a_b_c');
  assert.equal(labelPart('x/../ü-1_2'), 'x_____-1_2');

  for (const [dpr, scale, factor] of [[1.005, 1, 1], [1.02, 1, 1.02], [4, 1, 3], [2, 2, 1], [3, 2, 1.5]]) {
    assert.equal(zoomFactor(dpr, scale), factor, `${dpr}/${scale}`);
  }
  const screen = { width: 1280, height: 800 };
  const base = { width: 400, height: 300, minWidth: 300, minHeight: 250, title: 'x' };
  assert.equal(scaleWindowOptions(base, 1, screen), base);
  assert.deepEqual(scaleWindowOptions(base, 1.5, screen), { width: 600, height: 450, minWidth: 450, minHeight: 375, title: 'x' });
  assert.deepEqual(scaleWindowOptions({ width: 900, height: 700, minWidth: 900, minHeight: 700 }, 3, { width: 300, height: 200 }),
    { width: 884, height: 584, minWidth: 884, minHeight: 584 });
  assert.deepEqual(scaleWindowOptions({ minWidth: 100 }, 2, screen), { minWidth: 200 });
});

test('the macOS title bar applies to undecorated pop-outs of a kind, with stored heights from 12 to 64', () => {
  const opts = { url: 'index.html?popout=room&code=x', decorations: false, transparent: true, shadow: false, backgroundColor: '#000' };
  assert.equal(macTitleBar(opts, 'other'), opts);
  assert.equal(macTitleBar({ ...opts, decorations: true }, 'macos').titleBarStyle, undefined);
  assert.equal(macTitleBar({ ...opts, url: 'toast.html' }, 'macos').titleBarStyle, undefined);
  const mac = macTitleBar(opts, 'macos', () => '70');
  assert.deepEqual(mac, { url: opts.url, decorations: true, titleBarStyle: 'overlay', hiddenTitle: true, transparent: false,
    shadow: true, trafficLightPosition: { x: 16, y: 27 } });
  assert.equal(macTitleBar({ ...opts, url: 'sound-card.html' }, 'macos', () => '40').trafficLightPosition.y, 40);
  assert.equal(trafficLightHeight('av', null), 30);
  assert.equal(trafficLightHeight('whatsnew', '12'), 12);
  assert.equal(trafficLightHeight('whatsnew', '11.9'), 41);
  assert.equal(finalWindowOptions({ width: 10 }, { zoom: 1, platform: 'other' }).backgroundThrottling, 'disabled');
});

test('an open pop-out is brought forward, or with no focus only shown and, for a DM, flashed', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  hub.windows.set('dm-dm-1-2', { label: 'dm-dm-1-2' });
  hub.command('plugin:window|is_visible', false);
  await openers.openDm(DM, { focus: false });
  const callsTo = (cmd) => hub.callsOf(`plugin:window|${cmd}`).filter((c) => c.args.label === 'dm-dm-1-2');
  assert.equal(callsTo('show').length, 1);
  assert.equal(callsTo('set_focus').length, 0, 'it does not steal the focus');
  assert.equal(callsTo('request_user_attention')[0].args.value, 1);
  await new Promise(setImmediate);
  assert.deepEqual(callsTo('set_always_on_top').map((c) => c.args.value), [true]);
  mock.timers.tick(4000);
  assert.deepEqual(callsTo('set_always_on_top').map((c) => c.args.value), [true, false], 'on top for 4 s');

  hub.command('plugin:window|is_minimized', true);
  await openers.openDm(DM, { focus: false });
  assert.equal(callsTo('show').length, 1, 'a minimised window stays minimised');
  await openers.openDm(DM);
  assert.deepEqual(['unminimize', 'show', 'set_focus'].map((c) => callsTo(c).length), [1, 2, 1]);
  assert.equal(created().length, 0);
});

test('a window that cannot be made is logged and nothing else happens', async () => {
  hub.command('plugin:webview|create_webview_window', reject('window system down'));
  const errors = mock.method(console, 'error', () => {});
  assert.equal(await openers.openRoomsList(), null);
  assert.equal(await openers.openServices('lobby'), null);
  assert.deepEqual(errors.mock.calls.map((c) => c.arguments), [['popout window failed to open', 'window system down'],
    ['services window failed to open', 'window system down']]);
  errors.mock.restore();
});

test('services and gift windows are retargeted; a second call is refused while one is open', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  hub.windows.set('services-self', { label: 'services-self' });
  hub.windows.set('gift-self', { label: 'gift-self' });
  hub.windows.set('dmcall-other', { label: 'dmcall-other' });
  await openers.openServices('', 'crown');
  assert.deepEqual(hub.events.map((e) => [e.to, e.name, e.payload]), [['services-self', 'quelvane-services-retarget', { code: '', tab: 'crown' }]]);
  hub.events.length = 0;

  await openers.openGiftWindow({ kind: 'crown', userId: 5, name: 'Ann' });
  const gift = { kind: 'crown', uid: '5', name: 'Ann', tier: '', code: '', bal: 15 };
  const retargets = () => hub.events.filter((e) => e.name === 'quelvane-gift-retarget');
  for (const [ms, n] of [[0, 1], [40, 1], [160, 2], [300, 3], [500, 4]]) {
    mock.timers.tick(ms);
    await new Promise(setImmediate);
    assert.equal(retargets().length, n, `after ${ms} ms more`);
  }
  assert.deepEqual(retargets()[0].payload, gift);
  assert.equal(hub.callsOf('plugin:window|set_focus').filter((c) => c.args.label === 'gift-self').length, 1, 'brought forward at 40 ms');

  await openers.openCallWindow('dm-1-2');
  await openers.openCallWindow('dm-1-2', { incoming: true });
  assert.deepEqual(notifications.list.map((n) => n.message), ['You are already in a call'], 'only for an outgoing call');
  assert.deepEqual(created(), []);
});

test('the gift window is made hidden ahead of use, once', async () => {
  await openers.precreateGiftWindow();
  await openers.precreateGiftWindow();
  assert.deepEqual(created().map((o) => pick(o, ['label', 'visible', 'focus', 'title'])),
    [{ label: 'gift-self', visible: false, focus: false, title: 'Gift a Color' }]);
});

test('a shake moves the window by the offsets times its scale and back; a newer shake takes over', async () => {
  hub.command('plugin:window|scale_factor', 2);
  hub.command('plugin:window|outer_position', { type: 'Physical', x: 100, y: 50 });
  const win = fw.window.getCurrentWindow();
  const first = shakeWindow(win);
  await hub.waitFor(() => hub.callsOf('plugin:window|set_position').length === 2, { what: 'two steps of the first shake' });
  const second = shakeWindow(win);
  await Promise.all([first, second]);
  const moves = hub.callsOf('plugin:window|set_position').map((c) => [c.args.value.x, c.args.value.y]);
  assert.deepEqual(moves.slice(0, 2), [[86, 44], [114, 56]]);
  assert.deepEqual(moves.at(-1), [100, 50], 'ends where the first shake began');
  assert.equal(hub.callsOf('plugin:window|outer_position').length, 1, 'the newer shake keeps the first start');
  assert.ok(moves.length < 2 * 14, 'the older shake stopped');

  hub.calls.length = 0;
  hub.command('plugin:window|is_maximized', true);
  await shakeWindow(win);
  assert.equal(hub.callsOf('plugin:window|set_position').length, 0, 'a maximised window only asks for attention');
  assert.equal(hub.callsOf('plugin:window|request_user_attention').length, 1);
});

test('closing pop-outs at sign-out spares the main window; the background is cleared after a failure', async () => {
  for (const l of ['room-lobby', 'dm-x', 'authnotice-1']) hub.windows.set(l, { label: l });
  await closePopouts();
  assert.deepEqual(hub.callsOf('plugin:window|close').map((c) => c.args.label), ['room-lobby', 'dm-x', 'authnotice-1']);

  document.documentElement.style.setProperty('--bg-primary', '#102030');
  await assert.rejects(withBackground(async () => { throw new Error('picker failed'); }), /picker failed/);
  assert.deepEqual(hub.callsOf('plugin:window|set_background_color').map((c) => c.args.value), [[16, 32, 48, 255], null]);
  document.documentElement.style.setProperty('--bg-primary', 'red');
  document.documentElement.setAttribute('data-theme', 'daylight');
  assert.equal(await withBackground(async () => 7), 7);
  assert.deepEqual(hub.callsOf('plugin:window|set_background_color')[2].args.value, [255, 255, 255, 255]);
  assert.equal(await openPopout('rooms', 'self').then(() => created()[0].theme), 'light');
});
