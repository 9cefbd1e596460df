// The profile pop-out and its card: the placeholder from the query, the drawing rules (private
// profiles, the own card, patron rank and level), the local nickname, redraws; and the tier model.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, until, clientState, DEMO, HOSTILE } from './support/people.mjs';
import { coinAmountText, patronOf, patronTier } from '../../web/native/economy/patrons.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';

const URL_OF_POPOUT = 'http://127.0.0.1/index.html?popout=profile&code=2&name=River&color=%23ff0000&crown=gold&subTier=silver';
const fetched = [];

before(async () => {
  globalThis.fetch = Object.assign(async (url) => {
    fetched.push(String(url));
    if (String(url).endsWith('/api/rankings')) return new Response(JSON.stringify({ patrons: [{ user_id: 5 }] }), { status: 200 });
    return new Response('{}', { status: 404 });
  }, { stubbed: true });
  await startPeopleWorld({ url: URL_OF_POPOUT });
});
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);
const shown = (id) => $(id).style.display !== 'none';
const RIVER = { id: 2, username: 'river', displayName: 'River', avatar: null, avatarShape: 'circle', status: 'online', online: true,
  bio: 'Plays bass in the lobby.', roles: [{ name: 'DJ', color: '#00ff00' }, { name: 'Odd', color: 'red' }], isPrivate: false,
  createdAt: '2024-03-14T18:30:00.000Z', subTier: 'silver', subColor: null, patronSpent: 0, patronReceived: 0, patronRankDeduction: 0 };

test('tiers and levels from points, bands, and the coin amount text', () => {
  const cases = [
    // [points, deduction, tier, level, progress]
    [0, 0, 'Premium', 1, 0],
    [50000, 0, 'Premium', 2, 0],
    [4999999, 0, 'Premium', 100, 99],
    [5000000, 0, 'VIP', 1, 0],
    [5000000, 1, 'Premium', 100, 99],
    [45000000, 0, 'Apex', 1, 0],
    [45000000 + 123 * 50000, 0, 'Apex', 24, 0],
    [100, 500, 'Premium', 1, 0],
  ];
  for (const [p, d, tier, level, progress] of cases) {
    const t = patronTier(p, d);
    assert.deepEqual([t.tier.name, t.level, t.progress], [tier, level, progress], `${p} - ${d}`);
  }
  assert.equal(patronOf({ patronSpent: 0, patronReceived: 0 }), null);
  assert.deepEqual([10, 20, 30, 40].map((n) => patronOf({ patronSpent: n * 1000000 }).band), [2, 3, 3, 4]);
  const amounts = [[123456789, '1.23M QV'], [150000, '1.5k QV'], [99, '0 QV'], [100, '1 QV'], [100000000, '1.00M QV']];
  for (const [a, text] of amounts) assert.equal(coinAmountText(a), text);
});

test('the pop-out opens on the query\'s name while the card says "Loading…"', async () => {
  await signIn();
  assert.equal(document.title, 'River’s Profile');
  assert.equal(document.querySelector('#profile-view-modal .popout-modal-title').textContent, 'River’s Profile');
  assert.ok(shown('profile-view-modal'));
  assert.equal(document.querySelector('#profile-view-name .pv-name-text').textContent, 'River');
  assert.equal($('profile-view-bio').textContent, 'Loading…');
  for (const id of ['profile-view-message-btn', 'profile-view-nick-btn', 'profile-view-edit-btn', 'profile-view-roles-section',
    'profile-view-joined', 'profile-view-gift-section', 'profile-view-private-note']) assert.ok(!shown(id), id);
  assert.equal(document.querySelector('.profile-view-card').style.getPropertyValue('--profile-accent'), '#ff0000');
  await until(() => fetched.some((u) => u.endsWith('/api/rankings')), 'the rankings asked for once');
});

test('the answer for this user is drawn; one for another id is dropped', async () => {
  const { push, socket } = await signIn();
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'get-user-profile').map((e) => e.payload), [{ userId: 2 }]);
  push('user-profile', { ...RIVER, id: 3, displayName: 'Someone Else' });
  assert.equal($('profile-view-bio').textContent, 'Loading…');
  push('user-profile', RIVER);
  assert.equal($('profile-view-bio').textContent, 'Plays bass in the lobby.');
  assert.equal($('profile-view-username').textContent, '@river');
  assert.deepEqual([...document.querySelectorAll('.pv-role-chip')].map((c) => [c.textContent, c.style.getPropertyValue('--role-color')]),
    [['DJ', '#00ff00'], ['Odd', '#888'], ['👑Silver', '']]);
  assert.match($('profile-view-joined-text').textContent, /^Joined .*2024/);
  assert.deepEqual([shown('profile-view-message-btn'), shown('profile-view-nick-btn'), shown('profile-view-edit-btn')], [true, true, false]);
  assert.equal($('profile-view-nick-btn').textContent, '🏷️ Set Nickname');
  assert.equal($('profile-view-status-dot').title, 'Online');
  assert.ok(!shown('profile-view-level'), 'no patron, no level');
  push('user-profile', { ...RIVER, online: false, status: 'dnd' });
  assert.equal($('profile-view-status-dot').title, 'Offline');
});

