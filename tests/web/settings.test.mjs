// The settings pop-out in jsdom: the search, the display pickers, the password, two-factor and recovery
// rules (refusals send nothing), the key backup re-wrapped after a password change, privacy and badges
// over the socket, the low-end status line and the update check.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, messages, clientState, DEMO, until } from './support/people.mjs';
import { HANG, routeFetch } from './support/fetch-routes.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { session, local } from '../../web/native/state/storage.js';
import { flush } from './support/wait.mjs';

let settings;
before(async () => {
  await startPeopleWorld({ url: 'http://127.0.0.1/index.html?popout=settings&code=self' });
  settings = await import('../../web/native/settings/settings-window.js');
  settings.startSettings();
  ServerPicker.base = 'http://chat.test';
});
afterEach(() => { mock.timers.reset(); delete globalThis.QirnChatE2E; return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);
const click = (id) => $(id).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
const STATUS_ROUTES = {
  '/api/auth/totp/status': { body: { enabled: false } },
  '/api/auth/recovery-codes/status': { body: { remaining: null } },
  '/api/version': { body: { version: '9.1.0' } },
};

async function opened(routes = {}, user = DEMO) {
  const calls = routeFetch({ ...STATUS_ROUTES, ...routes });
  const world = await signIn({ ...user });
  settings.showSettings();
  await until(() => $('totp-enable-area').style.display === '' || $('totp-manage-area').style.display === '' ||
    $('totp-status-text').textContent !== '', 'the two-factor status');
  return { ...world, calls };
}

test('every opening draws the sections: server line, pickers, privacy from the user, status lines', async () => {
  const { calls } = await opened({ '/api/auth/recovery-codes/status': { body: { remaining: 1 } } },
    { ...DEMO, profilePrivate: true, dmFriendsOnly: false });
  assert.equal($('native-settings-modal').style.display, '');
  assert.equal($('settings-server-url').textContent, 'Server: http://chat.test');
  assert.equal($('profile-private-toggle').checked, true);
  assert.equal($('dm-friends-only-toggle').checked, false);
  await until(() => $('recovery-code-status').textContent === '1 unused recovery code', 'the recovery line');
  await until(() => $('desktop-version-info').textContent === 'Quelvane · server v9.1.0', 'the server version');
  assert.equal($('app-section-version').textContent.startsWith('Current version: v'), true);
  assert.deepEqual([...$('font-size-picker').querySelectorAll('button')].map((b) => b.dataset.fontsize),
    ['normal', 'small', 'large', 'x-large']);
  assert.ok(calls.every((c) => c.headers.Authorization === 'Bearer token-1' || c.path === '/api/version'));
  assert.equal($('badges-nav-item').style.display, 'none', 'no badge tiers, no Badges');
});

test('search: matches by item and section text, headings go with their items, Enter and Escape', async () => {
  await opened();
  const field = $('settings-nav-search');
  const type = (text) => { field.value = text; field.dispatchEvent(new window.Event('input')); };
  const shown = () => [...document.querySelectorAll('#settings-nav .settings-nav-item')]
    .filter((i) => i.style.display !== 'none' && !i.classList.contains('nav-filtered-out')).map((i) => i.textContent);
  const cases = [
    ['password', ['Password', 'Two-Factor', 'Recovery', 'Account & Data']],
    ['  PASSWORD ', ['Password', 'Two-Factor', 'Recovery', 'Account & Data']],
    ['tray', ['Desktop App']],
    ['badge', []],
    ['', null],
  ];
  for (const [text, want] of cases) {
    type(text);
    if (want) assert.deepEqual(shown(), want, text);
    const admin = document.querySelector('.settings-nav-group.settings-nav-admin');
    assert.equal(admin.style.display, 'none', 'the Admin heading stays hidden for a member');
  }
  type('zzz-nothing');
  assert.equal($('settings-nav-empty').style.display, '');
  assert.equal($('settings-nav-empty').textContent, 'No matches 🤷');
  assert.ok(document.querySelector('.settings-nav-group').classList.contains('nav-filtered-out'), 'User heading filtered out');

  type('recovery');
  let clicked = null;
  const first = shown()[0];
  const item = [...document.querySelectorAll('.settings-nav-item')].find((i) => i.textContent === first);
  item.addEventListener('click', () => { clicked = item.textContent; }, { once: true });
  field.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(clicked, 'Recovery');
  const esc = new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  field.dispatchEvent(esc);
  assert.equal(field.value, '');
  assert.ok(esc.defaultPrevented, 'Escape with text is not passed on');
  assert.equal($('settings-nav-empty').style.display, 'none');
});

test('a badge holder sees Badges, saves one, and the search finds it', async () => {
  const { socket } = await opened({}, { ...DEMO, badgeTiers: ['star'], badgeDisplay: [] });
  clientState.serviceCatalog.badge = [{ id: 'star', name: '<b>Star</b>', badge: '⭐' }];
  socket.fire('my-badge-subscriptions', [{ tier: 'star' }]);
  assert.equal($('badges-nav-item').style.display, '');
  const names = [...document.querySelectorAll('.badge-choice')].map((b) => b.textContent);
  assert.deepEqual(names, ['⭐<b>Star</b>', 'None']);
  assert.equal(document.querySelectorAll('.badge-choice b').length, 0, 'the name stays text');
  assert.ok(document.querySelector('.badge-choice[data-tier=""]').classList.contains('active'), 'None is the choice');
  document.querySelector('.badge-choice[data-tier="star"]').click();
  document.querySelector('.badge-save').click();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'set-badge-display').map((e) => e.payload), [{ badges: ['star'] }]);
  assert.equal(messages().at(-1), 'Success: Badge display updated');
  const field = $('settings-nav-search');
  field.value = 'badge';
  field.dispatchEvent(new window.Event('input'));
  assert.ok(!$('badges-nav-item').classList.contains('nav-filtered-out'));
});

