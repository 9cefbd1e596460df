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

test('the live meter after a grant: the bars follow the microphone each frame; closing stops the frames, the stream and the audio', async () => {
  const frames = new Map();
  let nextFrame = 1;
  globalThis.requestAnimationFrame = (cb) => { frames.set(nextFrame, cb); return nextFrame++; };
  globalThis.cancelAnimationFrame = (id) => frames.delete(id);
  const made = [];
  let samples = new Uint8Array(256).fill(128);
  // The meter's audio graph: one analyser fed by the microphone, read as bytes every frame.
  globalThis.AudioContext = class {
    constructor() { this.closed = false; this.sources = []; made.push(this); }
    createAnalyser() { return { fftSize: 2048, getByteTimeDomainData: (a) => a.set(samples.slice(0, a.length)) }; }
    createMediaStreamSource(stream) { this.sources.push(stream); return { connect: (to) => { this.analyser = to; } }; }
    close() { this.closed = true; return Promise.resolve(); }
  };
  const runFrames = () => { const due = [...frames.values()]; frames.clear(); for (const cb of due) cb(); };
  const bars = () => [...document.querySelectorAll('#mic-welcome .mic-welcome-meter i')].map((b) => b.style.transform);
  try {
    $('auth-screen').style.display = '';
    micWelcomeAsk();
    assert.equal(document.querySelector('#mic-welcome .mic-welcome-meter').style.display, 'none', 'no meter before a grant');
    $('mic-welcome-allow').click();
    await new Promise((r) => setImmediate(r));
    assert.equal(document.querySelector('#mic-welcome .mic-welcome-meter').style.display, '');
    assert.equal(made.length, 1);
    assert.equal(made[0].analyser.fftSize, 256);
    assert.equal(made[0].sources.length, 1, 'fed by the granted stream');
    runFrames();
    assert.deepEqual(bars(), Array(7).fill('scaleY(0.120)'), 'silence: the floor');
    samples = new Uint8Array(256).fill(255);
    runFrames();
    assert.deepEqual(bars(), ['0.550', '0.800', '0.950', '1.000', '0.950', '0.800', '0.550'].map((s) => `scaleY(${s})`));
    assert.equal(frames.size, 1, 'the next frame is asked for');

    $('mic-welcome-done').click();
    assert.equal(frames.size, 0, 'no frame after closing');
    await new Promise((r) => setImmediate(r));
    assert.equal(made[0].closed, true);
    assert.deepEqual(capture.slice(1), ['stopped']);
    assert.ok(!shown('mic-welcome-overlay'));
  } finally {
    delete globalThis.AudioContext;
    delete globalThis.cancelAnimationFrame;
  }
});

test('while the system is asked every button is held, and each state offers only its own buttons', async () => {
  let release;
  globalThis.navigator.mediaDevices.getUserMedia = () => new Promise((r) => { release = r; });
  const offered = () => ['allow', 'retry', 'later', 'skip', 'done', 'settings'].filter((b) => shown(`mic-welcome-${b}`));
  $('auth-screen').style.display = '';
  micWelcomeAsk();
  assert.deepEqual(offered(), ['allow', 'later']);
  assert.equal($('mic-welcome-allow').disabled, false);
  $('mic-welcome-allow').click();
  assert.deepEqual(offered(), ['allow']);
  assert.equal($('mic-welcome-allow').disabled, true);
  release({ getTracks: () => [] });
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(offered(), ['done']);
  assert.equal($('mic-welcome-done').disabled, false);
  closeOverlay();
});

test('a pop-out has no note to press: the page of a pop-out never asks for the microphone', () => {
  installDom({ url: 'http://127.0.0.1/index.html?popout=room&code=lobby' });
  useFramework(frameworkDouble().fw);
  const asked = [];
  Object.defineProperty(globalThis, 'navigator', { value: { mediaDevices: { getUserMedia: async (c) => { asked.push(c); } } },
    configurable: true });
  startMicWelcome();
  $('mic-required-note').click();
  assert.deepEqual(asked, []);
  assert.ok(!shown('mic-welcome-overlay'));
});
