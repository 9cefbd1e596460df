// The home start and the blank-window guard of pop-outs.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { homeStart, startBlankWindowGuard } from '../../web/native/startup/entry.js';
import { endSessionEverywhere, SESSION_ENDED } from '../../web/native/auth/session-ended.js';
import { keepSeams } from './support/seams.mjs';

keepSeams();
beforeEach(() => { installDom({ url: 'http://127.0.0.1/index.html?popout=rooms' }); });
afterEach(() => { mock.timers.reset(); useFramework(undefined); });

test('the home start enters the stored session, or signs out silently when it cannot be read', async () => {
  installDom({ url: 'http://127.0.0.1/index.html' });
  const seen = [];
  window.initThemeSwitcher = (id) => seen.push(`theme:${id}`);
  provide({
    fillRememberedAccounts: () => seen.push('accounts'),
    checkServerStatus: () => seen.push('status'),
    enterSignedInHome: (user) => seen.push(`home:${user.username}`),
    endSession: endSessionEverywhere,
  });
  await homeStart();
  assert.deepEqual(seen.splice(0), ['theme:auth-theme-bar', 'accounts', 'status'], 'no session: the sign-in screen stays');
  sessionStorage.setItem('zomel_token', 't');
  sessionStorage.setItem('zomel_user', '{"id":1,"username":"demo"}');
  await homeStart();
  assert.deepEqual(seen.splice(0), ['theme:auth-theme-bar', 'accounts', 'status', 'home:demo']);
  sessionStorage.setItem('zomel_user', '{broken');
  await homeStart();
  assert.deepEqual(seen.splice(0), ['theme:auth-theme-bar', 'accounts', 'status']);
  assert.equal(sessionStorage.getItem('zomel_token'), null, 'the main window signed out');
  assert.equal(document.getElementById('auth-screen').style.display, '');
});

test('a pop-out that cannot read its stored record leaves the session to the main window and signs nothing out', async () => {
  const { fw, hub } = frameworkDouble({ label: 'rooms-self' });
  useFramework(fw);
  provide({ endSession: endSessionEverywhere });
  sessionStorage.setItem('zomel_token', 't');
  sessionStorage.setItem('zomel_user', '{broken');
  await homeStart();
  assert.deepEqual(hub.events.filter((e) => e.name === SESSION_ENDED).map((e) => [e.from, e.to, e.payload]),
    [['rooms-self', 'main', {}]]);
  assert.deepEqual(hub.callsOf('release_login_lock'), []);
  assert.equal(sessionStorage.getItem('zomel_token'), 't', 'the session of the windows stays');
});

test('a visible pop-out that drew nothing closes itself after 20 s', async () => {
  const cases = [
    ['blank and visible', { visible: true }, true],
    ['blank but hidden', { visible: false }, false],
    ['view drawn', { visible: true, draw: true }, false],
    ['gift window drawn', { visible: true, gift: true }, false],
  ];
  for (const [name, c, closes] of cases) {
    installDom({ url: 'http://127.0.0.1/index.html?popout=rooms' });
    mock.timers.enable({ apis: ['setTimeout'] });
    const { fw, hub } = frameworkDouble({ label: 'rooms-self', commands: { 'plugin:window|is_visible': c.visible } });
    useFramework(fw);
    provide({ hasGiftWindow: () => !!c.gift });
    const warn = mock.method(console, 'warn', () => {});
    startBlankWindowGuard();
    if (c.draw) document.getElementById('rooms-popout-view').style.display = '';
    mock.timers.tick(19999);
    await new Promise(setImmediate);
    assert.equal(hub.callsOf('plugin:window|is_visible').length, 0, `${name}: nothing before 20 s`);
    mock.timers.tick(1);
    await new Promise(setImmediate);
    await new Promise(setImmediate);
    assert.equal(hub.callsOf('plugin:window|close', 'rooms-self').length, closes ? 1 : 0, name);
    assert.equal(warn.mock.callCount(), closes ? 1 : 0);
    warn.mock.restore();
    mock.timers.reset();
  }
});
