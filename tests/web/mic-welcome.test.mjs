// The microphone welcome: never without a capture facility, once-granted for good, the refusal text
// for every error name, the states the buttons follow, and the block of sign-in.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import {
  barScale, closeOverlay, meterLevel, micRequired, micWelcomeAsk, micWelcomeBlocks, refreshNote, refusalText, requestAccess,
  startMicWelcome,
} from '../../web/native/notify/mic-welcome.js';

const $ = (id) => document.getElementById(id);
const shown = (id) => $(id).style.display !== 'none';
let hub;
let capture;

function page({ capture: mode = 'grant' } = {}) {
  installDom();
  const d = frameworkDouble();
  hub = d.hub;
  useFramework(d.fw);
  capture = [];
  const mediaDevices = mode === 'none' ? undefined : {
    getUserMedia: async (constraints) => {
      capture.push(constraints);
      if (mode instanceof Error) throw mode;
      return { getTracks: () => [{ stop() { capture.push('stopped'); } }] };
    },
  };
  Object.defineProperty(globalThis, 'navigator', { value: { mediaDevices, platform: 'Linux x86_64' }, configurable: true });
}

beforeEach(() => page());

const named = (name, message = 'm') => Object.assign(new Error(message), { name });

test('refusal texts by error name', () => {
  const table = [
    ['NotFoundError', 'No microphone was found. Plug one in, then try again. (NotFoundError)'],
    ['OverconstrainedError', 'No microphone was found. Plug one in, then try again. (OverconstrainedError)'],
    ['NotReadableError', 'Your microphone is being used by another app. Close it, then try again. (NotReadableError)'],
    ['AbortError', 'Your microphone could not be started. Check that it is plugged in and set as the default input device, then try again. (AbortError)'],
    ['SecurityError', 'Your microphone could not be started. Check that it is plugged in and set as the default input device, then try again. (SecurityError)'],
    ['', 'Your microphone could not be started. Check that it is plugged in and set as the default input device, then try again.'],
    ['NotAllowedError', 'Microphone access is turned off for Quelvane. Turn it on in System Settings ▸ Privacy & Security ▸ Microphone, then try again. (NotAllowedError)'],
  ];
  for (const [name, text] of table) assert.equal(refusalText(named(name)), text, name);
  assert.equal(refusalText(undefined), table[5][1]);
});

test('a getUserMedia that throws each name ends denied with that text, and retry asks again', async () => {
  for (const name of ['NotAllowedError', 'NotFoundError', 'NotReadableError', 'OverconstrainedError', 'TypeError']) {
    page({ capture: named(name) });
    $('auth-screen').style.display = '';
    micWelcomeAsk();
    assert.equal($('mic-welcome').dataset.state, 'ask');
    $('mic-welcome-allow').click();
    assert.equal($('mic-welcome').dataset.state, 'pending');
    await new Promise((r) => setImmediate(r));
    assert.equal($('mic-welcome').dataset.state, 'denied', name);
    assert.equal($('mic-welcome-denied-msg').textContent, refusalText(named(name)));
    assert.ok(shown('mic-welcome-denied-msg') && shown('mic-welcome-retry') && shown('mic-welcome-settings'));
    assert.ok(!shown('mic-welcome-done'));
    assert.equal(localStorage.getItem('qv_mic_welcome_done'), null);
  }
  $('mic-welcome-retry').click();
  await new Promise((r) => setImmediate(r));
  assert.equal(capture.length, 2);
  assert.deepEqual(capture[0], { audio: true, video: false });
  $('mic-welcome-settings').click();
  await hub.waitForCall('open_microphone_settings');
});

test('granted once: stored, done closes and stops the stream, and the note and overlay never come back', async () => {
  $('auth-screen').style.display = '';
  refreshNote();
  assert.ok(shown('mic-required-note'));
  assert.equal(micWelcomeBlocks(), true, 'sign-in waits');
  assert.equal($('mic-welcome').dataset.state, 'required');
  assert.equal($('mic-welcome').dataset.os, 'other');
  assert.ok($('mic-required-note').classList.contains('mw-attn'));
  $('mic-welcome-allow').click();
  await new Promise((r) => setImmediate(r));
  assert.equal($('mic-welcome').dataset.state, 'granted');
  assert.equal(localStorage.getItem('qv_mic_welcome_done'), '1');
  assert.ok(!shown('mic-required-note'));
  $('mic-welcome-done').click();
  assert.ok(!shown('mic-welcome-overlay'));
  assert.deepEqual(capture.slice(1), ['stopped']);

  assert.equal(micRequired(), false);
  assert.equal(micWelcomeBlocks(), false);
  micWelcomeAsk();
  assert.ok(!shown('mic-welcome-overlay'));
});

test('without a capture facility the client is never required', () => {
  page({ capture: 'none' });
  $('auth-screen').style.display = '';
  assert.equal(micRequired(), false);
  assert.equal(micWelcomeBlocks(), false);
  micWelcomeAsk();
  refreshNote();
  assert.ok(!shown('mic-welcome-overlay') && !shown('mic-required-note'));
});

test('later asks again as required; closing without a grant leaves the client required', () => {
  micWelcomeAsk();
  assert.ok(!shown('mic-welcome-overlay'), 'only over the sign-in screen');
  $('auth-screen').style.display = '';
  micWelcomeAsk();
  assert.ok(shown('mic-welcome-later') && shown('mic-welcome-allow') && !shown('mic-welcome-skip'));
  $('mic-welcome-later').click();
  assert.equal($('mic-welcome').dataset.state, 'required');
  assert.equal(document.activeElement, $('mic-welcome-allow'));
  $('mic-welcome-skip').click();
  assert.ok(!shown('mic-welcome-overlay'));
  assert.ok(shown('mic-required-note'));
  assert.equal(micWelcomeBlocks(), true);
  closeOverlay();
});

test('a request while one is pending keeps the pending state', async () => {
  let release;
  globalThis.navigator.mediaDevices.getUserMedia = () => new Promise((r) => { release = r; });
  $('auth-screen').style.display = '';
  const asking = requestAccess();
  micWelcomeBlocks();
  assert.equal($('mic-welcome').dataset.state, 'pending');
  release({ getTracks: () => [] });
  await asking;
  assert.equal($('mic-welcome').dataset.state, 'granted');
});

test('the microphone is asked for once while a request is pending, however often the note, Allow or Retry is pressed', async () => {
  let release;
  const asked = [];
  globalThis.navigator.mediaDevices.getUserMedia = (c) => { asked.push(c); return new Promise((r) => { release = r; }); };
  $('auth-screen').style.display = '';
  startMicWelcome();
  $('mic-required-note').click();
  $('mic-required-note').click();
  $('mic-welcome-allow').click();
  $('mic-welcome-retry').click();
  assert.equal(asked.length, 1);
  release({ getTracks: () => [] });
  await new Promise((r) => setImmediate(r));
  assert.equal($('mic-welcome').dataset.state, 'granted');
  closeOverlay();
});

test('the meter: root mean square of the samples, five times, at most 1; bars by weight with a floor', () => {
  assert.equal(meterLevel(new Uint8Array(128).fill(128)), 0);
  assert.equal(meterLevel(new Uint8Array(128).fill(140)), Math.min(1, (12 / 128) * 5));
  assert.equal(meterLevel(new Uint8Array(128).fill(255)), 1);
  assert.deepEqual([0, 1, 2, 3, 7].map((i) => barScale(0.5, i)), ['0.275', '0.400', '0.475', '0.500', '0.275']);
  assert.equal(barScale(0, 3), '0.120');
});