test('privacy toggles ask the server; the answer redraws an open section', async () => {
  const { socket } = await opened();
  $('profile-private-toggle').checked = true;
  $('profile-private-toggle').dispatchEvent(new window.Event('change', { bubbles: true }));
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'update-user-privacy-setting').map((e) => e.payload),
    [{ key: 'profile_private', value: true }]);
  $('profile-private-toggle').checked = false;  // until the server answers, the section shows what it knows
  socket.fire('user-privacy-setting-updated', { key: 'profile_private', value: true });
  assert.equal($('profile-private-toggle').checked, true);
  assert.equal(clientState.me.profilePrivate, true);
  assert.equal(JSON.parse(session.get('zomel_user')).profilePrivate, true);
});

test('display pickers store, apply at once, and the text size reaches every window', async () => {
  const { hub } = await opened();
  document.querySelector('#font-size-picker [data-fontsize="x-large"]').click();
  document.querySelector('#density-picker [data-density="compact"]').click();
  document.querySelector('#image-mode-picker [data-image-mode="full"]').click();
  assert.equal(local.get('zomel-fontsize'), 'x-large');
  assert.equal(document.documentElement.getAttribute('data-fontsize'), 'x-large');
  assert.equal(document.documentElement.getAttribute('data-density'), 'compact');
  assert.ok(document.body.classList.contains('image-mode-full'));
  await until(() => hub.events.some((e) => e.name === 'quelvane-fontsize-changed'), 'the broadcast');
  assert.deepEqual(hub.events.find((e) => e.name === 'quelvane-fontsize-changed').payload, { fontsize: 'x-large' });
  assert.ok(document.querySelector('#font-size-picker [data-fontsize="x-large"]').classList.contains('active'));
  document.querySelector('#image-mode-picker [data-image-mode="thumbnail"]').click();
  assert.ok(!document.body.classList.contains('image-mode-full'));
});

test('password rules refuse before any request; an answer\'s error, a hang and a network failure are shown', async () => {
  const answers = [];
  const { calls } = await opened({ '/api/auth/change-password': () => answers.shift() });
  const fill = (a, b, c) => { $('current-password').value = a; $('new-password').value = b; $('confirm-password').value = c; };
  const refusals = [
    [['', 'newpass12', 'newpass12'], 'Current and new password are required.'],
    [['demo1234', '', ''], 'Current and new password are required.'],
    [['demo1234', 'short77', 'short77'], 'New password must be at least 8 characters.'],
    [['demo1234', 'newpass12', 'newpass13'], 'New passwords do not match.'],
    // The fields take 128 characters; a longer value set by a script is refused all the same.
    [['demo1234', 'x'.repeat(129), 'x'.repeat(129)], 'Password must be 128 characters or fewer.'],
  ];
  for (const [values, text] of refusals) {
    fill(...values);
    await settingsModule('password').changePassword();
    assert.equal($('password-status').textContent, text, values.join('|'));
  }
  assert.equal(calls.filter((c) => c.path === '/api/auth/change-password').length, 0, 'nothing sent');
  assert.equal($('new-password').maxLength, 128);

  mock.timers.enable({ apis: ['setTimeout'] });
  const outcomes = [
    [{ status: 401, body: { error: 'Current password is incorrect.' } }, 'Current password is incorrect.'],
    [{ status: 500, raw: 'not json' }, 'Failed to change password.'],
    [new TypeError('offline'), 'Network error — please try again.'],
    [HANG, 'Network error — please try again.'],
  ];
  for (const [answer, text] of outcomes) {
    fill('demo1234', 'newpass12', 'newpass12');
    answers.push(answer);
    const p = settingsModule('password').changePassword();
    await flush();
    if (answer === HANG) assert.equal($('change-password-btn').disabled, true, 'off while the request runs');
    mock.timers.tick(15000);
    await p;
    assert.equal($('password-status').textContent, text);
    assert.equal($('change-password-btn').disabled, false, 'the button comes back');
  }
  assert.equal(calls.filter((c) => c.path === '/api/auth/change-password').length, 4);
});

let modules = {};
const settingsModule = (name) => modules[name];
before(async () => {
  modules = {
    password: await import('../../web/native/settings/password.js'),
    twoFactor: await import('../../web/native/settings/two-factor.js'),
    desktop: await import('../../web/native/settings/desktop-app.js'),
    app: await import('../../web/native/settings/app-update.js'),
    rewrap: await import('../../web/native/settings/key-rewrap.js'),
  };
});

