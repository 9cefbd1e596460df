// Actions of a conversation window in jsdom: the buzz on a fake clock (cooldown, refusal, silence and
// a late answer), copying text, editing a line before and after its echo, the message menu, files
// with attachments switched off, the DM sound's conditions, and the gift menu against the wallet.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { CODE, arrive, dmTestHooks, history, ids, lines, list, msg, open, page, part, river, sent } from './support/dm.mjs';
import { clientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { dms } from '../../web/native/dm/dm-registry.js';
import { sendBuzz, BUZZ_ACK_MS, BUZZ_COOLDOWN_MS } from '../../web/native/dm/dm-buzz.js';
import { plainTextOf } from '../../web/native/chat/copy-text.js';
import { copyLineText, openMessageMenu, startEdit, closeMessageMenu } from '../../web/native/dm/dm-menu.js';
import { queueFile, sendFromComposer } from '../../web/native/dm/dm-send.js';
import { dmState } from '../../web/native/dm/dm-registry.js';
import { dmSoundAllowed, dmVolume } from '../../web/native/dm/dm-sound.js';
import { flush } from './support/wait.mjs';

dmTestHooks();
const lastNotice = () => notifications.list[0]?.message;
const buzzLines = () => lines().filter((el) => el.classList.contains('dm-float-msg-wrap-buzz'));

test('a buzz: one per five seconds, the button held for the cooldown after an acknowledgement', async () => {
  await open();
  await history([]);
  mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 });
  const first = sendBuzz(CODE);
  assert.equal(await sendBuzz(CODE), false, 'the second click inside the cooldown does nothing');
  const [buzz] = sent('dm-buzz');
  assert.deepEqual(buzz.payload, { code: CODE });
  assert.equal(sent('dm-buzz').length, 1);
  assert.equal(buzzLines().length, 1);
  assert.equal(buzzLines()[0].textContent.includes('⚡ BUZZ!'), true);
  const button = part('buzz-btn');
  assert.equal(button.disabled, true);
  buzz.ack({ ok: true });
  assert.equal(await first, true);
  mock.timers.tick(BUZZ_COOLDOWN_MS - 1);
  assert.equal(button.disabled, true);
  assert.equal(await sendBuzz(CODE), false, 'a millisecond before the cooldown ends');
  mock.timers.tick(1);
  assert.equal(button.disabled, false);
  assert.equal(buzzLines().length, 1, 'the line stays');
  const second = sendBuzz(CODE);
  assert.equal(sent('dm-buzz').length, 2, 'the next buzz goes the moment the cooldown ends');
  sent('dm-buzz').at(-1).ack({ ok: true });
  assert.equal(await second, true);
});

test('a refused buzz and a silent server leave no line and no cooldown; a late answer is ignored', async () => {
  await open();
  await history([]);
  mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 2_000_000 });
  const cases = [
    [{ ok: false, error: 'Slow down' }, 'Slow down'],
    [{ ok: false }, "Buzz didn't go through — try again"],
    ['yes', "Buzz didn't go through — try again"],
    [null, "Buzz didn't go through — try again"],
  ];
  for (const [answer, text] of cases) {
    const p = sendBuzz(CODE);
    sent('dm-buzz').at(-1).ack(answer);
    assert.equal(await p, false, JSON.stringify(answer));
    assert.equal(buzzLines().length, 0);
    assert.equal(lastNotice(), text);
    assert.equal(part('buzz-btn').disabled, false);
  }
  const silent = sendBuzz(CODE);
  await flush();
  mock.timers.tick(BUZZ_ACK_MS);
  assert.equal(await silent, false);
  assert.equal(lastNotice(), 'Buzz timed out — try again');
  assert.equal(buzzLines().length, 0);
  sent('dm-buzz').at(-1).ack({ ok: true });
  assert.equal(buzzLines().length, 0, 'the late answer changes nothing');
  clientState.socket.connected = false;
  assert.equal(await sendBuzz(CODE), false, 'it can be sent again at once');
  assert.equal(lastNotice(), 'Not connected — buzz not sent');
});

