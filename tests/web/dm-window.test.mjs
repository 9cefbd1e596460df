// A conversation pop-out in jsdom, driven through the server events: grouping, separators, the end of
// history, trimming and paging without a gap, echoes, read receipts and "Seen", unread dots and focus,
// the friends-only lock, ids that are never sent, and texts that stay text.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
// Before the page: the key store takes the global object while no window is there.
import { KeyServer, freshUser, loadE2E } from './support/e2e.mjs';
import { root } from './support/dom.mjs';
import { flush, until } from './support/wait.mjs';
import {
  CODE, arrive, at, dmTestHooks, history, ids, lines, list, msg, open, page, river, sent,
} from './support/dm.mjs';
import { seams } from '../../web/native/core/seams.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { clientState } from '../../web/native/state/client-state.js';
import { dms, dmState } from '../../web/native/dm/dm-registry.js';
import { KEEP } from '../../web/native/dm/dm-list.js';
import { headerColour } from '../../web/native/dm/dm-window.js';
import { outgoingText, sendFromComposer } from '../../web/native/dm/dm-send.js';
import { DECRYPT_FAILED } from '../../web/native/messages/renderer.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { startE2E, stopE2E } from '../../web/native/dm/dm-e2e.js';

dmTestHooks();
// Every window starts the room features too; the preview event is theirs.
startRooms();

test('grouping: one author under five minutes, a new group at 5:00, another author or another day', async () => {
  await open();
  await history([
    msg(1, { created_at: at(0, 9, 0) }),
    msg(2, { created_at: at(0, 9, 4, 59) }),
    msg(3, { created_at: at(0, 9, 9, 59) }),
    msg(4, { created_at: at(0, 9, 10), user_id: 1, username: 'demo' }),
    msg(5, { created_at: at(1, 9, 10, 30), user_id: 1, username: 'demo' }),
    msg(6, { created_at: at(1, 9, 11) }),
  ]);
  const grouped = lines().map((el) => el.classList.contains('dm-float-msg-wrap-grouped'));
  assert.deepEqual(grouped, [false, true, false, false, false, false]);
  assert.equal(list().querySelectorAll('.dm-float-date-sep').length, 2);
  assert.equal(list().querySelectorAll('.dm-float-date-sep')[1].nextElementSibling.dataset.msgId, '5');
  assert.equal(lines()[1].querySelector('.dm-float-msg-meta'), null, 'a grouped line has no name row');
  assert.ok(lines()[1].querySelector('.dm-float-grouped-time'));
  assert.deepEqual(lines().map((el) => el.classList.contains('dm-float-msg-wrap-own')), [false, false, false, true, true, false]);
  await arrive(msg(7, { created_at: at(1, 9, 14) }));
  assert.equal(lines().at(-1).classList.contains('dm-float-msg-wrap-grouped'), true, 'an arrival groups with the line before it');
});

test('the end of history: a full page of 100 leaves paging possible, 99 and an empty one end it', async () => {
  const run = (n, first = 1000) => [...Array(n)].map((_, i) => msg(first + i));
  const cases = [[100, false], [99, true], [0, true]];
  for (const [n, done] of cases) {
    const st = await open();
    list().replaceChildren();
    await history(run(n));
    assert.equal(st.noMoreHistory, done, `${n} messages`);
  }
  assert.equal(list().textContent, 'No messages yetSay hello! 👋');

  for (const [n, done] of [[50, false], [49, true], [0, true]]) {
    const st = await open();
    await history(run(100, 1000));
    st.loadingHistory = true;
    await history(run(n, 900));
    assert.equal(st.noMoreHistory, done, `a page of ${n}`);
    if (n) assert.equal(st.oldestMsgId, 900);
  }

  // A full page that overlaps lines already shown counts as full, and the next one starts below it.
  const st = await open();
  await history(run(100, 1000));
  st.loadingHistory = true;
  await history(run(50, 990));
  assert.equal(st.noMoreHistory, false, 'ten of the fifty were shown already');
  assert.equal(st.oldestMsgId, 990);
  st.loadingHistory = true;
  await history(run(50, 990));
  assert.equal(st.noMoreHistory, false, 'a page of lines all shown still asks for the next');
  assert.equal(ids().filter((id) => id === '995').length, 1, 'no line twice');
});