// A stand-in of the encryption class with the interface the client uses: it records what it is asked.
function e2eStandIn({ rewrapOk = true } = {}) {
  const log = [];
  globalThis.QirnChatE2E = class {
    constructor(name) { this.name = name; this.ready = false; log.push(['new', name]); }
    static async deriveWrappingKey(p) { return `wrap(${p})`; }
    async reWrapKey(socket, wrap, oldWrap) { log.push(['reWrapKey', wrap, oldWrap, this.name]); return rewrapOk; }
  };
  return log;
}

test('a password change adopts the new token, tells every window and re-wraps the key backup', async () => {
  const { calls, socket, hub } = await opened({ '/api/auth/change-password': { body: { token: 'token-2' } } });
  const log = e2eStandIn();
  $('current-password').value = ' demo 1234 ';
  $('new-password').value = 'newpass12';
  $('confirm-password').value = 'newpass12';
  await settingsModule('password').changePassword();
  const sent = calls.find((c) => c.path === '/api/auth/change-password');
  assert.deepEqual(sent.json, { currentPassword: ' demo 1234 ', newPassword: 'newpass12' }, 'passwords go as typed');
  assert.equal(session.get('zomel_token'), 'token-2');
  assert.equal(socket.auth.token, 'token-2');
  await until(() => hub.events.some((e) => e.name === 'quelvane-session-sync'), 'the session broadcast');
  assert.equal(hub.events.find((e) => e.name === 'quelvane-session-sync').payload.token, 'token-2');
  // No instance in this window: a new one wraps the server's backup again, opened with the old password's secret.
  assert.deepEqual(log, [['new', 'demo'], ['reWrapKey', 'wrap(newpass12)', 'wrap( demo 1234 )', 'demo']]);
  assert.equal($('password-status').textContent, 'Password changed successfully.');
  assert.ok($('password-status').classList.contains('success'));
  assert.deepEqual(['current-password', 'new-password', 'confirm-password'].map((id) => $(id).value), ['', '', '']);
});

test('re-wrapping uses the window\'s own instance when one runs; a failure is a warning that names no secret', async () => {
  await opened();
  const cases = [
    // [running instance, stand-in options, expected log, warned]
    [{ ready: true }, {}, [['own', 'wrap(new-pass-1)', 'wrap(old-pass-1)']], false],
    [null, { rewrapOk: false }, [['new', 'demo'], ['reWrapKey', 'wrap(new-pass-1)', 'wrap(old-pass-1)', 'demo']], true],
  ];
  for (const [own, options, want, warned] of cases) {
    const log = e2eStandIn(options);
    const instance = own && { ...own, reWrapKey: async (s, w, old) => { log.push(['own', w, old]); return true; } };
    provide({ e2eInstance: () => instance });
    const before = messages().length;
    const warn = mock.method(console, 'warn', () => {});
    const ok = await settingsModule('rewrap').rewrapKeyBackup('old-pass-1', 'new-pass-1');
    assert.deepEqual(log, want);
    assert.equal(ok, !warned);
    const added = messages().slice(before);
    assert.deepEqual(added, warned ? [`Warning: ${settingsModule('rewrap').REWRAP_FAILED}`] : []);
    for (const text of [...added, ...warn.mock.calls.flatMap((c) => c.arguments.map(String))]) {
      assert.ok(!/pass-1/.test(text), 'no password or secret in a notice or the log');
    }
    warn.mock.restore();
  }
  provide({ e2eInstance: () => null });
  delete globalThis.QirnChatE2E;
  assert.equal(await settingsModule('rewrap').rewrapKeyBackup('a', 'b'), true, 'without the module there is nothing to do');
});

test('after the re-wrap the new wrap secret goes to every window; one that keeps the old secret takes it', async () => {
  const { hub } = await opened();
  const hex = (p) => p.padEnd(64, '0').replace(/[^0-9a-f]/g, 'e');
  const kept = { value: null };
  globalThis.QirnChatE2E = class {
    constructor() { this.ready = false; }
    static async deriveWrappingKey(p) { return hex(p); }
    static rememberWrap(wrap, name) { kept.value = { wrap, name: name.toLowerCase() }; }
    static recallWrap(name) { return kept.value?.name === name.toLowerCase() ? kept.value.wrap : null; }
    async init() { this.ready = true; return true; }
    async reWrapKey() { return true; }
  };
  assert.equal(await settingsModule('rewrap').rewrapKeyBackup('old1234a', 'new1234b'), true);
  const sent = hub.events.filter((e) => e.name === 'quelvane-e2e-wrap-changed').map((e) => e.payload);
  assert.deepEqual(sent, [{ wrap: hex('new1234b'), username: 'demo' }]);

  const { onWrapChanged } = await import('../../web/native/session/broadcasts.js');
  const cases = [
    // [kept before, payload, kept after]
    [hex('old1234a'), { wrap: hex('new1234b'), username: 'Demo' }, hex('new1234b')],
    [null, { wrap: hex('new1234b'), username: 'demo' }, null],
    [hex('old1234a'), { wrap: hex('new1234b'), username: 'river' }, hex('old1234a')],
    [hex('old1234a'), { wrap: 'not a secret', username: 'demo' }, hex('old1234a')],
    [hex('old1234a'), null, hex('old1234a')],
  ];
  for (const [before, payload, after] of cases) {
    kept.value = before && { wrap: before, name: 'demo' };
    onWrapChanged(payload);
    assert.equal(globalThis.QirnChatE2E.recallWrap('demo'), after, JSON.stringify(payload));
  }
});

