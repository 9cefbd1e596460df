// Gift cards, the microphone gift effect and dialog, the emoji keyword table and the colour studio bridge.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { provide } from '../../web/native/core/seams.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { giftColour, giftDuration, giftText, showGiftReceived } from '../../web/native/ui/gift-popup.js';
import { micGiftFailureText, openMicGiftDialog, showMicGiftEffect } from '../../web/native/ui/mic-gift.js';
import { EMOJI_KEYWORDS, emojiByShortName, searchEmoji } from '../../web/native/state/emoji-keywords.js';
import { colourStudioBridge } from '../../web/native/state/colour-studio-bridge.js';
import { keepSeams } from './support/seams.mjs';

keepSeams();
beforeEach(() => { installDom(); resetClientState(); });
afterEach(() => mock.timers.reset());

test('gift texts: item names, rooms, durations, and text kept as text', () => {
  clientState.serviceCatalog.user = [{ id: 'ruby', name: 'Ruby' }];
  clientState.serviceCatalog.crown = [{ id: 'gold', name: 'Gold' }];
  clientState.channels = [{ code: 'lobby', name: 'Lobby <3' }];
  const cases = [
    ['color', { from: 'Ann', tier: 'ruby' }, '<b>Ann</b> gifted you a <b>Ruby Color</b>!'],
    ['color', { tier: 'deep_sea', duration: 12 }, '<b>Someone</b> gifted you a <b>Deep sea Color</b> for 1 year!'],
    ['room_crown', { from: 'Bo', tier: 'gold', channelCode: 'lobby', duration: 1 },
      '<b>Bo</b> gifted you a <b>Gold Room Crown</b> for <b>Lobby &lt;3</b> for 1 month!'],
    ['badge', { from: '<img src=x onerror=alert(1)>', duration: 3 },
      '<b>&lt;img src=x onerror=alert(1)&gt;</b> gifted you a <b>Badge</b> for 3 months!'],
    ['namecolor', { from: 'Cy', tier: 'aurora', duration: 'forever' }, '<b>Cy</b> gifted you a <b>Aurora Name Color</b> for forever!'],
  ];
  for (const [kind, gift, expected] of cases) assert.equal(giftText(kind, gift), expected, kind);
  assert.equal(giftDuration(undefined), '');
  for (const [c, expected] of [['#12abEF', '#12abEF'], ['#fff', '#faa61a'], ['red', '#faa61a'], ['#12345g', '#faa61a'], [undefined, '#faa61a']]) {
    assert.equal(giftColour(c), expected, String(c));
  }
});

test('a gift card shows once across windows, in its room window or the page, and closes itself', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const gift = { from: 'Ann', tier: 'ruby', color: 'blue', duration: 1 };
  const card = showGiftReceived('color', gift);
  assert.ok(card && card.closest('.gift-popup-layer'));
  assert.equal(card.style.getPropertyValue('--gift-color'), '#faa61a');
  assert.equal(card.querySelector('.gift-popup-title').textContent, '🎁 Gift Received!');
  assert.equal(showGiftReceived('color', gift), null, 'the other window sees it was shown');
  assert.equal(showGiftReceived('color', { ...gift, fromDm: true, from: 'Zed' }), null, 'gifts through a DM are not shown');
  mock.timers.tick(3000);
  assert.ok(card.classList.contains('is-closing'));
  mock.timers.tick(320);
  assert.equal(card.isConnected, false);
  mock.timers.tick(8000);
  assert.ok(showGiftReceived('color', gift), 'after 8 s the same gift may show again');

  assert.equal(showGiftReceived('room_color', { from: 'Bo', channelCode: 'lobby' }), null, 'its room is not on screen');
  const room = document.createElement('div');
  document.body.appendChild(room);
  provide({ roomWindowHost: (code) => (code === 'lobby' ? room : null) });
  assert.equal(showGiftReceived('room_color', { from: 'Bo', channelCode: 'lobby' }).parentElement, room);
  assert.equal(showGiftReceived('unknown', { from: 'Bo' }), null);
});

test('the microphone gift effect: on-screen rooms only, once per 1.5 s, clamped size and length', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const room = document.createElement('div');
  document.body.appendChild(room);
  assert.equal(showMicGiftEffect({ channelCode: 'lobby', giftId: 'rose' }, 0), null, 'no room window');
  provide({ roomWindowHost: () => room });
  const fx = showMicGiftEffect({ channelCode: 'lobby', giftId: 'rose', emoji: '🌹', fxSize: 1000, fxDuration: 0 }, 0);
  assert.equal(fx.style.getPropertyValue('--fx-scale'), '3');
  assert.equal(fx.querySelectorAll('.mic-gift-fx-confetti').length, 28);
  assert.equal(fx.querySelector('.mic-gift-fx-art').textContent, '🌹');
  assert.equal(showMicGiftEffect({ channelCode: 'lobby', giftId: 'rose' }, 1499), null);
  const steady = showMicGiftEffect({ channelCode: 'lobby', emoji: '🎈', fxAnimate: false, fxConfetti: false, fxSize: 5 }, 1499);
  assert.ok(steady.classList.contains('is-steady'));
  assert.equal(steady.querySelectorAll('.mic-gift-fx-confetti').length, 0);
  assert.equal(steady.style.getPropertyValue('--fx-scale'), '0.25');
  assert.ok(showMicGiftEffect({ channelCode: 'lobby', giftId: 'rose' }, 1500));
  mock.timers.tick(1000);
  assert.ok(fx.classList.contains('is-fading'), 'fxDuration 0 is clamped to 1 s');
  mock.timers.tick(500);
  assert.equal(fx.isConnected, false);
});

