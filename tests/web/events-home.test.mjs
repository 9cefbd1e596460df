// The home screen follows the server's events on the signed-in window's socket: new rights show their
// buttons, a subscription opens the nickname field of an open Edit Profile, and a conversation's unread
// count reaches the friend's row.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, nextFrame, DEMO } from './support/people.mjs';
import { showEditor } from '../../web/native/home/edit-profile.js';

before(() => startPeopleWorld());
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);
const shown = (el) => el.style.display !== 'none';

test('"roles-updated" with the directory\'s permission shows the members button', async () => {
  const { push } = await signIn();
  assert.equal(shown($('home-members-btn')), false);
  push('roles-updated', { roles: [{ name: 'Helper', level: 10 }], effectiveLevel: 10, permissions: ['view_all_members'] });
  assert.equal(shown($('home-members-btn')), true);
  push('roles-updated', { roles: [], effectiveLevel: 10, permissions: [] });
  assert.equal(shown($('home-members-btn')), false);
});

test('"my-subscription" opens the nickname field of an open Edit Profile, with its limits', async () => {
  const { push } = await signIn({ ...DEMO, subTier: null });
  showEditor();
  assert.equal($('rename-input').disabled, true);
  push('my-subscription', { tier: 'basic', expires_at: new Date(Date.now() + 86400000).toISOString() });
  assert.equal($('rename-input').disabled, false);
  assert.equal($('rename-hint').textContent, 'Letters, numbers, symbols/emoji, and spaces (5–20 chars)');
  assert.equal($('rename-input').maxLength, 20);
});

test('"dm-opened" with unread messages shows their count on the friend\'s row', async () => {
  const { push } = await signIn();
  push('friends-list', { friends: [{ friend_id: 2, username: 'river', status: 'accepted', isOnline: true }] });
  const badge = () => document.querySelector('.friend-row[data-friend-id="2"] .friend-unread')?.textContent ?? null;
  assert.equal(badge(), null);
  push('dm-opened', { code: 'dm-1-2', id: 5, name: 'river', is_dm: true, dm_target: { id: 2, username: 'river' }, unreadCount: 3, silent: true });
  await nextFrame();
  assert.equal(badge(), '3');
});