test('two-factor: six digits or nothing is sent; the QR only from a data picture; codes leave with their area', async () => {
  const routes = {
    '/api/auth/totp/setup': { body: { qrDataUrl: 'https://evil.example/track.png', base32Secret: 'JBSWY3DPEHPK3PXP' } },
    '/api/auth/totp/verify-setup': { body: { token: 'token-3', backupCodes: ['AAAA-1111', 'BBBB-2222', '<i>x</i>', 'DDDD-4444', 'EEEE-5555'] } },
  };
  const { calls } = await opened(routes);
  const tf = settingsModule('twoFactor');
  assert.equal($('totp-enable-area').style.display, '');
  await tf.startSetup();
  assert.equal($('totp-setup-area').style.display, '');
  assert.equal($('totp-qr-img').getAttribute('src'), null, 'an outside address never loads');
  assert.equal($('totp-secret-text').textContent, 'JBSWY3DPEHPK3PXP');
  for (const code of ['12345', '1234567', '12a456', '']) {
    $('totp-verify-code').value = code;
    await tf.confirmSetup();
    assert.equal($('totp-setup-status').textContent, 'Enter the 6-digit code from your app.', code);
  }
  assert.equal(calls.filter((c) => c.path === '/api/auth/totp/verify-setup').length, 0);
  $('totp-verify-code').value = '123456';
  await tf.confirmSetup();
  assert.equal(session.get('zomel_token'), 'token-3');
  assert.equal($('totp-backup-area').style.display, '');
  const lines = [...$('totp-backup-codes').children].map((l) => l.textContent);
  assert.deepEqual(lines, ['AAAA-1111', 'BBBB-2222', '<i>x</i>', 'DDDD-4444', 'EEEE-5555'], 'five codes, five lines, as text');
  assert.equal($('totp-secret-text').textContent, '', 'the key left with the setup area');
  assert.equal(messages().at(-1), 'Success: Two-factor authentication enabled');
  assert.ok(messages().every((m) => !/AAAA|JBSWY/.test(m)), 'no code or key in a notice');
  let copied = null;
  Object.defineProperty(globalThis, 'navigator', { value: { clipboard: { writeText: async (t) => { copied = t; } } },
    configurable: true, writable: true });
  await tf.copyBackupCodes();
  assert.equal(copied.split('\n').length, 5);
  assert.equal(messages().at(-1), 'Success: Backup codes copied');
  settings.closeSettings();
  assert.equal($('totp-backup-codes').childElementCount, 0, 'closing the window takes the codes off the page');
});

test('two-factor manage: the password is needed; failures show the server\'s text or the section\'s', async () => {
  const answers = [];
  const { calls } = await opened({
    '/api/auth/totp/status': { body: { enabled: true, backupCodesRemaining: 3 } },
    '/api/auth/totp/disable': () => answers.shift(),
    '/api/auth/totp/regenerate-backup': () => answers.shift(),
  });
  const tf = settingsModule('twoFactor');
  assert.equal($('totp-manage-area').style.display, '');
  assert.equal($('totp-backup-remaining').textContent, '3 backup codes remaining');
  await tf.turnOff();
  assert.equal($('totp-manage-status').textContent, 'Enter your password to continue.');
  await tf.newBackupCodes();
  assert.equal(calls.filter((c) => /disable|regenerate/.test(c.path)).length, 0);
  const cases = [
    [tf.turnOff, { status: 401, body: { error: 'Incorrect password.' } }, 'Incorrect password.'],
    [tf.turnOff, { status: 500, body: {} }, 'Failed to disable 2FA.'],
    [tf.newBackupCodes, { status: 500, raw: '<html>' }, 'Failed to regenerate backup codes.'],
    [tf.newBackupCodes, new TypeError('down'), 'Network error — please try again.'],
  ];
  for (const [action, answer, text] of cases) {
    $('totp-disable-password').value = 'demo1234';
    answers.push(answer);
    await action();
    assert.equal($('totp-manage-status').textContent, text);
    assert.equal($('totp-disable-btn').disabled || $('totp-regen-backup-btn').disabled, false);
  }
  $('totp-disable-password').value = 'demo1234';
  answers.push({ body: { backupCodes: ['NEW1-CODE'] } });
  await tf.newBackupCodes();
  assert.equal($('totp-backup-area').style.display, '');
  assert.equal($('totp-disable-password').value, '', 'the field is emptied');
});

