// The friends panel and the hiding of blocked users follow each server event on their own: one event
// per case, sent through the event table on the signed-in window's socket, and the panel or the
// messages on screen right after it.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, nextFrame } from './support/people.mjs';

before(() => startPeopleWorld());
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
const friend = (id, extra = {}) => ({ friend_id: id, username: `user${id}`, display_name: `User ${id}`, status: 'accepted',
  direction: 'sent', isOnline: false, userStatus: 'online', statusText: '', ...extra });
const rowOf = (id) => document.querySelector(`.friend-row[data-friend-id="${id}"]`);
// Where the panel lists a user: its section, or null.
const sectionOf = (id) => rowOf(id)?.dataset.section ?? null;

// [event, payload, the friend list before, what the panel shows right after the event]
const PANEL = [
  ['friend-request-received', { requesterId: 5, username: 'five' }, [],
    () => assert.deepEqual([sectionOf(5), texts('#friends-requests-list .friends-heading')], ['incoming', ['Incoming — 1']])],
  ['friend-request-sent', { friendId: 6, username: 'six' }, [],
    () => assert.deepEqual([sectionOf(6), texts('#friends-requests-list .friends-heading')], ['outgoing', ['Outgoing — 1']])],
  ['friend-request-accepted', { friendId: 6, username: 'six' }, [friend(6, { status: 'pending', direction: 'sent' })],
    () => assert.equal(sectionOf(6), 'friends')],
  ['friend-removed', { friendId: 2 }, [friend(2)], () => assert.equal(sectionOf(2), null)],
];

for (const [event, payload, friends, after] of PANEL) {
  test(`"${event}" redraws the friends panel`, async () => {
    const { push } = await signIn();
    push('friends-list', { friends });
    const id = payload.requesterId ?? payload.friendId;
    const before = sectionOf(id);
    push(event, payload);
    after();
    assert.notEqual(sectionOf(id), before);
  });
}

test('"friend-status-changed" shows the friend\'s new status on the next frame', async () => {
  const { push } = await signIn();
  push('friends-list', { friends: [friend(2, { isOnline: true })] });
  push('friend-status-changed', { userId: 2, status: 'dnd', statusText: 'in a meeting' });
  await nextFrame();
  assert.equal(rowOf(2).querySelector('.friend-status-text').textContent, 'in a meeting');
  assert.equal(rowOf(2).querySelector('.friend-status-dot').className, 'friend-status-dot dnd');
});

// [event, payload, the sets before, whether user 5's message is hidden after]
const HIDING = [
  ['blocked-users-list', { blocked: [{ user_id: 5 }] }, {}, true],
  ['ignored-users-list', { ignored: [{ user_id: '5' }] }, {}, true],
  ['user-blocked', { targetUserId: 5 }, {}, true],
  ['user-ignored', { targetUserId: 5 }, {}, true],
  ['user-unblocked', { targetUserId: 5 }, { blocked: [5] }, false],
  ['user-unignored', { targetUserId: 5 }, { ignored: [5] }, false],
];

for (const [event, payload, sets, hidden] of HIDING) {
  test(`"${event}" ${hidden ? 'hides' : 'shows again'} that user's messages on screen, never my own`, async () => {
    const { push } = await signIn();
    // Messages of a room list as the room's message list draws them.
    const list = document.createElement('div');
    for (const id of [5, 1]) {
      const m = document.createElement('div');
      m.className = 'message';
      m.dataset.userId = String(id);
      list.append(m);
    }
    document.body.append(list);
    if (sets.blocked) push('blocked-users-list', { blocked: sets.blocked.map((user_id) => ({ user_id })) });
    if (sets.ignored) push('ignored-users-list', { ignored: sets.ignored.map((user_id) => ({ user_id })) });
    const isHidden = (id) => list.querySelector(`[data-user-id="${id}"]`).classList.contains('user-blocked-hidden');
    assert.equal(isHidden(5), !hidden, 'before the event');
    push(event, payload);
    assert.deepEqual([isHidden(5), isHidden(1)], [hidden, false]);
    list.remove();
  });
}
