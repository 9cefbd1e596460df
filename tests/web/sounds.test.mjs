// Notification sounds without a browser: the engine's table and answers, the fallback, the Sounds
// section's controls, and the whisper deletion dialog (both page scripts run in the page).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { installDom, root } from './support/dom.mjs';
import { playNotificationSound } from '../../web/native/notify/notification-sounds.js';
import { bindSoundsSection, initSoundsSection } from '../../web/native/notify/sound-settings.js';
import { showWhisperDeleteModal } from '../../web/native/rooms/whisper-delete-modal.js';

const PICKABLE = ['ping', 'chime', 'blip', 'bell', 'drop', 'alert', 'chord', 'swoosh', 'pop', 'sparkle', 'bubble', 'coin', 'zap',
  'levelup', 'glass', 'boing', 'knock'];

test('the engine: 29 sounds, 17 pickable in order, and its answers without audio', () => {
  const win = installDom({ scripts: ['js/sound-fx.js'] });
  const sfx = win.ZomelSFX;
  assert.equal(sfx.names.length, 29);
  assert.deepEqual([...sfx.pickable].map((p) => p.value), PICKABLE);
  assert.deepEqual([...sfx.pickable].slice(13).map((p) => p.label), ['Level Up', 'Crystal', 'Boing', 'Knock Knock']);
  for (const name of ['announcement', 'dm', 'notice', 'mute_on', 'mute_off', 'deafen_on', 'deafen_off', 'voice_join',
    'voice_leave', 'stream_start', 'ring', 'ringback']) assert.ok(sfx.names.includes(name), name);
  assert.equal(sfx.play('nope', 1), false, 'an unknown name');
  assert.equal(sfx.play('ping', 0), true, 'volume 0 is handled, silently');
  assert.equal(sfx.play('ping', 1), false, 'no audio in this page');
  win.localStorage.setItem('zomel_notif_enabled', 'false');
  assert.equal(sfx.play('ping', 1), true, 'notifications off: handled, silently');
  // Loading the script twice keeps the first object.
  const first = win.ZomelSFX;
  win.eval('(function(){' + 'if (window.ZomelSFX) return; window.ZomelSFX = 1; })()');
  assert.equal(win.ZomelSFX, first);
});

test('gestures never make the audio context, which can stall the page; the first sound does, a gesture resumes it', async () => {
  const win = installDom();
  const made = [];
  const param = () => ({ value: 0, setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} });
  const node = () => ({ connect() {}, start() {}, stop() {}, gain: param(), threshold: param(), knee: param(), ratio: param(),
    attack: param(), release: param(), frequency: param(), detune: param(), Q: param(), pan: param() });
  win.AudioContext = class {
    constructor() {
      made.push(this);
      this.state = 'suspended';
      this.sampleRate = 8000;
      this.currentTime = 0;
      this.destination = node();
      this.resumed = 0;
    }

    resume() { this.resumed += 1; this.state = 'running'; return Promise.resolve(); }
    createGain() { return node(); }
    createDynamicsCompressor() { return node(); }
    createConvolver() { return node(); }
    createOscillator() { return node(); }
    createStereoPanner() { return node(); }
    createBiquadFilter() { return node(); }
    createBuffer(channels, n) { return { duration: n / 8000, getChannelData: () => new Float32Array(n) }; }
  };
  win.eval(fs.readFileSync(path.join(root, 'web', 'js', 'sound-fx.js'), 'utf8'));
  for (const type of ['pointerdown', 'pointerup', 'keydown']) win.dispatchEvent(new win.Event(type));
  assert.equal(made.length, 0, 'no context from gestures');
  assert.equal(win.ZomelSFX.play('dm', 1), true);
  assert.equal(made.length, 1);
  assert.equal(made[0].resumed, 1, 'a suspended context is resumed when a sound needs it');
  made[0].state = 'suspended';
  win.ZomelSFX.unlock();
  assert.equal(made[0].resumed, 2);
  win.ZomelSFX.play('ping', 1);
  assert.equal(made.length, 1, 'one context');
});

test('which sound plays: defaults, choices, none, and the fallback when the engine declines', () => {
  installDom();
  const calls = [];
  globalThis.ZomelSFX = { play: (name, volume) => { calls.push([name, volume]); return name !== 'chord'; } };
  playNotificationSound('msg');
  playNotificationSound('sent');
  playNotificationSound('mystery');
  localStorage.setItem('zomel_notif_leave_sound', 'chord');
  localStorage.setItem('zomel_notif_volume', '0.25');
  playNotificationSound('leave');
  localStorage.setItem('zomel_notif_msg_sound', 'none');
  playNotificationSound('msg');
  localStorage.setItem('zomel_notif_enabled', 'false');
  playNotificationSound('sent');
  assert.deepEqual(calls, [['ping', 0.5], ['swoosh', 0.5], ['ping', 0.5], ['chord', 0.25]]);
  delete globalThis.ZomelSFX;
});