test('recovery codes: the count line, the password rule, the codes shown and copied', async () => {
  const answers = [{ body: { remaining: 0 } }];
  const { calls } = await opened({
    '/api/auth/recovery-codes/status': () => answers.shift() || { body: { remaining: 10 } },
    '/api/auth/recovery-codes/generate': { body: { codes: Array.from({ length: 10 }, (_, i) => `R${i}`) } },
  });
  await until(() => $('recovery-code-status').textContent === '0 unused recovery codes', 'the count');
  const recovery = await import('../../web/native/settings/recovery.js');
  assert.deepEqual([0, 1, 2].map(recovery.remainingText), ['0 unused recovery codes', '1 unused recovery code', '2 unused recovery codes']);
  await recovery.generateRecoveryCodes();
  assert.equal($('recovery-gen-status').textContent, 'Enter your password to continue.');
  assert.equal(calls.filter((c) => c.path.endsWith('/generate')).length, 0);
  $('recovery-gen-password').value = 'demo1234';
  await recovery.generateRecoveryCodes();
  assert.equal($('recovery-codes-area').style.display, '');
  assert.equal($('recovery-codes-list').childElementCount, 10);
  assert.equal($('recovery-gen-password').value, '');
  click('recovery-codes-done-btn');
  await until(() => $('recovery-code-status').textContent === '10 unused recovery codes', 'the new count');
  assert.equal($('recovery-codes-list').childElementCount, 0);
});

test('the low-end status line and the performance options', async () => {
  const { lowEndStatusLine } = settingsModule('desktop');
  const cases = [
    [{ active: true, pref: 'auto', ramMb: 8192, cores: 8 }, 'This PC: 8 GB RAM, 8 CPU threads — active (auto).'],
    [{ active: false, pref: 'off', ramMb: 16000, cores: 12 }, 'This PC: 15.6 GB RAM, 12 CPU threads — off.'],
    [{ active: false, pref: 'on', ramMb: 0, cores: 0 }, 'This PC: unknown RAM, ? CPU threads — off.'],
    [{ active: true, pref: 'auto' }, 'This PC: unknown RAM, ? CPU threads — active (auto).'],
  ];
  for (const [info, line] of cases) assert.equal(lowEndStatusLine(info), line);

  await opened();
  local.set('zomel_perf_mode', 'false');
  await settingsModule('desktop').drawDesktopApp();
  const avatars = document.querySelector('#perf-room-opts input[data-perf-room="avatars"]');
  assert.equal(avatars.disabled, true, 'performance mode off disables the room options');
  assert.ok($('perf-room-opts').classList.contains('is-off'));
  $('pref-performance-mode').checked = true;
  $('pref-performance-mode').dispatchEvent(new window.Event('change', { bubbles: true }));
  assert.equal(avatars.disabled, false);
  avatars.checked = true;
  avatars.dispatchEvent(new window.Event('change', { bubbles: true }));
  assert.equal(local.get('zomel-perf-room'), 'avatars');
  assert.ok(document.documentElement.classList.contains('pm-no-avatars'));
});

test('on a desktop without a tray the tray option shows off and says why; a tray brings the choice back', async () => {
  const { hub } = await opened();
  hub.command('framework:tray_available', false);
  local.remove('zomel_minimize_to_tray');
  await settingsModule('desktop').drawDesktopApp();
  const box = $('pref-minimize-to-tray');
  assert.equal(box.checked, false);
  assert.equal(box.disabled, true, 'it cannot be switched on');
  const hint = $('pref-minimize-to-tray-hint');
  assert.equal(hint.textContent, settingsModule('desktop').NO_TRAY_HINT);
  assert.equal(hint.style.display, '');
  assert.equal(hint.previousElementSibling, box.closest('.toggle-row'), 'under the option');
  assert.equal(local.get('zomel_minimize_to_tray'), null, 'the stored choice is left alone');

  hub.command('framework:tray_available', true);
  await settingsModule('desktop').drawDesktopApp();
  assert.equal(box.checked, true);
  assert.equal(box.disabled, false);
  assert.equal(hint.style.display, 'none');
});

test('the mode for slower PCs goes through the shell and rewrites the status line; a failure is a notice', async () => {
  const { hub } = await opened();
  hub.command('set_low_end_pref', null);
  hub.command('low_end_info', { active: true, reason: 'pref', pref: 'on', ramMb: 4096, cores: 4 });
  await settingsModule('desktop').changeLowEnd('on');
  assert.deepEqual(hub.callsOf('set_low_end_pref').map((c) => c.args), [{ pref: 'on' }]);
  assert.equal($('pref-low-end-status').textContent, 'This PC: 4 GB RAM, 4 CPU threads — active.');
  assert.ok(document.documentElement.classList.contains('low-end'));
  hub.command('set_low_end_pref', reject('no config dir'));
  await settingsModule('desktop').changeLowEnd('off');
  assert.equal(messages().at(-1), 'Error: Could not save Low-end PC Mode');
});