test('trimming to 150 moves the oldest id, and the next page follows on without a gap', async () => {
  const st = await open();
  await history([...Array(100)].map((_, i) => msg(101 + i)));
  assert.equal(st.noMoreHistory, false);
  for (let id = 201; id <= 260; id++) await arrive(msg(id, { created_at: at(0, 10, 0) }));
  assert.equal(list().children.length, KEEP);
  assert.equal(st.oldestMsgId, Number(ids()[0]));
  assert.equal(st.noMoreHistory, false);
  list().scrollTop = 0;
  list().dispatchEvent(new window.Event('scroll'));
  const [ask] = sent('get-messages').slice(-1);
  assert.deepEqual(ask.payload, { code: CODE, before: st.oldestMsgId, limit: 50 });
  assert.ok(list().querySelector('.dm-float-history-loading'));
  const before = st.oldestMsgId;
  await history([...Array(50)].map((_, i) => msg(before - 50 + i)));
  assert.equal(list().querySelector('.dm-float-history-loading'), null);
  const all = ids().map(Number);
  assert.deepEqual(all, [...Array(all.length)].map((_, i) => all[0] + i), 'contiguous ids, no gap');

  // A history over 150 is drawn the same way.
  await open();
  list().replaceChildren();
  await history([...Array(170)].map((_, i) => msg(1 + i)));
  assert.equal(ids().length, KEEP);
  assert.equal(dmState(CODE).oldestMsgId, 21);
  assert.equal(dmState(CODE).noMoreHistory, false);
});

test('a reconnection drops an older page in flight: the next history is the full one', async () => {
  const st = await open();
  await history([...Array(100)].map((_, i) => msg(101 + i)));
  list().scrollTop = 0;
  list().dispatchEvent(new window.Event('scroll'));
  assert.equal(st.loadingHistory, true);
  for (const dm of seams.visibleDmWindows()) dm.showNextHistory();
  assert.equal(st.loadingHistory, false);
  await history([msg(300), msg(301)]);
  assert.deepEqual(ids(), ['300', '301']);
});

test('read receipts and "Seen"; ids outside the valid range are drawn but never sent', async (t) => {
  await open();
  clientState.channels[0].latestMessageId = 1e11;
  await history([msg(1, { user_id: 1 }), msg(2, { user_id: 1 }), msg(1e11, { user_id: 2 })], { dmReadReceipts: { otherReadUpTo: 1 } });
  assert.deepEqual(ids(), ['1', '2', '100000000000']);
  assert.equal(sent('mark-read').length, 0, 'neither the newest line nor the channel has a valid id');
  const seen = list().querySelectorAll('.dm-seen-indicator');
  assert.equal(seen.length, 1);
  assert.equal(seen[0].closest('[data-msg-id]').dataset.msgId, '1');
  assert.equal(seen[0].title, 'Seen by river');
  runFeatures('dm-message-read', { channelCode: CODE, messageId: 2 });
  assert.equal(list().querySelector('.dm-seen-indicator').closest('[data-msg-id]').dataset.msgId, '2');
  runFeatures('dm-message-read', { channelCode: CODE, messageId: 1 });
  assert.equal(list().querySelector('.dm-seen-indicator').closest('[data-msg-id]').dataset.msgId, '2', 'never back');

  mock.timers.enable({ apis: ['setTimeout'] });
  await arrive(msg(5));
  mock.timers.tick(499);
  assert.equal(sent('mark-read').length, 0);
  await arrive(msg(6));
  mock.timers.tick(499);
  assert.equal(sent('mark-read').length, 0, 'a newer message restarts the timer');
  mock.timers.tick(1);
  assert.deepEqual(sent('mark-read').map((e) => e.payload), [{ code: CODE, messageId: 6 }]);

  clientState.serverSettings.dm_read_status = 'false';
  await open();
  await history([msg(1, { user_id: 1 }), msg(2)], { dmReadReceipts: { otherReadUpTo: 9 } });
  window.dispatchEvent(new window.Event('focus'));
  assert.equal(sent('mark-read').length, 1, 'nothing more is sent');
  assert.equal(list().querySelector('.dm-seen-indicator'), null);
  t.after(() => { clientState.serverSettings = {}; });
});

