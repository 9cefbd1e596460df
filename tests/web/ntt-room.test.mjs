// Name That Tune around a real room window in jsdom: the room's music locked while the game runs, the
// scoreboard's name colours carried from the room's member list to the pop-out, and the rights of a
// state made from the own pre-game queue.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { roomWorld, part } from './support/room-manage.mjs';
import { root } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { timersFired, until } from './support/wait.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { startGames } from '../../web/native/games/games.js';
import { mountNtt } from '../../web/native/games/ntt.js';
import { handleGameAction } from '../../web/native/games/relay.js';
import { seams } from '../../web/native/core/seams.js';
import { startPanelHost } from '../../web/native/music/panel-host.js';
import { keepSeams } from './support/seams.mjs';

const ADMIN = { id: 3, username: 'admin', isAdmin: true };
// What the games and the music panel provide, kept for every room world (which starts from the defaults).
startGames();
startPanelHost();
const started = keepSeams();

function world() {
  const w = roomWorld({ me: ADMIN, seams: started });
  // The Game Master view of an administrator watches the message list.
  globalThis.MutationObserver = window.MutationObserver;
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  const style = document.createElement('style');
  style.textContent = fs.readFileSync(path.join(root, 'web', 'css', 'room-modern.css'), 'utf8');
  document.head.append(style);
  return { ...w, hub };
}

test('while Name That Tune runs the music button looks locked and neither it nor the bar opens the music panel', async () => {
  const ways = [['the toolbar button', () => part('lobby', 'tb-ytmusic').click()], ['the bar\'s queue button', () => seams.openMusicPanel('lobby')]];
  for (const [way, open] of ways) {
    const w = world();
    const share = part('lobby', 'tb-ytmusic');
    w.fire('ntt-active', { channelCode: 'lobby', active: true, gameMasterId: 9 });
    assert.ok(share.classList.contains('ntt-locked'));
    assert.equal(share.getAttribute('aria-disabled'), 'true');
    assert.equal(getComputedStyle(share).opacity, '0.45');
    await open();
    await timersFired();
    assert.deepEqual(w.hub.callsOf('plugin:webview|create_webview_window'), [], way);
    w.fire('ntt-active', { channelCode: 'lobby', active: false, gameMasterId: null });
    assert.ok(!share.classList.contains('ntt-locked'));
    assert.equal(share.getAttribute('aria-disabled'), null);
    assert.notEqual(getComputedStyle(share).opacity, '0.45');
    open();
    await w.hub.waitFor(() => w.hub.windows.has('music-lobby'), { what: `the music panel from ${way}` });
    useFramework(null);
  }
});

test('the pop-out colours scoreboard names from the state the room window relays: subColor, red for staff, role colour', async () => {
  const w = world();
  w.fire('online-users', { channelCode: 'lobby', users: [
    { id: 2, username: 'river', subColor: '#2e86de', isAdmin: true, role: { name: 'Kagawad', color: '#00ff00' } },
    { id: 3, username: 'admin', isAdmin: true, role: { name: 'Kapitan', color: '#00ff00' } },
    { id: 4, username: 'sprout', role: { name: 'Tanod', color: '#9b59b6' } },
    { id: 5, username: 'odd', subColor: 'red;background:url(x)', role: { color: 'url(x)' } },
  ] });
  handleGameAction({ code: 'lobby', kind: 'ntt', action: 'hello' });
  const scores = { 2: { username: 'river', score: 4 }, 3: { username: 'admin', score: 3 }, 4: { username: 'sprout', score: 2 },
    5: { username: 'odd', score: 1 }, 6: { username: 'gone', score: 0, subColor: '#123456' } };
  w.fire('ntt-state', { channelCode: 'lobby', active: true, currentSong: { title: 'Harbour Lights' }, scores, queue: [] });
  w.fire('ntt-round-win', { channelCode: 'lobby', scores: { ...scores, 4: { username: 'sprout', score: 5 } }, continuous: true });
  const relayed = await w.hub.waitFor(() => {
    const got = w.hub.events.filter((e) => e.name === 'game-panel-event' && e.payload.event !== 'ntt-active').map((e) => e.payload);
    return got.length === 2 && got;
  });
  assert.equal(typeof relayed[0].data.scores[2].username, 'string', 'the entries keep their own fields');

  // The pop-out's panel, drawn from what was relayed only.
  const box = document.createElement('div');
  document.body.append(box);
  const panel = mountNtt(box, { code: 'lobby', emit() {}, mayControl: () => true, isManager: () => true, close() {}, pin: null });
  const colours = () => Object.fromEntries([...box.querySelectorAll('.ntt-score-row .ntt-name')].map((n) => [n.textContent, n.style.color]));
  const want = { river: 'rgb(46, 134, 222)', admin: 'rgb(231, 76, 60)', sprout: 'rgb(155, 89, 182)', odd: '', gone: 'rgb(18, 52, 86)' };
  panel.onState(relayed[0].data);
  assert.deepEqual(colours(), want);
  panel.onRoundWin(relayed[1].data);
  assert.deepEqual(colours(), want);
  assert.equal(box.querySelector('.ntt-score-row .ntt-name').textContent, 'sprout', 'the new scores');
  useFramework(null);
});