test('the update check: newer offers the update, the same clears the cache and reloads, failures say so', async () => {
  const answers = [];
  await opened({ '/api/native/version': () => answers.shift() });
  const app = settingsModule('app');
  const reload = mock.method(app.page, 'reload', () => {});
  const deleted = [];
  globalThis.caches = { keys: async () => ['a', 'b'], delete: async (k) => { deleted.push(k); return true; } };
  const running = document.getElementById('app-section-version').textContent.replace('Current version: v', '');
  const cases = [
    [{ body: { latestVersion: '99.0.0' } }, 'Version 99.0.0 is available.', false, 0],
    [{ body: { latestVersion: running } }, 'You’re on the latest version — clearing cache…', false, 1],
    [{ body: {} }, 'You’re on the latest version — clearing cache…', false, 2],
    [{ status: 503, body: {} }, 'Could not reach the update server. Please try again.', true, 2],
    [new TypeError('offline'), 'Could not reach the update server. Please try again.', true, 2],
  ];
  for (const [answer, text, error, reloads] of cases) {
    answers.push(answer);
    hideOffer();
    // A reload would bring the button back.
    Object.assign($('check-update-btn'), { disabled: false, textContent: 'Check for Updates' });
    await app.checkForUpdate();
    assert.equal($('check-update-status').textContent, text);
    assert.equal($('check-update-status').classList.contains('error'), error);
    assert.equal(reload.mock.callCount(), reloads);
    if (text.startsWith('Version')) assert.equal($('update-available-modal').style.display, '', 'the update window opens');
    if (!text.startsWith('You')) assert.equal($('check-update-btn').textContent, 'Check for Updates');
  }
  assert.deepEqual(deleted, ['a', 'b', 'a', 'b']);
  delete globalThis.caches;
});

function hideOffer() { $('update-available-modal').style.display = 'none'; }

test('the Shortcuts page is shown only and the privacy and deletion pages open in the browser', async () => {
  const { hub } = await opened();
  hub.command('plugin:opener|open_url', null);
  const rows = [...document.querySelectorAll('#shortcut-table tr')].map((r) => r.cells[0].textContent);
  assert.deepEqual(rows, ['Mute / Unmute', 'Deafen / Undeafen', 'Push-to-Talk']);
  assert.deepEqual([...document.querySelectorAll('#shortcut-table button')].map((b) => [b.textContent, b.disabled]),
    [['Set Key', true], ['Clear', true], ['Set Key', true], ['Clear', true], ['Set Key', true], ['Clear', true]]);
  document.querySelector('#section-privacy [data-open-privacy]').click();
  document.querySelector('#section-delete-account [data-open-account-deletion]').click();
  $('settings-privacy-link').click();
  await until(() => hub.callsOf('plugin:opener|open_url').length === 3, 'three pages');
  assert.deepEqual(hub.callsOf('plugin:opener|open_url').map((c) => c.args.url),
    ['http://chat.test/privacy', 'http://chat.test/account_deletion', 'http://chat.test/privacy']);
  assert.equal(seams.initSoundsSection.name !== undefined, true);
});

// Each control of the window as a user works it, told by what it shows or sends. [name, routes, act, check]
const CONTROLS = [
  ['the password change, nothing typed', {}, () => click('change-password-btn'),
    () => $('password-status').textContent === 'Current and new password are required.'],
  ['the password change with an 8-character password', { '/api/auth/change-password': { body: {} } }, () => {
    $('current-password').value = 'demo1234';
    $('new-password').value = 'eight888';
    $('confirm-password').value = 'eight888';
    click('change-password-btn');
  }, ({ calls }) => $('password-status').textContent === 'Password changed successfully.'
    && calls.some((c) => c.path === '/api/auth/change-password' && c.json.newPassword === 'eight888')],
  ['the two-factor setup, then its Cancel', { '/api/auth/totp/setup': { body: { base32Secret: 'JBSWY3DPEHPK3PXP' } } }, async () => {
    click('totp-enable-btn');
    await until(() => $('totp-setup-area').style.display === '', 'the setup area');
    click('totp-cancel-setup-btn');
  }, () => $('totp-setup-area').style.display === 'none' && $('totp-secret-text').textContent === ''],
  ['the setup\'s confirmation with a 5-digit code', { '/api/auth/totp/setup': { body: { base32Secret: 'JBSWY3DPEHPK3PXP' } } }, async () => {
    click('totp-enable-btn');
    await until(() => $('totp-setup-area').style.display === '', 'the setup area');
    $('totp-verify-code').value = '12345';
    click('totp-verify-setup-btn');
  }, () => $('totp-setup-status').textContent === 'Enter the 6-digit code from your app.'],
  ['Enter in the setup\'s code field', { '/api/auth/totp/setup': { body: { base32Secret: 'JBSWY3DPEHPK3PXP' } } }, async () => {
    click('totp-enable-btn');
    await until(() => $('totp-setup-area').style.display === '', 'the setup area');
    $('totp-verify-code').value = '';
    $('totp-verify-code').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  }, () => $('totp-setup-status').textContent === 'Enter the 6-digit code from your app.'],
  ['Turn Off 2FA without the password', { '/api/auth/totp/status': { body: { enabled: true, backupCodesRemaining: 3 } } },
    () => click('totp-disable-btn'), () => $('totp-manage-status').textContent === 'Enter your password to continue.'],
  ['new backup codes without the password', { '/api/auth/totp/status': { body: { enabled: true, backupCodesRemaining: 3 } } },
    () => click('totp-regen-backup-btn'), () => $('totp-manage-status').textContent === 'Enter your password to continue.'],
  ['recovery codes without the password', {}, () => click('recovery-generate-btn'),
    () => $('recovery-gen-status').textContent === 'Enter your password to continue.'],
  ['Download My Data', { '/api/account/export': { status: 500, body: { error: 'Export is resting.' } } }, () => click('export-data-btn'),
    () => messages().at(-1) === 'Error: Export is resting.'],
];