test('a received buzz adds a line naming the sender and never the own buzz', async () => {
  await open();
  await history([]);
  const { runFeatures } = await import('../../web/native/net/events/features.js');
  runFeatures('dm-buzz', { channelCode: CODE, fromUserId: 1, fromUsername: 'demo' });
  runFeatures('dm-buzz', { channelCode: 'other', fromUserId: 2, fromUsername: 'river' });
  await flush();
  assert.equal(buzzLines().length, 0);
  runFeatures('dm-buzz', { channelCode: CODE, fromUserId: 2 });
  await flush();
  assert.equal(buzzLines().length, 1);
  assert.equal(buzzLines()[0].querySelector('.dm-float-msg-name').textContent, 'Someone');
});

test('copy text: the words without tags and brackets', () => {
  const cases = [
    ['[b]bold[/b] and [link](https://example.test/x)', 'bold and link'],
    ['**strong** ~~gone~~ ||secret|| *lean*', 'strong gone secret lean'],
    ['[color=#ff0000][size=l]big red[/size][/color]', 'big red'],
    ['```js\nconst a = 1;   \n```', 'const a = 1;'],
    ['use `npm ci` here', 'use npm ci here'],
    ['![a cat](https://example.test/cat.png)', 'a cat'],
    ['[file:report.pdf](/uploads/r.pdf|1.2 KB)', 'report.pdf'],
    ['e2e-img:image/png:/uploads/x.enc', ''],
    ['zero\u200Bwidth', 'zerowidth'],
    ['[b][b][b][b][b][b]deep[/b][/b][/b][/b][/b][/b]', '[b]deep[/b]'],
  ];
  for (const [raw, want] of cases) assert.equal(plainTextOf(raw), want, raw);
});

test('editing: refused while the line waits for its echo, then sent as the new text', async () => {
  await open();
  await history([msg(1)]);
  dms.composers.get(CODE).insertText('typo here');
  await sendFromComposer(CODE);
  const line = lines().at(-1);
  assert.equal(startEdit(CODE, line), false);
  assert.equal(lastNotice(), 'Message is still sending — try again in a moment.');
  await arrive(msg(20, { user_id: 1, username: 'demo', content: 'typo here' }));
  assert.equal(line.dataset.msgId, '20');
  assert.equal(startEdit(CODE, line), true);
  assert.equal(line.classList.contains('dm-editing'), true);
  assert.equal(startEdit(CODE, line), false, 'not twice');
  const area = line.querySelector('.dm-edit-textarea');
  assert.equal(area.textContent, 'typo here');
  area.textContent = 'fixed text';
  area.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await flush();
  assert.deepEqual(sent('edit-message').map((e) => e.payload), [{ messageId: 20, content: 'fixed text', code: CODE }]);
  assert.equal(line.classList.contains('dm-editing'), false);
  assert.equal(line.querySelector('.dm-float-msg-text').textContent, 'fixed text');
  assert.ok(line.querySelector('.dm-edited-tag'));
  assert.equal(line.dataset.raw, 'fixed text');
  startEdit(CODE, line);
  line.querySelector('.dm-edit-textarea').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(line.querySelector('.dm-float-msg-text').textContent, 'fixed text', 'cancel restores the cell');
  assert.equal(sent('edit-message').length, 1);
});

test('saving an edit: Enter pressed again while it is sealed sends once; offline the edit stays with a notice', async () => {
  await open();
  await history([msg(30, { user_id: 1, username: 'demo', content: 'first try' })]);
  const line = lines().at(-1);
  const enter = (area) => area.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));

  page.socket.connected = false;
  assert.equal(startEdit(CODE, line), true);
  let area = line.querySelector('.dm-edit-textarea');
  area.textContent = 'written offline';
  enter(area);
  await flush();
  assert.equal(sent('edit-message').length, 0);
  assert.equal(lastNotice(), 'Not connected to the server.');
  assert.equal(line.classList.contains('dm-editing'), true, 'the editor stays open');
  assert.equal(line.querySelector('.dm-edit-textarea').textContent, 'written offline', 'with the text typed');

  page.socket.connected = true;
  area = line.querySelector('.dm-edit-textarea');
  enter(area);
  enter(area);
  line.querySelector('.dm-edit-save').click();
  await flush();
  assert.deepEqual(sent('edit-message').map((e) => e.payload), [{ messageId: 30, content: 'written offline', code: CODE }]);
  assert.equal(line.querySelector('.dm-float-msg-text').textContent, 'written offline');
});

