// A game pop-out started as its window starts it: it says hello to the room window before anything it
// asks the room window to send, so the answer to its first question has somewhere to go; the Name That
// Tune controls as a user clicks them, their questions refused or answered, and their limits, told by what
// the pop-out asks the room window to send to the server.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { startGames } from '../../web/native/games/games.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { openOwnView } from '../../web/native/windows/popout-views.js';
import { until } from './support/wait.mjs';

// A page opens its own view once: one pop-out serves every test of this file, in order.
let page = null;
async function nttPage() {
  if (page) return page;
  installDom({ url: 'http://127.0.0.1/index.html?popout=ntt&code=music' });
  const { fw, hub } = frameworkDouble({ label: 'ntt-music' });
  useFramework(fw);
  resetClientState();
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ id: 11, code: 'music', name: 'Music Lounge', is_member: true }];
  provide({ loadChannelsHttp: async () => 'loaded' });
  startGames();
  await openOwnView('ntt');
  page = { hub };
  return page;
}
after(() => useFramework(null));

test('the Name That Tune pop-out says hello first, then asks for the state through the room window', async () => {
  const { hub } = await nttPage();
  const actions = () => hub.events.filter((e) => e.name === 'game-panel-action')
    .map((e) => [e.payload.code, e.payload.action, e.payload.event ?? null]);
  await until(() => actions().some(([, , event]) => event === 'ntt-get-state'), { what: 'the state asked for' });
  assert.deepEqual(actions().slice(0, 2), [['music', 'hello', null], ['music', 'emit', 'ntt-get-state']]);
});

// The pop-out with a running game's state relayed to it; sent() is what it asked the room window to send
// to the server since then.
async function nttPopout(state = {}) {
  const { hub } = await nttPage();
  await until(() => hub.events.some((e) => e.name === 'game-panel-action' && e.payload.event === 'ntt-get-state'), { what: 'the state asked for' });
  const from = hub.events.length;
  const sent = () => hub.events.slice(from).filter((e) => e.name === 'game-panel-action' && e.payload.action === 'emit')
    .map((e) => [e.payload.event, e.payload.data]);
  const push = (event, data) => hub.emit('game-panel-event', { code: 'music', kind: 'ntt', event, data: { channelCode: 'music', ...data } });
  push('ntt-state', { active: true, paused: false, continuous: false, timeLimitEnabled: false, winScore: 5, scores: {}, queue: [],
    currentSong: { title: 'Harbour Lights' }, ...state });
  const $ = (sel) => document.querySelector(`#game-popout-view .ntt-game-panel ${sel}`);
  await until(() => $('.ntt-answer-title')?.textContent === 'Harbour Lights' && !asked(), { what: 'the game view' });
  return { hub, sent, push, $ };
}

const asked = () => document.getElementById('native-dialog').style.display === '';
const escape = () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));

test('ending the game and resetting its scores: refused, nothing is sent; confirmed, the room sends it', async (t) => {
  // [control, the question's title, its answer, what goes out]
  const rows = [
    ['.ntt-end-btn', 'End NTT', () => document.getElementById('native-dialog-cancel').click(), []],
    ['.ntt-end-btn', 'End NTT', escape, []],
    ['.ntt-end-btn', 'End NTT', () => document.getElementById('native-dialog').click(), []],
    ['.ntt-end-btn', 'End NTT', () => document.getElementById('native-dialog-ok').click(), [['ntt-end', { code: 'music' }]]],
    ['.ntt-reset-btn', 'Reset Scores', () => document.getElementById('native-dialog-cancel').click(), []],
    ['.ntt-reset-btn', 'Reset Scores', escape, []],
    ['.ntt-reset-btn', 'Reset Scores', () => document.getElementById('native-dialog-ok').click(), [['ntt-reset-scores', { code: 'music' }]]],
  ];
  for (const [control, title, answer, want] of rows) {
    await t.test(`${title}, ${answer === escape ? 'Escape' : String(answer).match(/'native-dialog(-\w+)?'/)[0]}`, async () => {
      const { sent, $ } = await nttPopout();
      $(control).click();
      await until(asked, { what: 'the question' });
      assert.equal(document.getElementById('native-dialog-title').textContent, title);
      answer();
      await until(() => !asked(), { what: 'the answer' });
      if (want.length) await until(() => sent().length === want.length, { what: 'what is sent' });
      else await new Promise(setImmediate);
      assert.deepEqual(sent(), want);
    });
  }
});

test('the game controls send what they say; the win score is kept between 0 and 999', async () => {
  const { sent, $, push } = await nttPopout();
  for (const b of ['.ntt-pause-btn', '.ntt-skip-btn']) $(b).click();
  push('ntt-state', { active: true, paused: true, scores: {}, queue: [{ title: 'Next One' }], winScore: 5 });
  await until(() => $('.ntt-resume-btn').style.display === '', { what: 'the paused view' });
  $('.ntt-resume-btn').click();
  $('.ntt-upnext .ntt-remove-btn').click();
  const box = (n) => $('.ntt-settings').querySelectorAll('input[type=checkbox]')[n];
  box(0).checked = true;
  box(0).dispatchEvent(new window.Event('change'));
  box(1).checked = true;
  box(1).dispatchEvent(new window.Event('change'));
  // Typed, then sent: below 0 and above 999 held at the limits, no number as 0.
  for (const typed of ['-1', '0', '999', '1000', 'abc', '12']) {
    $('.ntt-win-score').value = typed;
    $('.ntt-set-win-btn').click();
  }
  await until(() => sent().length === 12, { what: 'every control' });
  assert.deepEqual(sent(), [['ntt-pause', {}], ['ntt-skip', {}], ['ntt-resume', {}], ['ntt-dequeue-song', { index: 0 }],
    ['ntt-toggle-continuous', { continuous: true }], ['ntt-toggle-time-limit', { timeLimitEnabled: true }],
    ...[0, 0, 999, 999, 0, 12].map((winScore) => ['ntt-set-win-score', { winScore }])].map(([e, d]) => [e, { code: 'music', ...d }]));
});