test('every control of the window works from its button or key', async (t) => {
  for (const [name, routes, act, check] of CONTROLS) {
    await t.test(name, async () => {
      const world = await opened(routes);
      await act(world);
      await until(() => check(world), name);
    });
  }
});

test('the account deletion asked from its button: Cancel, Escape and a click beside it send nothing and keep the session', async () => {
  const { socket } = await opened();
  const asked = () => $('native-dialog').style.display === '';
  for (const refuse of [() => click('native-dialog-cancel'), () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' })),
    () => click('native-dialog')]) {
    $('native-dialog-input').value = 'typed before';
    click('delete-account-btn');
    await until(asked, 'the prompt');
    assert.equal($('native-dialog-title').textContent, 'Delete My Account');
    assert.equal($('native-dialog-input').value, '', 'the field starts empty');
    $('native-dialog-input').value = 'demo1234';
    refuse();
    await until(() => !asked(), 'the prompt answered');
    await flush();
    assert.deepEqual(socket.emitted.filter((e) => e.event === 'self-delete-account'), []);
    assert.equal(session.get('zomel_token'), 'token-1');
  }
});

test('password from its button: 8 and 128 characters go, one request at a time, every field takes 128, refusals are errors', async () => {
  const answers = [];
  const { calls } = await opened({ '/api/auth/change-password': () => answers.shift() ?? { status: 401, body: { error: 'Current password is incorrect.' } } });
  const sent = () => calls.filter((c) => c.path === '/api/auth/change-password');
  const fill = (a, b, c = b) => { $('current-password').value = a; $('new-password').value = b; $('confirm-password').value = c; };
  assert.deepEqual(['current-password', 'new-password', 'confirm-password'].map((id) => $(id).maxLength), [128, 128, 128]);
  for (const password of ['x'.repeat(8), 'x'.repeat(128)]) {
    fill('demo1234', password);
    const before = sent().length;
    click('change-password-btn');
    await until(() => $('password-status').textContent === 'Current password is incorrect.' && !$('change-password-btn').disabled,
      `${password.length} characters answered`);
    assert.equal(sent().length, before + 1, `${password.length} characters go`);
    assert.deepEqual([sent().at(-1).method, sent().at(-1).json.newPassword], ['POST', password]);
    assert.ok($('password-status').classList.contains('error'), 'a refusal by the server is an error');
  }
  fill('demo1234', 'x'.repeat(7));
  click('change-password-btn');
  assert.equal($('password-status').textContent, 'New password must be at least 8 characters.');
  assert.ok($('password-status').classList.contains('error'), 'a refusal before the request is an error');

  // While the request runs the old line is gone and the button is off; a request that never ends gives it back.
  mock.timers.enable({ apis: ['setTimeout'] });
  answers.push(HANG);
  fill('demo1234', 'newpass12');
  const before = sent().length;
  click('change-password-btn');
  await flush();
  assert.equal(sent().length, before + 1, 'the request');
  assert.equal($('password-status').textContent, '', 'the last line is cleared while the request runs');
  assert.equal($('change-password-btn').disabled, true);
  mock.timers.tick(15000);
  await flush();
  assert.equal($('change-password-btn').disabled, false, 'the button back');
  assert.equal($('password-status').textContent, 'Network error — please try again.');
});

test('each privacy toggle sends its own key either way; without a socket nothing goes and it shows what the server knows', async () => {
  const { socket } = await opened({}, { ...DEMO, profilePrivate: false, dmFriendsOnly: true });
  const sent = () => socket.emitted.filter((e) => e.event === 'update-user-privacy-setting').map((e) => e.payload);
  const toggle = (id, checked) => { $(id).checked = checked; $(id).dispatchEvent(new window.Event('change', { bubbles: true })); };
  // [toggle, ticked, what the server is sent]
  const rows = [
    ['dm-friends-only-toggle', false, { key: 'dm_friends_only', value: false }],
    ['dm-friends-only-toggle', true, { key: 'dm_friends_only', value: true }],
    ['profile-private-toggle', true, { key: 'profile_private', value: true }],
    ['profile-private-toggle', false, { key: 'profile_private', value: false }],
  ];
  for (const [id, checked, payload] of rows) {
    const before = sent().length;
    toggle(id, checked);
    assert.deepEqual(sent().slice(before), [payload], `${id} ${checked}`);
  }
  clientState.socket = null;
  toggle('dm-friends-only-toggle', false);
  toggle('profile-private-toggle', true);
  assert.equal(sent().length, rows.length, 'nothing without a socket');
  assert.deepEqual([$('dm-friends-only-toggle').checked, $('profile-private-toggle').checked], [true, false],
    'the toggles show the server\'s values again');
});