test('an arrival in an unfocused window raises the dot; focus marks read and clears it', async () => {
  await open();
  await history([msg(1)]);
  page.focused = false;
  await arrive(msg(2));
  await arrive(msg(3));
  const dot = document.getElementById(`dm-float-unread-dot-${CODE}`);
  assert.equal(dot.style.display, '');
  assert.equal(dot.textContent, '2');
  assert.equal(clientState.channels[0].unreadCount, 2);
  assert.deepEqual(sent('mark-read').map((e) => e.payload.messageId), [1], 'only the history marked read');
  page.focused = true;
  window.dispatchEvent(new window.Event('focus'));
  assert.deepEqual(sent('mark-read').map((e) => e.payload.messageId), [1, 3]);
  assert.equal(dot.style.display, 'none');
  assert.equal(dmState(CODE).unreadCount, 0);
  assert.equal(clientState.channels[0].unreadCount, 0);
});

test('own echoes: a matching sending line takes the id; one sent elsewhere or with other text is added', async () => {
  await open();
  await history([msg(1)]);
  dms.composers.get(CODE).insertText('hello there');
  await sendFromComposer(CODE);
  assert.deepEqual(sent('send-message').map((e) => e.payload), [{ code: CODE, content: 'hello there' }]);
  assert.match(ids().at(-1), /^sending-\d+$/);
  assert.equal(dms.composers.get(CODE).getText(), '', 'the input is cleared');
  await arrive(msg(10, { user_id: 1, username: 'demo', content: 'hello there' }));
  assert.deepEqual(ids(), ['1', '10']);
  await arrive(msg(11, { user_id: 1, username: 'demo', content: 'from my other device' }));
  assert.deepEqual(ids(), ['1', '10', '11']);
  dms.composers.get(CODE).insertText('first');
  await sendFromComposer(CODE);
  await arrive(msg(12, { user_id: 1, username: 'demo', content: 'something else' }));
  assert.equal(ids().length, 5);
  assert.ok(ids().some((id) => id.startsWith('sending-')), 'the pending line waits for its own echo');
  await arrive(msg(12, { user_id: 1, content: 'something else' }));
  assert.equal(ids().length, 5, 'an echo shown once is not added twice');
});

test('sending: nothing without text, commands lose their formatting, a locked window sends nothing', async () => {
  await open();
  await history([]);
  const composer = dms.composers.get(CODE);
  composer.insertText('   ');
  assert.equal(await sendFromComposer(CODE), false);
  const cases = [['[b]/me waves[/b]', '/me waves'], ['[color=#ff0000]/shrug[/color]', '/shrug'], ['[b]bold[/b] text', '[b]bold[/b] text'],
    ['  /nick x ', '/nick x'], ['[font=Great-Vibes][size=l]/roll[/size][/font]', '/roll']];
  for (const [typed, out] of cases) assert.equal(outgoingText(typed), out, typed);

  clientState.channels[0].dm_target = { ...river(), dmFriendsOnly: true };
  dmState(CODE).dmTarget = clientState.channels[0].dm_target;
  clientState.friends = [];
  runFeatures('friends-list', { friends: [] });
  const win = document.getElementById(`dm-float-modal-${CODE}`);
  assert.equal(win.classList.contains('dm-friends-locked'), true);
  assert.equal(document.getElementById(`dm-float-friends-only-${CODE}`).textContent,
    'River only accepts messages from friends. Send them a friend request to start the conversation.');
  composer.clear();
  composer.insertText('hi');
  assert.equal(await sendFromComposer(CODE), false);
  assert.equal(sent('send-message').length, 0);
  clientState.me.isAdmin = true;
  runFeatures('friends-list', { friends: [] });
  assert.equal(win.classList.contains('dm-friends-locked'), false, 'an administrator is never locked out');
  clientState.me.isAdmin = false;
  clientState.friends = [{ friend_id: 2, status: 'accepted', direction: 'received' }];
  runFeatures('friends-list', { friends: clientState.friends });
  assert.equal(win.classList.contains('dm-friends-locked'), false, 'accepting unlocks without reopening');
  assert.equal(await sendFromComposer(CODE), true);
});

