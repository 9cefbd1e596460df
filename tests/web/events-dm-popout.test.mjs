// The conversation pop-out follows the server: each event arrives through the event table on the
// window's socket, the way the server sends it, and the open conversation changes on screen.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { CODE, dmTestHooks, history, ids, lines, msg, open, page, part } from './support/dm.mjs';
import { registerEventTable } from '../../web/native/net/events/table.js';
import { clientState } from '../../web/native/state/client-state.js';

dmTestHooks();
beforeEach(() => registerEventTable(page.socket));

const push = (event, payload) => page.socket.fire(event, payload);
const shown = (el) => !!el && el.style.display !== 'none';
const windowEl = () => document.getElementById(`dm-float-modal-${CODE}`);
const dot = () => windowEl().querySelector('.dm-float-online-dot');
const friendButton = () => (shown(part('addfriend-btn')) ? part('addfriend-btn').title : 'hidden');

async function conversation() {
  await open();
  windowEl().style.display = '';
  await history([msg(4), msg(5)]);
}

test('"message-deleted" removes the line; one of another conversation changes nothing', async () => {
  await conversation();
  push('message-deleted', { channelCode: 'dm-demo-ash', messageId: 5 });
  push('message-deleted', { channelCode: CODE, messageId: '5' });
  assert.deepEqual(ids(), ['4']);
});

test('"reactions-updated" redraws the message\'s reactions', async () => {
  await conversation();
  push('reactions-updated', { channelCode: CODE, messageId: 4, reactions: [
    { emoji: '👍', user_id: 1, username: 'demo' }, { emoji: '👍', user_id: 2, username: 'river' }, { emoji: '🎉', user_id: 2, username: 'river' }] });
  const badges = [...lines()[0].querySelectorAll('.message-reactions .reaction-badge')].map((b) => b.textContent);
  assert.deepEqual(badges, ['👍 2', '🎉 1']);
  assert.equal(lines()[1].querySelectorAll('.reaction-badge').length, 0);
});

test('"channel-deleted" of this conversation closes its window', async () => {
  await conversation();
  push('channel-deleted', { code: 'dm-demo-ash' });
  assert.equal(shown(windowEl()), true);
  push('channel-deleted', { code: CODE });
  assert.equal(shown(windowEl()), false);
});

test('presence: the online set, a friend coming and going, and the partner\'s status', async () => {
  await conversation();
  clientState.friends = [{ friend_id: 2, username: 'river', status: 'accepted' }];
  push('global-online-users', { userIds: [2, 7] });
  assert.equal(shown(dot()), true, 'the partner is online');
  push('friend:presence', { userId: 2, online: false });
  assert.equal(shown(dot()), false, 'and goes offline');
  push('friend:presence', { userId: 2, online: true });
  push('friend-status-changed', { userId: 2, status: 'away', statusText: 'back soon' });
  assert.equal(dot().classList.contains('away'), true);
  assert.equal(windowEl().querySelector('.dm-float-status-text').textContent, 'back soon');
});

// [event, payload, the friend records before, the friend button after]
const FRIEND_ROWS = [
  ['friend-removed', { friendId: 2 }, [{ friend_id: 2, status: 'accepted' }], 'Add Friend'],
  ['friend-request-received', { requesterId: 2, username: 'river' }, [], 'Accept Friend Request'],
  ['friend-request-sent', { friendId: 2, username: 'river' }, [], 'Cancel Friend Request'],
  ['friend-request-accepted', { friendId: 2, username: 'river' }, [{ friend_id: 2, status: 'pending', direction: 'sent' }], 'hidden'],
];
for (const [event, payload, friends, after] of FRIEND_ROWS) {
  test(`"${event}" switches the conversation's friend button`, async () => {
    await conversation();
    clientState.friends = friends.map((f) => ({ username: 'river', ...f }));
    push('friends-list', { friends: clientState.friends });
    const before = friendButton();
    push(event, payload);
    assert.notEqual(before, after);
    assert.equal(friendButton(), after);
  });
}