test('a private patron shows the patron card but neither bio, roles nor join date', async () => {
  const { push } = await signIn();
  push('user-profile', { ...RIVER, isPrivate: true, patronSpent: 15000000, patronReceived: 200000 });
  assert.ok(shown('profile-view-private-note'));
  for (const id of ['profile-view-bio', 'profile-view-roles-section', 'profile-view-joined']) assert.ok(!shown(id), id);
  assert.ok(shown('profile-view-gift-section'));
  assert.match($('profile-view-gift-section').textContent, /Patron.*Legend.*Level 5\/ 100150\.0k QV spent · 2\.0k QV received/);
  assert.equal(document.querySelectorAll('.pv-star.lit').length, 4);
  assert.ok(document.querySelector('.profile-view-card').classList.contains('pat-band-2'));
  assert.equal(document.querySelector('.pv-level-chip').title, 'Legend · Level 5');
  assert.equal(document.querySelector('.pv-rank-pill'), null, 'an unranked patron shows no pill');
  assert.equal(document.querySelector('.pv-spark-layer'), null);
});

test('rankings: a user ranked first shows 🥇, the rank follows new rankings; band 3 adds the sparkle layer', async () => {
  const { push } = await signIn();
  push('rankings-updated', { patrons: [{ user_id: 2 }, { user_id: 9 }] });
  push('user-profile', { ...RIVER, patronSpent: 30000000 });
  assert.equal(document.querySelector('.pv-rank-pill').textContent, '🥇');
  assert.ok(document.querySelector('.profile-view-header .pv-spark-layer'));
  push('rankings-updated', { patrons: [{ user_id: 9 }, { user_id: 8 }, { user_id: 7 }, { user_id: 2 }] });
  assert.equal(document.querySelector('.pv-rank-pill').textContent, '#4');
  push('rankings-updated', { patrons: [] });
  assert.equal(document.querySelector('.pv-rank-pill'), null);
});

test('the own card hides Message and Nickname and shows Edit', async () => {
  const { push } = await signIn({ ...DEMO, id: 2 });
  push('user-profile', RIVER);
  assert.deepEqual([shown('profile-view-message-btn'), shown('profile-view-nick-btn'), shown('profile-view-edit-btn')], [false, false, true]);
});

test('the local nickname: asked, stored, shown; an empty answer removes it; profile changes redraw the card', async () => {
  const { push } = await signIn();
  push('user-profile', RIVER);
  $('profile-view-nick-btn').click();
  assert.equal($('native-dialog-title').textContent, 'Set Nickname');
  assert.equal($('native-dialog-text').textContent, 'Local nickname for River — only visible to you, stored on this device.');
  $('native-dialog-input').value = '  Bassist ';
  $('native-dialog-ok').click();
  await until(() => shown('profile-view-nickname'));
  assert.equal($('profile-view-nickname').textContent, '🏷️ Bassist');
  assert.equal($('profile-view-nick-btn').textContent, '✏️ Edit Nickname');
  assert.deepEqual(JSON.parse(localStorage.getItem('zomel_nicknames')), { 2: 'Bassist' });
  $('profile-view-nick-btn').click();
  assert.equal($('native-dialog-input').value, 'Bassist');
  $('native-dialog-input').value = '';
  $('native-dialog-ok').click();
  await until(() => !shown('profile-view-nickname'));
  assert.deepEqual(JSON.parse(localStorage.getItem('zomel_nicknames')), {});

  push('user-profile-changed', { userId: 2, displayName: 'River Two', bio: 'New bio' });
  assert.equal(document.querySelector('.pv-name-text').textContent, 'River Two');
  assert.equal($('profile-view-bio').textContent, 'New bio');
  push('user-profile-changed', { userId: 3, displayName: 'Not this one' });
  assert.equal(document.querySelector('.pv-name-text').textContent, 'River Two');
});

test('Message hands the conversation to the main window; the pop-out sends nothing itself', async () => {
  const { push, socket, hub } = await signIn();
  push('user-profile', RIVER);
  $('profile-view-message-btn').click();
  await until(() => hub.events.some((e) => e.name === 'quelvane-start-dm'));
  assert.deepEqual(hub.events.filter((e) => e.name === 'quelvane-start-dm').map((e) => [e.to, e.payload]), [['main', { targetUserId: 2 }]]);
  assert.equal(socket.emitted.filter((e) => e.event === 'start-dm').length, 0);
});

test('outside text stays text on the card; avatars of other schemes give the initial', async () => {
  ServerPicker.base = 'http://chat.test';
  const { push } = await signIn();
  for (const avatar of ['javascript:alert(1)', 'data:text/html,<script>1</script>', 'file:///etc/passwd']) {
    push('user-profile', { ...RIVER, displayName: HOSTILE[0], username: HOSTILE[2], bio: HOSTILE[1],
      roles: [{ name: HOSTILE[3], color: '#fff" onclick="x' }], avatar });
    const card = document.querySelector('#profile-view-modal .popout-modal-body');
    assert.equal(card.querySelectorAll('script, svg, img, a[href]').length, 0, avatar);
    assert.equal(document.querySelector('.pv-name-text').textContent, HOSTILE[0]);
    assert.equal($('profile-view-bio').textContent, HOSTILE[1]);
    assert.equal(document.querySelector('.pv-role-chip').style.getPropertyValue('--role-color'), '#888');
    assert.equal(document.querySelector('#profile-view-avatar-wrap .avatar-initial').textContent, '<');
  }
  push('user-profile', { ...RIVER, avatar: '/uploads/avatars/r.png' });
  assert.equal(document.querySelector('#profile-view-avatar-wrap img').getAttribute('src'), 'http://chat.test/uploads/avatars/r.png');
  assert.equal(clientState.me.id, 1);
});