test('undecryptable and hostile content stays text or the chip; names fall back', async () => {
  await open();
  const envelope = JSON.stringify({ v: 2, iv: 'AAAAAAAAAAAAAAAA', ct: 'AAAAAAAAAAAAAAAAAAAAAAAA' });
  await history([
    msg(1, { content: envelope }),
    msg(2, { content: JSON.stringify({ v: 3, iv: 'AAAAAAAAAAAAAAAA', ct: 'AAAA' }) }),
    msg(3, { content: { v: 2, iv: 'x', ct: 'y' } }),
    msg(4, { content: '<img src=x onerror="window.__pwned=1">', username: '<b>evil</b>', created_at: at(0, 10, 0) }),
    msg(5, { username: undefined, user_id: 7, created_at: at(0, 11, 0) }),
    { id: 6, system: true, gift_event: true, content: 'Gift {{badge_icon}} <b>x</b>', badge_icon: 'javascript:alert(1)', created_at: at(0, 9, 0) },
    { id: 7, system: true, gift_event: true, content: '{{badge_icon}} badge', badge_icon: '/uploads/b.png', created_at: at(0, 9, 0) },
    { id: 8, system: true, content: 'joined', created_at: at(0, 9, 0) },
  ]);
  const texts = lines().map((el) => el.querySelector('.dm-float-msg-text')?.textContent ?? el.textContent);
  for (const i of [0, 1, 2]) assert.match(texts[i], /Encrypted — unable to decrypt/, `line ${i + 1} shows the chip`);
  assert.ok(!list().innerHTML.includes('AAAAAAAAAAAAAAAAAAAAAAAA'), 'no ciphertext on the page');
  assert.equal(lines()[3].querySelector('img'), null);
  assert.equal(lines()[3].querySelector('.dm-float-msg-name').textContent, '<b>evil</b>');
  assert.equal(lines()[4].querySelector('.dm-float-msg-name').textContent, 'User');
  assert.equal(lines()[5].textContent, 'Gift {{badge_icon}} <b>x</b>');
  assert.equal(lines()[5].querySelector('img'), null, 'no badge picture from a script address');
  assert.equal(lines()[6].querySelector('img').src, 'http://127.0.0.1:4000/uploads/b.png');
  assert.equal(lines()[7].classList.contains('dm-system-hidden'), true);
  assert.equal(lines()[7].dataset.msgId, '8');
  runFeatures('message-edited', { channelCode: CODE, messageId: 4, content: envelope });
  await flush();
  assert.equal(lines()[3].querySelector('.dm-float-msg-text').textContent.includes('unable to decrypt'), true);
  assert.ok(lines()[3].querySelector('.dm-edited-tag'));
  assert.equal(lines()[3].dataset.raw, DECRYPT_FAILED);
  assert.equal(window.__pwned, undefined);
});

test('header colours pass the check; six digits also tint the header', () => {
  const cases = [
    [{ subColor: '#a1b2c3' }, '#a1b2c3'], [{ subColor: '#abc' }, '#abc'], [{ subColor: 'red;background:url(x)', role: { color: '#123456' } }, '#123456'],
    [{ subColor: 'javascript:1' }, ''], [{ role: 'admin' }, ''], [null, ''],
  ];
  for (const [p, want] of cases) assert.equal(headerColour(p), want, JSON.stringify(p));
});