test('recovery codes from the buttons: the password goes, a refusal keeps the form, the codes are copied; the count line\'s other answers', async () => {
  let generate = { status: 401, body: { error: 'Incorrect password.' } };
  let status = { body: { remaining: null } };
  const { calls } = await opened({ '/api/auth/recovery-codes/status': () => status, '/api/auth/recovery-codes/generate': () => generate });
  await until(() => $('recovery-code-status').textContent === 'No recovery codes generated yet.', 'no codes yet');
  const sent = () => calls.filter((c) => c.path === '/api/auth/recovery-codes/generate');
  $('recovery-gen-password').value = 'wrong';
  click('recovery-generate-btn');
  await until(() => $('recovery-gen-status').textContent === 'Incorrect password.' && !$('recovery-generate-btn').disabled, 'the refusal');
  assert.deepEqual([sent()[0].method, sent()[0].json], ['POST', { password: 'wrong' }]);
  assert.ok($('recovery-gen-status').classList.contains('error'));
  assert.equal($('recovery-codes-area').style.display, 'none', 'no codes shown');
  assert.equal($('recovery-gen-password').value, 'wrong', 'the field kept for another try');

  generate = { body: { codes: ['AAAA-1111', 'BBBB-2222'] } };
  click('recovery-generate-btn');
  await until(() => $('recovery-codes-area').style.display === '', 'the codes');
  assert.equal($('recovery-gen-status').textContent, '', 'the refusal goes');
  assert.equal($('recovery-generate-area').style.display, 'none');
  let copied = null;
  const nav = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value: { clipboard: { writeText: async (t) => { copied = t; } } }, configurable: true });
  try {
    click('recovery-copy-btn');
    await until(() => copied !== null && messages().at(-1) === 'Success: Recovery codes copied', 'the copy');
    assert.equal(copied, 'AAAA-1111\nBBBB-2222');
  } finally {
    if (nav) Object.defineProperty(globalThis, 'navigator', nav); else delete globalThis.navigator;
  }
  // A count the server cannot give leaves the line empty.
  status = { status: 500, body: {} };
  click('recovery-codes-done-btn');
  await until(() => $('recovery-generate-area').style.display === '' && $('recovery-code-status').textContent === '', 'the empty line');
});

test('two-factor from its buttons: what each request sends, its refusal in the section as an error, turning off, and a status the server cannot give', async () => {
  let enabled = false;
  let statusFails = false;
  const answers = { setup: null, verify: null, disable: null };
  const { calls } = await opened({
    '/api/auth/totp/status': () => (statusFails ? { status: 500, body: {} } : { body: { enabled, backupCodesRemaining: 2 } }),
    '/api/auth/totp/setup': () => answers.setup,
    '/api/auth/totp/verify-setup': () => answers.verify,
    '/api/auth/totp/disable': () => answers.disable,
  });
  const sent = (name) => calls.filter((c) => c.path === `/api/auth/totp/${name}`).map((c) => [c.method, c.json ?? null]);
  const line = (id) => [$(id).textContent, $(id).classList.contains('error')];

  answers.setup = { status: 429, body: { error: 'Slow down.' } };
  click('totp-enable-btn');
  await until(() => $('totp-setup-status').textContent === 'Slow down.' && !$('totp-enable-btn').disabled, 'the refused setup');
  assert.deepEqual(line('totp-setup-status'), ['Slow down.', true]);
  assert.deepEqual(sent('setup'), [['POST', null]]);

  answers.setup = { body: { qrDataUrl: 'data:image/png;base64,AAAA', base32Secret: 'JBSWY3DPEHPK3PXP' } };
  click('totp-enable-btn');
  await until(() => $('totp-secret-text').textContent === 'JBSWY3DPEHPK3PXP', 'the setup');
  assert.equal($('totp-qr-img').getAttribute('src'), 'data:image/png;base64,AAAA');
  assert.equal($('totp-setup-status').textContent, '', 'the old refusal goes');
  answers.verify = { status: 400, body: {} };
  $('totp-verify-code').value = ' 123456 ';
  $('totp-verify-code').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await until(() => $('totp-setup-status').textContent === 'Invalid code.', 'the refused code');
  assert.deepEqual(line('totp-setup-status'), ['Invalid code.', true]);
  assert.deepEqual(sent('verify-setup'), [['POST', { code: '123456' }]]);
  click('totp-cancel-setup-btn');
  assert.equal($('totp-enable-area').style.display, '');
  assert.equal($('totp-qr-img').getAttribute('src'), null, 'the picture leaves with the setup');

  // Turning it off: the password goes, the field empties, the section shows it off.
  enabled = true;
  settings.showSettings();
  await until(() => $('totp-manage-area').style.display === '', 'the manage area');
  answers.disable = { body: { ok: true } };
  enabled = false;
  $('totp-disable-password').value = 'demo1234';
  click('totp-disable-btn');
  await until(() => $('totp-enable-area').style.display === '' && messages().at(-1) === 'Success: Two-factor authentication disabled',
    'turned off');
  assert.deepEqual(sent('disable'), [['POST', { password: 'demo1234' }]]);
  assert.equal($('totp-disable-password').value, '');
  click('totp-disable-btn');
  await flush();
  assert.deepEqual(line('totp-manage-status'), ['Enter your password to continue.', true]);

  statusFails = true;
  settings.showSettings();
  await until(() => $('totp-status-text').textContent === 'Could not load 2FA status.', 'the failed status');
  assert.deepEqual(line('totp-status-text'), ['Could not load 2FA status.', true]);
  assert.equal($('totp-enable-area').style.display, 'none', 'neither way is offered');
});
