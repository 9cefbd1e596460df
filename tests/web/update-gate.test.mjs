// The start check and the periodic check on the page markup, over a fake server answer; the settings
// window's wait for the main window's cleanup before its update.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { keepSeams } from './support/seams.mjs';
import { flush, tick, timersFired } from './support/wait.mjs';
import { seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { startQuitFlow } from '../../web/native/quit/quit-flow.js';
import { UpdateGate, periodicCheck, startCheck } from '../../web/native/update/update-gate.js';

const $ = (id) => document.getElementById(id);
const shown = (id) => $(id).style.display !== 'none';
let answer;
let requests;

beforeEach(() => {
  installDom();
  useFramework(null);
  ServerPicker.base = 'http://127.0.0.1:4000';
  UpdateGate.lastOffered = null;
  requests = [];
  globalThis.fetch = async (url, init) => {
    requests.push({ url, cache: init.cache });
    if (answer instanceof Error) throw answer;
    return { ok: answer.status === undefined || answer.status < 300, status: answer.status || 200, json: async () => answer.body };
  };
});
afterEach(() => { useFramework(undefined); mock.timers.reset(); });
keepSeams();

test('the start check: which answers pass, offer or block', async () => {
  const cases = [
    ['no minimum: latest is ignored', { body: { latestVersion: '9.0' } }, 'sign-in'],
    ['a failing check', { status: 500, body: {} }, 'sign-in'],
    ['a network failure', new TypeError('Failed to fetch'), 'sign-in'],
    ['a minimum with fewer pieces', { body: { minVersion: '4.7' } }, 'sign-in'],
    ['a newer latest version', { body: { minVersion: '4.7', latestVersion: '4.7.2' } }, 'offer'],
    ['a minimum with a fourth piece', { body: { minVersion: '4.7.1.1' } }, 'gate'],
    ['a minimum of 4.10', { body: { minVersion: '4.10' } }, 'gate'],
  ];
  for (const [name, a, outcome] of cases) {
    installDom();
    answer = a;
    let resolved = false;
    const check = startCheck().then(() => { resolved = true; });
    assert.ok(shown('update-gate-screen'), `${name}: the gate shows while checking`);
    await timersFired(0);
    await new Promise(setImmediate);
    assert.equal(requests.at(-1).url, 'http://127.0.0.1:4000/api/native/version?platform=other');
    assert.equal(requests.at(-1).cache, 'no-store');
    if (outcome === 'gate') {
      assert.equal(resolved, false, `${name}: stays pending`);
      assert.equal($('update-gate-title').textContent, 'Update Required');
      assert.equal(shown('auth-screen'), false);
      assert.equal($('update-gate-actions').textContent, 'Open Download PageQuit', 'no download address');
    } else {
      await check;
      assert.equal(shown('auth-screen'), true, name);
      assert.equal(shown('update-gate-screen'), false, name);
      assert.equal(shown('update-available-modal'), outcome === 'offer', name);
    }
  }
});

test('the periodic check offers each newer version once and stays quiet over the gate or the offer', async () => {
  answer = { body: { minVersion: '4.0', latestVersion: '4.7.1' } };
  await startCheck();
  answer = { body: { latestVersion: '4.8', releaseNotes: 'More' } };
  await periodicCheck();
  assert.equal(shown('update-available-modal'), true);
  assert.equal($('update-available-text').textContent, 'Version 4.8 is available: More');
  const before = requests.length;
  await periodicCheck();
  assert.equal(requests.length, before, 'skipped while the offer is up');
  $('update-available-dismiss').click();
  await periodicCheck();
  assert.equal(shown('update-available-modal'), false, 'the same version is offered only once');
  answer = { body: { latestVersion: '4.9' } };
  await periodicCheck();
  assert.equal($('update-available-text').textContent, 'Version 4.9 is available.');
  $('update-available-dismiss').click();
  answer = new TypeError('offline');
  await periodicCheck();
  $('update-gate-screen').style.display = '';
  const n = requests.length;
  await periodicCheck();
  assert.equal(requests.length, n, 'skipped behind the gate');
});

test("the settings window's cleanup is the main window's: asked for, waited on until the answer, and never past its limit", async () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=settings&code=self' });
  const { fw, hub } = frameworkDouble({ label: 'settings-self' });
  useFramework(fw);
  startQuitFlow();
  mock.timers.enable({ apis: ['setTimeout'] });
  const cleanup = () => {
    const state = { done: false };
    seams.quitCleanup().then(() => { state.done = true; });
    return state;
  };

  const answered = cleanup();
  await flush();
  assert.deepEqual(hub.events.map((e) => [e.name, e.to, e.payload]), [['app-quit-cleanup-asked', 'main', { label: 'settings-self' }]]);
  await tick(1000);
  assert.equal(answered.done, false, 'waits for the main window');
  hub.emit('app-quit-cleanup-done', {}, { to: 'settings-self' });
  await flush();
  assert.equal(answered.done, true);

  // A main window that never answers holds the update back by the cleanup's limit and the way there and back.
  const silent = cleanup();
  await tick(2900);
  assert.equal(silent.done, false);
  await tick(200);
  assert.equal(silent.done, true);
});
