// An open settings window shows what the server now holds: the session's privacy choices and the badge
// chosen for display, each arriving through the event table on the window's socket.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, clientState, DEMO, until } from './support/people.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';

let settings;
before(async () => {
  await startPeopleWorld({ url: 'http://127.0.0.1/index.html?popout=settings&code=self' });
  settings = await import('../../web/native/settings/settings-window.js');
  settings.startSettings();
  ServerPicker.base = 'http://chat.test';
});
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);

async function opened(user = DEMO) {
  routeFetch({
    '/api/auth/totp/status': { body: { enabled: false } },
    '/api/auth/recovery-codes/status': { body: { remaining: null } },
    '/api/version': { body: { version: '9.1.0' } },
  });
  const world = await signIn({ ...user });
  settings.showSettings();
  await until(() => $('totp-status-text').textContent !== '' || $('totp-enable-area').style.display === '', 'the window drawn');
  return world;
}

test('"session-info" redraws the privacy toggles of the open window', async () => {
  const { push } = await opened();
  assert.equal($('profile-private-toggle').checked, false);
  push('session-info', { profilePrivate: true, dmFriendsOnly: true });
  assert.equal($('profile-private-toggle').checked, true);
});

test('"badge-display-updated" marks the badge now shown', async () => {
  const { push } = await opened({ ...DEMO, badgeTiers: ['star', 'moon'], badgeDisplay: ['star'] });
  clientState.serviceCatalog.badge = [{ id: 'star', name: 'Star', badge: '⭐' }, { id: 'moon', name: 'Moon', badge: '🌙' }];
  push('my-badge-subscriptions', [{ tier: 'star' }, { tier: 'moon' }]);
  const active = () => [...document.querySelectorAll('.badge-choice.active')].map((b) => b.dataset.tier);
  assert.deepEqual(active(), ['star']);
  push('badge-display-updated', { badges: ['moon'] });
  assert.deepEqual(active(), ['moon']);
});