test('a game started elsewhere locks, not closes, the panel of a player who filled his own pre-game queue', () => {
  const cases = [['an empty pre-game queue', false, 'closed'], ['a song in the pre-game queue', true, 'locked']];
  for (const [name, queued, want] of cases) {
    const box = document.createElement('div');
    document.body.append(box);
    let closed = false;
    const n = mountNtt(box, { code: 'lobby', emit() {}, mayControl: () => false, isManager: () => false, close: () => { closed = true; },
      pin: null });
    if (queued) {
      box.querySelector('.ntt-search-panel .ntt-search-input').value = 'harbour';
      box.querySelector('.ntt-search-panel .ntt-search-btn').click();
      n.onResults({ code: 'lobby', results: [{ videoId: 'qvHarbour01', title: 'Harbour Lights', duration: '3:00' }], query: 'h', offset: 0 });
      box.querySelector('.ntt-search-panel .ntt-queue-btn').click();
    }
    n.onActive({ channelCode: 'lobby', active: true, gameMasterId: 9 });
    assert.equal(closed ? 'closed' : n.shown, want, name);
  }
});

test('a panel that has seen the idle state follows a game started elsewhere: a player is sent out, a manager locked in and asks', () => {
  const cases = [['a player', false, 'closed', 1], ['a room manager', true, 'locked', 2]];
  for (const [name, manager, want, asks] of cases) {
    const box = document.createElement('div');
    document.body.append(box);
    let closed = false;
    const sent = [];
    const n = mountNtt(box, { code: 'lobby', emit: (event) => sent.push(event), mayControl: () => manager, isManager: () => manager,
      close: () => { closed = true; }, pin: null });
    n.onState({ channelCode: 'lobby', active: false, scores: {}, queue: [] });
    assert.equal(n.shown, 'search', `${name}: idle`);
    n.onActive({ channelCode: 'lobby', active: true, gameMasterId: 9 });
    assert.equal(closed ? 'closed' : n.shown, want, name);
    assert.equal(sent.filter((e) => e === 'ntt-get-state').length, asks, `${name}: the state asked for at opening, and by a manager again`);
  }
});

test("a win line without a colour map names the winner in the role colour of the member's record", async () => {
  const w = world();
  w.fire('online-users', { channelCode: 'lobby', users: [{ id: 4, username: 'sprout', role: { name: 'Tanod', color: '#9b59b6' } }] });
  w.fire('new-message', { channelCode: 'lobby', message: { id: 900, user_id: 0, username: 'NTT', content: 'sprout got it! sprout has 3 points',
    ntt_announcement: true, ntt_type: 'win', ntt_winner_id: 4, ntt_score_colors: {} } });
  const names = [...document.querySelectorAll('#room-float-messages-lobby .ntt-announcement-msg .game-line-name')];
  assert.deepEqual(names.map((n) => [n.textContent, n.style.color]), [['sprout', 'rgb(155, 89, 182)'], ['sprout', 'rgb(155, 89, 182)']]);
  useFramework(null);
});

test("the Game Master's ✓ on a player's line asks first: refused, no point; confirmed, the point for that player", async (t) => {
  const answers = [
    ['Cancel', () => document.getElementById('native-dialog-cancel').click(), false],
    ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), false],
    ['a click beside it', () => document.getElementById('native-dialog').click(), false],
    ['Award', () => document.getElementById('native-dialog-ok').click(), true],
  ];
  for (const [how, answer, awards] of answers) {
    await t.test(how, async () => {
      const w = world();
      w.fire('ntt-active', { channelCode: 'lobby', active: true, gameMasterId: 3 });
      w.fire('new-message', { channelCode: 'lobby', message: { id: 901, user_id: 4, username: 'sprout', content: 'harbour lights',
        created_at: new Date().toISOString() } });
      const tick = await until(() => document.querySelector('.message[data-user-id="4"] > .ntt-award-btn'),
        'the ✓ on the player\'s line');
      tick.click();
      const dialog = document.getElementById('native-dialog');
      await until(() => dialog.style.display === '', 'the question');
      assert.equal(document.getElementById('native-dialog-title').textContent, 'Award Point');
      assert.match(document.getElementById('native-dialog-text').textContent, /^Award a point to sprout\?/);
      answer();
      await until(() => dialog.style.display === 'none', 'the answer');
      await timersFired();
      assert.deepEqual(w.sent('ntt-manual-approve'), awards ? [{ code: 'lobby', userId: 4, username: 'sprout' }] : []);
      useFramework(null);
    });
  }
});