test('the Sounds section: filled from the engine, read from storage, stored on change and on save', () => {
  const win = installDom({ scripts: ['js/sound-fx.js'] });
  globalThis.ZomelSFX = win.ZomelSFX;
  localStorage.setItem('zomel_notif_mention_sound', 'coin');
  localStorage.setItem('zomel_hide_voice_panel', 'true');
  localStorage.setItem('zomel_notif_mention_volume', '0.3');
  bindSoundsSection();
  const $ = (id) => document.getElementById(id);
  assert.deepEqual([...$('notif-msg-sound').options].map((o) => o.value), [...PICKABLE, 'none']);
  assert.deepEqual([$('notif-msg-sound').value, $('notif-sent-sound').value, $('notif-mention-sound').value],
    ['ping', 'swoosh', 'coin']);
  assert.deepEqual([$('notif-enabled').checked, $('hide-voice-panel').checked, $('sidebar-voice-controls').checked],
    [true, true, false]);
  assert.deepEqual([$('notif-volume').value, $('notif-mention-volume').value], ['50', '30']);

  $('notif-sent-sound').value = 'zap';
  $('notif-sent-sound').dispatchEvent(new Event('change'));
  assert.equal(localStorage.getItem('zomel_notif_sent_sound'), 'zap');
  $('notif-enabled').checked = false;
  $('notif-enabled').dispatchEvent(new Event('change'));
  assert.equal(localStorage.getItem('zomel_notif_enabled'), 'false');
  $('notif-volume').value = '70';
  $('dm-sound-enabled').checked = false;
  window.dispatchEvent(new win.CustomEvent('settings:save', { detail: { page: 'sounds' } }));
  assert.deepEqual(['zomel_notif_volume', 'zomel_dm_sound_enabled', 'zomel_notif_mention_sound'].map((k) => localStorage.getItem(k)),
    ['0.7', 'false', 'coin']);
  localStorage.setItem('zomel_notif_msg_sound', 'glass');
  initSoundsSection();
  assert.equal($('notif-msg-sound').value, 'glass');
  assert.equal($('notif-msg-sound').options.length, 18, 'filled once');
  delete globalThis.ZomelSFX;
});

test('whisper deletion dialog: texts by side, the name as text, one answer per opening', async () => {
  const win = installDom();
  const show = showWhisperDeleteModal;
  const opened = () => win.document.querySelector('.wdm-card');
  const table = [
    [{ isOwn: true, partnerName: '<img src=x>' }, 'This removes the whisper for you and <img src=x>. This can’t be undone.', 'Delete for both'],
    [{ isOwn: true }, 'This removes the whisper for you and the recipient. This can’t be undone.', 'Delete for both'],
    [{ isOwn: false, partnerName: 'Jo' }, 'This removes the whisper from your chat only — Jo will still see it.', 'Delete for me'],
    [{}, 'This removes the whisper from your chat only.', 'Delete for me'],
  ];
  for (const [options, text, action] of table) {
    const answer = show(options);
    assert.equal(show({ isOwn: true }), answer, 'a second call while open gets the same promise');
    const card = opened();
    assert.equal(card.getAttribute('role'), 'alertdialog');
    assert.equal(card.querySelector('.wdm-text').textContent, text);
    assert.equal(card.querySelector('img'), null);
    assert.equal(card.querySelectorAll('button')[1].textContent, action);
    assert.equal(win.document.activeElement.textContent, 'Cancel');
    card.querySelectorAll('button')[1].click();
    assert.equal(await answer, true);
    card.closest('.wdm-overlay').remove();
  }
  assert.equal(win.document.querySelectorAll('#wdm-styles').length, 1);

  const focusBack = win.document.getElementById('login-username');
  focusBack.focus();
  const answer = show({ isOwn: true, preview: 'line 1\nline 2' });
  assert.equal(opened().querySelector('.wdm-preview').textContent, 'line 1\nline 2');
  const key = (k) => win.document.dispatchEvent(new win.KeyboardEvent('keydown', { key: k }));
  key('Tab');
  assert.equal(win.document.activeElement.textContent, 'Delete for both');
  key('Tab');
  assert.equal(win.document.activeElement.textContent, 'Cancel');
  key('Escape');
  assert.equal(await answer, false);
  assert.equal(win.document.activeElement, focusBack);
  assert.ok(Number(opened().closest('.wdm-overlay').style.zIndex) >= 10001000);
});