test('the message menu offers what fits the line', async () => {
  await open();
  await history([msg(1), msg(2, { user_id: 1, username: 'demo' }), msg(3, { content: '[Encrypted — unable to decrypt]' })]);
  const labels = (i) => {
    openMessageMenu(CODE, lines()[i], 10, 10);
    const got = [...document.querySelectorAll('#dm-msg-ctx .dm-msg-ctx-item')].map((b) => b.textContent);
    closeMessageMenu();
    return got;
  };
  assert.deepEqual(labels(0), ['React', 'Mark as unread from here', 'Copy text']);
  assert.deepEqual(labels(1), ['React', 'Mark as unread from here', 'Copy text', 'Edit', 'Delete']);
  assert.deepEqual(labels(2), ['React', 'Mark as unread from here']);
  clientState.me.isAdmin = true;
  assert.deepEqual(labels(0), ['React', 'Mark as unread from here', 'Copy text', 'Delete']);
  openMessageMenu(CODE, lines()[0], 10, 10);
  document.querySelectorAll('#dm-msg-ctx .dm-msg-ctx-item')[1].click();
  assert.equal(JSON.parse(localStorage.getItem('zomel_dm_unread'))[CODE], 1);
  assert.equal(lastNotice(), 'Marked as unread');
  assert.deepEqual(labels(0), ['React', 'Mark as unread from here', 'Clear unread mark', 'Copy text', 'Delete']);
  assert.equal(document.querySelector('.dm-float-unread-marker').nextElementSibling, lines()[0]);
});

test('files: attachments switched off refuse a pasted screenshot; a GIF is preferred; empty sends nothing', async () => {
  await open();
  await history([]);
  const png = new File([new Uint8Array([1])], 'shot.png', { type: 'image/png' });
  const gif = new File([new Uint8Array([2])], 'fun.gif', { type: 'image/gif' });
  globalThis.URL.createObjectURL ??= () => 'blob:x';
  globalThis.URL.revokeObjectURL ??= () => {};
  const paste = (files, types = {}) => {
    const e = new window.Event('paste', { bubbles: true, cancelable: true });
    e.clipboardData = { files, getData: (t) => types[t] || '' };
    part('input').dispatchEvent(e);
    return e;
  };
  clientState.serverSettings.dm_attachments_enabled = 'false';
  paste([png]);
  assert.equal(lastNotice(), 'Attachments are disabled in DMs');
  assert.equal(part('file-queue-bar').style.display, 'none');
  assert.equal(dmState(CODE).pendingFile, null);
  queueFile(CODE, png);
  assert.equal(dmState(CODE).pendingFile, null, 'nor through the attach path');
  assert.equal(await sendFromComposer(CODE), false);
  assert.equal(sent('send-message').length, 0);
  clientState.serverSettings.dm_attachments_enabled = 'true';
  paste([png, gif]);
  assert.equal(dmState(CODE).pendingFile, gif, 'a GIF first');
  part('file-queue-bar').querySelector('.file-queue-remove').click();
  paste([], { 'text/html': '<img class="custom-emoji" src="https://x.test/e.gif"><img src="https://x.test/cat.gif">' });
  assert.match(dms.composers.get(CODE).getText(), /https:\/\/x\.test\/cat\.gif/);
  dms.composers.get(CODE).clear();
  queueFile(CODE, new File([new Uint8Array([3])], 'notes.txt', { type: 'text/plain' }));
  assert.equal(part('file-queue-bar').textContent, '📎notes.txt×');
  part('file-queue-bar').querySelector('.file-queue-remove').click();
  assert.equal(part('file-queue-bar').style.display, 'none');
  assert.deepEqual(ids(), []);
});