test('the microphone gift dialog: affordable cards, the send and its answers', async () => {
  clientState.wallet = { balance: 1500, coins: 5, conversionRate: 1 };  // 20 coins
  const sent = [];
  let answer = { ok: true, name: 'Rose' };
  clientState.socket = { connected: true, emit: (event, payload, ack) => { sent.push({ event, payload }); ack(answer); } };
  localStorage.setItem('zomel_nicknames', JSON.stringify({ 9: 'Sunny' }));
  const dialog = openMicGiftDialog({ code: 'lobby', target: { id: 9, username: 'river' } });
  assert.equal(dialog.querySelector('.mic-gift-sub').textContent, 'to Sunny');
  assert.equal(dialog.querySelector('.mic-gift-coins').textContent, '20 QV');
  const cards = [...dialog.querySelectorAll('.mic-gift-card')];
  assert.equal(cards.length, 25);
  assert.deepEqual(cards.filter((c) => !c.disabled).length, 10, 'gifts up to 20 coins');
  const send = dialog.querySelector('.mic-gift-send');
  assert.equal(send.disabled, true);
  cards[0].click();
  assert.equal(dialog.querySelector('.mic-gift-note').innerHTML, 'Send <b>Rose</b> for <b>10 QV</b>?');
  answer = { ok: false, reason: 'no_mic_owner' };
  send.click();
  await new Promise(setImmediate);
  assert.deepEqual(sent[0], { event: 'mic-gift-send', payload: { code: 'lobby', giftId: 'rose', targetUserId: 9, source: 'mic' } });
  assert.equal(dialog.querySelector('.mic-gift-note').textContent, "They're no longer on the mic.");
  assert.equal(send.disabled, false);
  assert.equal(send.textContent, 'Send');
  answer = { ok: true, name: 'Rose' };
  send.click();
  await new Promise(setImmediate);
  assert.equal(dialog.querySelector('.mic-gift-note').innerHTML, '🎉 Sent <b>Rose</b>!');

  const again = openMicGiftDialog({ code: 'lobby', target: { id: 3 }, source: 'cam' });
  assert.equal(document.querySelectorAll('.mic-gift-dialog-overlay').length, 1);
  assert.equal(again.querySelector('.mic-gift-sub').textContent, 'to User #3');
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(again.isConnected, false);
});

test('microphone gift failure texts', () => {
  const cases = [
    [{ reason: 'insufficient', need: 40, have: 20 }, 'Not enough QV — you need <b>40</b>, have <b>20</b>.'],
    [{ reason: 'not_on_camera' }, 'Their camera is off now.'],
    [{ reason: 'target_changed' }, 'The mic changed hands — reopen to gift the new speaker.'],
    [{ reason: 'not_viewing' }, 'Reopen this room, then try again.'],
    [{ reason: 'error', message: 'db <down>' }, "Couldn't send that gift: db &lt;down&gt;"],
    [{ reason: 'error' }, "Couldn't send that gift. Try again."],
    [{ success: false, error: 'No response from server' }, "Couldn't send that gift. Try again."],
  ];
  for (const [ack, text] of cases) assert.equal(micGiftFailureText(ack), text, JSON.stringify(ack));
});

test('the emoji keyword table and its short names', () => {
  assert.equal(EMOJI_KEYWORDS.length, 283);
  assert.equal(new Set(EMOJI_KEYWORDS.map((e) => e.emoji)).size, 283);
  assert.ok(EMOJI_KEYWORDS.every((e) => e.keywords && e.keywords === e.keywords.toLowerCase()));
  const known = Object.fromEntries(EMOJI_KEYWORDS.map((e) => [e.emoji, e.keywords]));
  assert.equal(known['😀'], 'grinning happy');
  assert.equal(known['😂'], 'joy tears laughing lol');
  assert.equal(known['👍'], 'thumbs up like good yes');
  assert.equal(known['❤️'], 'red heart love');
  assert.equal(known['🔨'], 'hammer tool');
  assert.equal(emojiByShortName('Grinning'), '😀');
  assert.equal(emojiByShortName('thumbs'), '👍');
  assert.equal(emojiByShortName('happy'), null, 'only first keywords are names');
  // Where two entries share a first keyword, the earlier one names it.
  const firsts = new Map();
  for (const e of EMOJI_KEYWORDS) { const k = e.keywords.split(' ')[0]; if (!firsts.has(k)) firsts.set(k, e.emoji); }
  for (const [k, emoji] of firsts) assert.equal(emojiByShortName(k), emoji);
  assert.ok(searchEmoji('laugh').some((e) => e.emoji === '😂'));
  assert.deepEqual(searchEmoji('  '), []);
});

test('the colour studio bridge runs the studio with the client as receiver', () => {
  assert.equal(colourStudioBridge(undefined), null);
  const studio = { _ncPerkTier() { return `${this.user.username}:${this._escapeHtml('<x>')}`; } };
  const bridge = colourStudioBridge(studio);
  clientState.me = { username: 'demo' };
  clientState.subscriptions.user = { tier: 'pro' };
  assert.equal(Object.getPrototypeOf(bridge), studio);
  assert.equal(bridge.call('_ncPerkTier'), 'demo:&lt;x&gt;');
  assert.equal(bridge.call('_missing'), undefined);
  assert.deepEqual(bridge._mySubscription, { tier: 'pro' });
  assert.equal(bridge._getMaxFloatModalZ(), 0);
});