test('an unreadable unread-marker store counts as empty; a stored marker stands before its message', async () => {
  localStorage.setItem('zomel_dm_unread', '{not json');
  await open();
  await history([msg(1), msg(2)]);
  assert.equal(list().querySelector('.dm-float-unread-marker'), null);
  localStorage.setItem('zomel_dm_unread', JSON.stringify({ [CODE]: 2 }));
  await open();
  await history([msg(1), msg(2), { id: 3, system: true, content: 'joined', created_at: at(0, 9, 0) }, msg(4)]);
  assert.equal(list().querySelector('.dm-float-unread-marker').nextElementSibling.dataset.msgId, '2');
  assert.equal(dmState(CODE).unreadCount, 2, 'hidden lines are not counted');
  assert.equal(list().querySelector('.dm-float-unread-marker').textContent, 'New Messages');
});

test('link previews: a record\'s card and a later "link-preview-ready" reach conversation lines, once and only with a title', async () => {
  await open();
  const preview = (title) => ({ url: 'https://example.org/a', title, siteName: '<b>Ex</b>', image: 'javascript:alert(1)' });
  await history([
    msg(1, { link_preview: preview('<script>Kept</script>'), edited_at: at(0, 9, 1) }),
    msg(2),
    msg(3, { link_preview: { url: 'javascript:alert(1)', title: 'Evil' } }),
  ]);
  const cards = () => lines().map((el) => [...el.querySelectorAll('.link-preview-card .link-preview-title')].map((t) => t.textContent));
  assert.deepEqual(cards(), [['<script>Kept</script>'], [], []]);
  const first = lines()[0].querySelector('.link-preview-card');
  assert.deepEqual([first.previousElementSibling.className, first.href, first.querySelector('img')],
    ['dm-edited-tag', 'https://example.org/a', null], 'after "(edited)", its address, no script picture');
  runFeatures('link-preview-ready', { messageId: 2, preview: preview('Later') });
  runFeatures('link-preview-ready', { messageId: 2, preview: preview('Twice') });
  runFeatures('link-preview-ready', { messageId: 1, preview: preview('Second card') });
  runFeatures('link-preview-ready', { messageId: 3, preview: { url: 'https://example.org/b' } });
  assert.deepEqual(cards(), [['<script>Kept</script>'], ['Later'], []]);
  assert.equal(lines()[1].querySelector('.link-preview-card').previousElementSibling.classList.contains('dm-float-msg-text'), true);
});

test('an encrypted message goes once, however often Enter is pressed while it is sealed', async () => {
  const vectors = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'e2e-vectors.json'), 'utf8'));
  const E2E = loadE2E();
  const river = new E2E(freshUser('river'));
  await river.init(new KeyServer().socket(), vectors.wrap[0].secret);
  const socket = new KeyServer({ partners: { 2: river.publicKeyJwk } }).socket();
  page.socket = socket;
  clientState.socket = socket;
  Object.assign(clientState.me, { username: freshUser('demo'), differentCountryLogin: true });
  sessionStorage.setItem('zomel_e2e_wrap', vectors.wrap[0].secret);
  assert.equal(await startE2E(), true);
  await open();
  await history([]);
  dms.composers.get(CODE).insertText('just between us');
  const input = document.getElementById(`dm-float-input-${CODE}`);
  for (let i = 0; i < 3; i++) input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  await until(() => sent('send-message').length > 0, 'the message sent');
  await flush();
  const sends = sent('send-message');
  assert.equal(sends.length, 1);
  assert.equal(sends[0].payload.encrypted, true);
  assert.equal(E2E.isEncrypted(sends[0].payload.content), true);
  assert.equal(lines().filter((l) => /^sending-/.test(l.dataset.msgId)).length, 1, 'one line for it');
  stopE2E();
});