test('the DM sound: server and local switches, and the volume floor', () => {
  const cases = [
    [{}, {}, true], [{ dm_sound_alerts: 'false' }, {}, false], [{}, { zomel_dm_sound_enabled: 'false' }, false],
    [{}, { zomel_notif_enabled: 'false' }, false], [{ dm_sound_alerts: 'true' }, { zomel_dm_sound_enabled: 'true' }, true],
  ];
  for (const [server, stored, want] of cases) {
    clientState.serverSettings = server;
    localStorage.clear();
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    assert.equal(dmSoundAllowed(), want, JSON.stringify([server, stored]));
  }
  for (const [stored, want] of [[null, 0.6], ['0.1', 0.35], ['0.9', 0.9], ['loud', 0.6]]) {
    localStorage.clear();
    if (stored !== null) localStorage.setItem('zomel_notif_volume', stored);
    assert.equal(dmVolume(), want);
  }
});

test('"Copy text" on a bold, linked message: the plain words, and the formatted flavour keeps the bold', async (t) => {
  await open();
  await history([msg(1, { content: '[b]bold words[/b] and [a link](https://example.test/x)' })]);
  const written = [];
  globalThis.ClipboardItem = class { constructor(parts) { this.parts = parts; } };
  Object.defineProperty(globalThis, 'navigator', { value: { clipboard: { write: async (items) => { written.push(...items); } } },
    configurable: true, writable: true });
  t.after(() => { delete globalThis.ClipboardItem; delete globalThis.navigator; });
  assert.equal(await copyLineText(lines()[0]), true);
  assert.equal(lastNotice(), 'Copied!');
  const [item] = written;
  assert.equal(await item.parts['text/plain'].text(), 'bold words and a link');
  const html = await item.parts['text/html'].text();
  assert.match(html, /bold words/);
  assert.match(html, /font-weight|<b>|<strong>/i);
});

// Each row: the wallet, and whether the gift menu offers the gifts (else the note).
const WALLETS = [
  [{ balance: 0, coins: 3 }, true],
  [{ balance: 40, coins: 0 }, true],
  [{ balance: 0, coins: '2' }, true],
  [{ balance: 0, coins: 0 }, false],
  [{ balance: -300, coins: 3 }, false],
];

test('the gift menu counts what the wallet can spend: whole coins as well as hundredths', async () => {
  await open();
  await history([]);
  const got = [];
  for (const [wallet] of WALLETS) {
    Object.assign(clientState.wallet, wallet);
    part('gift-btn').click();
    const menu = document.getElementById('dm-gift-menu');
    got.push([...menu.children].map((el) => el.textContent));
    part('gift-btn').click();
    assert.equal(document.getElementById('dm-gift-menu'), null, 'a second click closes it');
  }
  const gifts = ['🎁  Gift Color', '🏅  Gift Badge', '👑  Gift Crown', '✨  Gift Highlight', '🎨  Gift Name Color'];
  assert.deepEqual(got, WALLETS.map(([, offers]) => (offers ? gifts : ['You need QV to send gifts'])));
});

test('the gift menu: the five gifts open the gift window through its shortcuts, the colour one with the partner\'s tier', async () => {
  const { startGifts } = await import('../../web/native/economy/gift-popout.js');
  const { closeGiftWindow, gift } = await import('../../web/native/economy/gift-window.js');
  const { toggleGiftMenu } = await import('../../web/native/dm/dm-gift-menu.js');
  startGifts();
  await open();
  clientState.channels[0].dm_target = { ...river(), subTier: 'pro' };
  dmState(CODE).dmTarget = clientState.channels[0].dm_target;
  const menuItems = () => [...document.querySelectorAll('#dm-gift-menu .dm-gift-menu-item')];
  clientState.wallet.balance = 50;
  const cases = [['Gift Color', 'Gift a Color', 'pro'], ['Gift Badge', 'Gift a Badge', ''], ['Gift Crown', 'Gift a Crown', ''],
    ['Gift Highlight', 'Gift a Highlight', ''], ['Gift Name Color', 'Gift a Name Color', '']];
  for (const [label, title, tier] of cases) {
    toggleGiftMenu(CODE);
    menuItems().find((b) => b.textContent.endsWith(label)).click();
    assert.equal(document.querySelector('#dm-gift-menu'), null, `${label}: the menu closes first`);
    assert.equal(document.querySelector('.gift-window-title')?.textContent, title, label);
    assert.deepEqual([gift.record.uid, gift.record.name, gift.record.tier, gift.record.code], ['2', 'River', tier, CODE], label);
    closeGiftWindow();
  }
});

test('deleting the conversation from the header asks first; only Delete while connected sends "delete-dm"', async () => {
  await open();
  await history([msg(1)]);
  const $ = (id) => document.getElementById(id);
  const answers = {
    delete: () => $('native-dialog-ok').click(),
    cancel: () => $('native-dialog-cancel').click(),
    escape: () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })),
    backdrop: () => $('native-dialog').click(),
    'delete after the connection dropped': () => { page.socket.connected = false; $('native-dialog-ok').click(); },
  };
  for (const [answer, deleted] of [['cancel', false], ['escape', false], ['backdrop', false],
    ['delete after the connection dropped', false], ['delete', true]]) {
    page.socket.connected = true;
    page.socket.emitted = [];
    part('delete-btn').click();
    assert.equal($('native-dialog').style.display, '', answer);
    assert.deepEqual([$('native-dialog-title').textContent, $('native-dialog-text').textContent, $('native-dialog-ok').textContent],
      ['Delete DM', 'Delete this conversation? This cannot be undone.', 'Delete']);
    answers[answer]();
    await flush();
    assert.deepEqual(sent('delete-dm').map((e) => e.payload), deleted ? [{ code: CODE }] : [], answer);
    assert.equal(dmState(CODE).visible, true, `${answer}: the window stays until the server deletes it`);
  }
  // Offline the question is not even asked.
  page.socket.connected = false;
  part('delete-btn').click();
  assert.equal($('native-dialog').style.display, 'none');
  assert.equal(lastNotice(), 'Not connected to the server.');
  assert.equal(notifications.list[0].title, 'Warning');
});

test('a message\'s Delete, from its context menu, asks first and sends the line\'s current id only when confirmed', async () => {
  await open();
  await history([msg(1), msg(5, { user_id: 1, username: 'demo' }), msg(6, { system: true })]);
  const $ = (id) => document.getElementById(id);
  const menuOn = (line) => {
    const e = new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 30 });
    line.dispatchEvent(e);
    return e;
  };
  const own = lines().find((l) => l.dataset.msgId === '5');
  for (const [answer, sends] of [['cancel', false], ['backdrop', false], ['ok', true]]) {
    page.socket.emitted = [];
    assert.equal(menuOn(own.querySelector('.dm-float-bubble') || own).defaultPrevented, true);
    const del = [...document.querySelectorAll('#dm-msg-ctx .dm-msg-ctx-item')].find((b) => b.textContent === 'Delete');
    del.click();
    assert.equal(document.getElementById('dm-msg-ctx'), null, 'choosing closes the menu');
    assert.deepEqual([$('native-dialog-title').textContent, $('native-dialog-text').textContent], ['Delete Message', 'Delete this message?']);
    if (answer === 'ok') $('native-dialog-ok').click();
    else if (answer === 'cancel') $('native-dialog-cancel').click();
    else $('native-dialog').click();
    await flush();
    assert.deepEqual(sent('delete-message').map((e) => e.payload), sends ? [{ messageId: 5, code: CODE }] : [], answer);
  }
  // A hidden system line has no menu; the page's own menu is left alone there.
  const hidden = list().querySelector('.dm-system-hidden');
  assert.equal(menuOn(hidden).defaultPrevented, false);
  assert.equal(document.getElementById('dm-msg-ctx'), null);
});

test('the report button opens the user report for the partner, and the report names the conversation', async () => {
  const { startUserMenu } = await import('../../web/native/people/user-menu.js');
  startUserMenu();
  await open();
  await history([msg(1)]);
  part('report-btn').click();
  const dlg = document.getElementById('report-dialog');
  assert.equal(dlg.querySelector('.qv-mod-title').textContent, '🚩 Report river');
  dlg.querySelector('textarea').value = 'rude';
  [...dlg.querySelectorAll('button')].find((b) => b.textContent === 'Submit Report').click();
  await flush();
  assert.deepEqual(sent('submit-report').map((e) => e.payload),
    [{ type: 'user', category: 'harassment', reason: 'rude', targetUserId: 2, channelCode: CODE }]);
});
