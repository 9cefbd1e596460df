// Message actions in a room window in jsdom: the context menus and who gets which item, the quick
// reactions, copying, the delete confirmations, whispers, inline editing, and edits or deletions
// from the server that name nothing shown.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, press } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { pageModule } from './support/page-scripts.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { htmlFlavourOf, onListCopy, plainTextOf } from '../../web/native/chat/copy-text.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { roomState } from '../../web/native/rooms/room-registry.js';
import { showRoomWindow } from '../../web/native/rooms/room-window.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';

installDom();
startRooms();
keepSeams();
const $ = (id) => document.getElementById(id);
const list = () => $('room-float-messages-lobby');
const msgEl = (id) => list().querySelector(`[data-id="${id}"]`);
let socket;
let copied;

roomTestHooks();
beforeEach(() => {
  installDom();
  resetClientState();
  resetNotifications();
  ServerPicker.base = 'http://127.0.0.1:4000';
  clientState.me = { id: 1, username: 'demo', isAdmin: false, effectiveLevel: 10 };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }];
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = true;
  clientState.socket = socket;
  copied = [];
  globalThis.ClipboardItem = class { constructor(items) { this.items = items; } };
  globalThis.navigator = { clipboard: { write: async ([item]) => { copied.push(Object.keys(item.items)); } } };
  showRoomWindow(clientState.channels[0], []);
  const arrive = (m) => runFeatures('new-message', { channelCode: 'lobby', message: { created_at: new Date().toISOString(), ...m } });
  arrive({ id: 10, user_id: 1, username: 'demo', content: '[b]mine[/b] and example.com' });
  arrive({ id: 11, user_id: 2, username: 'river', content: 'theirs ![pic](https://img.example/p.png)' });
  arrive({ id: 12, user_id: 2, username: 'river', content: '[Encrypted message]' });
  arrive({ id: 13, user_id: 1, username: 'demo', content: 'psst', is_whisper: true, whisper_to: 2, whisper_to_username: 'river' });
  arrive({ id: 14, user_id: 2, username: 'river', content: 'psst back', is_whisper: true, whisper_to: 1, whisper_to_username: 'demo' });
});
afterEach(() => {
  delete globalThis.navigator;
  delete globalThis.ClipboardItem;
  delete globalThis.showWhisperDeleteModal;
});

const rightClick = (el) => el.dispatchEvent(new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 30 }));
const menu = () => document.getElementById('room-msg-ctx');
const items = () => [...(menu()?.querySelectorAll('button') || [])].map((b) => b.textContent);
const choose = (label) => [...menu().querySelectorAll('button')].find((b) => b.textContent === label).click();
const sent = () => socket.emitted.filter((e) => e.event !== 'mark-read').map((e) => [e.event, e.payload]);

test('who gets which item in the message menu', () => {
  const rows = [
    [{}, 10, ['React', 'Quote', 'Copy text', 'Edit', 'Delete']],
    [{}, 11, ['React', 'Quote', 'Copy text']],
    [{}, 12, ['React', 'Quote']],
    [{ isAdmin: true }, 11, ['React', 'Quote', 'Copy text', 'Delete']],
    [{ effectiveLevel: 49 }, 11, ['React', 'Quote', 'Copy text']],
    [{ effectiveLevel: 50 }, 11, ['React', 'Quote', 'Copy text', 'Delete']],
    [{}, 13, ['Copy text', 'Delete whisper']],
  ];
  for (const [me, id, want] of rows) {
    Object.assign(clientState.me, { isAdmin: false, effectiveLevel: 10 }, me);
    rightClick(msgEl(id).querySelector('.message-body'));
    assert.deepEqual(items(), want, `${JSON.stringify(me)} on ${id}`);
    assert.equal(document.querySelectorAll('#room-msg-ctx').length, 1, 'one menu at a time');
  }
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(menu(), null);
  rightClick(msgEl(10));
  press(document.body);
  assert.equal(menu(), null, 'a click outside closes it');
  rightClick(msgEl(11).querySelector('img.chat-image'));
  assert.equal(menu(), null, 'a picture has its own menu');
});

test('react, quote and copy', async () => {
  rightClick(msgEl(11));
  choose('React');
  const bar = document.querySelector('.room-quick-reactions');
  assert.deepEqual([...bar.querySelectorAll('button')].map((b) => b.textContent), ['👍', '👎', '😂', '❤️', '🔥', '💯', '😮', '😢']);
  assert.equal(menu(), null);
  bar.querySelectorAll('button')[2].click();
  assert.deepEqual(sent(), [['toggle-reaction', { code: 'lobby', messageId: 11, emoji: '😂' }]]);
  assert.equal(document.querySelector('.room-quick-reactions'), null);

  rightClick(msgEl(11));
  choose('Quote');
  assert.deepEqual(roomState('lobby').replyingTo, { id: 11, username: 'river' });
  assert.equal($('room-float-reply-preview-lobby').textContent, 'theirs ');

  rightClick(msgEl(10));
  choose('Copy text');
  await flush();
  assert.deepEqual(copied, [['text/plain', 'text/html']]);
  assert.equal(notifications.list[0].message, 'Copied!');
});

test('copy text: the plain words and the formatted flavour', () => {
  const rows = [
    ['[b]bold[/b] [link](https://a.example/) and **stars** ~~gone~~ ||spoiler|| *it*', 'bold link and stars gone spoiler it'],
    ['[color=#ff0000][size=m]nested [i]tags[/i][/size][/color]', 'nested tags'],
    ['```js\nlet x = 1;   \n```', 'let x = 1;'],
    ['![alt text](https://a.example/p.png) `code`', 'alt text code'],
    ['[file:report.pdf](/uploads/r.pdf|2.0 KB)', 'report.pdf'],
    ['e2e-img:image/png:/uploads/x', ''],
    ['a\u200Bb', 'ab'],
  ];
  for (const [raw, text] of rows) assert.equal(plainTextOf(raw), text, raw);
  assert.equal(htmlFlavourOf('  [b]bold[/b] https://a.example/  '), '<strong>bold</strong> https://a.example/');
  assert.equal(htmlFlavourOf('<img src=x onerror=alert(1)>'), '&lt;img src=x onerror=alert(1)&gt;');
});

test('deleting a message asks first; a whisper asks its own way and goes locally either way', async () => {
  rightClick(msgEl(10));
  choose('Delete');
  assert.equal($('native-dialog').style.display, '');
  assert.deepEqual([$('native-dialog-title').textContent, $('native-dialog-text').textContent, $('native-dialog-ok').textContent],
    ['Delete Message', 'Delete this message?', 'Delete']);
  assert.ok($('native-dialog-ok').classList.contains('danger'));
  $('native-dialog-cancel').click();
  await flush();
  assert.deepEqual(sent(), []);
  rightClick(msgEl(10));
  choose('Delete');
  $('native-dialog-ok').click();
  await flush();
  assert.deepEqual(sent(), [['delete-message', { code: 'lobby', messageId: 10 }]]);

  socket.emitted.length = 0;
  rightClick(msgEl(13));
  choose('Delete whisper');
  assert.equal($('native-dialog-title').textContent, 'Delete Whisper');
  $('native-dialog-ok').click();
  await flush();
  assert.deepEqual(sent(), [['delete-whisper', { code: 'lobby', messageId: 13, targetUserId: 2 }]]);
  assert.equal(msgEl(13), null);

  const asked = [];
  globalThis.showWhisperDeleteModal = async (o) => { asked.push(o); return true; };
  rightClick(msgEl(14));
  choose('Delete whisper');
  await flush();
  assert.deepEqual(asked, [{ isOwn: false, preview: 'psst back', partnerName: 'river' }]);
  assert.equal(msgEl(14), null, "someone else's whisper goes from this view");
  assert.equal(sent().length, 1, 'and nothing is sent for it');
});

test('a whisper deletion refused in either dialog keeps the whisper and sends nothing', async () => {
  // The page's own dialog (its page script's module), answered each way a user can say no.
  const { showWhisperDeleteModal } = await pageModule('rooms/whisper-delete-modal.js');
  globalThis.showWhisperDeleteModal = showWhisperDeleteModal;
  // An answered dialog fades out on a timer of its own; the one asking is the newest.
  const card = () => [...document.querySelectorAll('.wdm-card')].at(-1);
  const refusals = [
    ['Cancel', (c) => c.querySelector('.wdm-btn-cancel').click()],
    ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))],
    ['the backdrop', (c) => c.parentElement.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }))],
  ];
  for (const id of [13, 14]) {
    for (const [how, refuse] of refusals) {
      rightClick(msgEl(id));
      choose('Delete whisper');
      const asking = card();
      assert.ok(asking, `${id}: the dialog asks (${how})`);
      refuse(asking);
      await flush();
      assert.ok(msgEl(id), `${id}: refused by ${how}, the whisper stays`);
    }
  }
  // A dialog that fails counts as a no.
  globalThis.showWhisperDeleteModal = async () => { throw new Error('gone'); };
  rightClick(msgEl(13));
  choose('Delete whisper');
  await flush();
  assert.ok(msgEl(13));
  // Without the page's dialog the shared one asks.
  delete globalThis.showWhisperDeleteModal;
  rightClick(msgEl(13));
  choose('Delete whisper');
  $('native-dialog-cancel').click();
  await flush();
  assert.ok(msgEl(13));
  assert.deepEqual(sent(), []);

  globalThis.showWhisperDeleteModal = showWhisperDeleteModal;
  rightClick(msgEl(13));
  choose('Delete whisper');
  card().querySelector('.wdm-btn-delete').click();
  await flush();
  assert.deepEqual(sent(), [['delete-whisper', { code: 'lobby', messageId: 13, targetUserId: 2 }]]);
  assert.equal(msgEl(13), null);
});

test('inline edit: converted content, Enter saves once, unchanged or Escape puts the body back', async () => {
  const el = msgEl(10);
  const body = el.querySelector('.message-body');
  const former = [...body.childNodes];
  const edit = () => { rightClick(el); choose('Edit'); return el.querySelector('.room-float-inline-edit'); };
  const key = (target, k) => target.dispatchEvent(new window.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

  let input = edit();
  assert.ok(el.classList.contains('room-editing'));
  assert.equal(input.innerHTML, '<strong>mine</strong> and example.com');
  assert.equal(el.querySelector('.room-float-inline-hint').textContent, 'Esc to cancel · Enter to save');
  assert.equal(el.querySelector('.room-float-inline-toolbar [data-cmd="bold"]').title, 'Bold');
  let reached = 0;
  list().addEventListener('keydown', () => { reached += 1; });
  key(input, 'Enter');
  assert.deepEqual(sent(), [], 'unchanged: nothing is sent');
  assert.deepEqual([...body.childNodes], former, 'the former nodes are back');
  assert.equal(el.classList.contains('room-editing'), false);

  input = edit();
  key(input, 'Escape');
  assert.deepEqual([...body.childNodes], former);

  input = edit();
  input.querySelector('strong').textContent = 'changed';
  runFeatures('message-edited', { channelCode: 'lobby', messageId: 10, content: 'from elsewhere' });
  assert.ok(el.querySelector('.room-float-inline-edit'), 'an edit arriving meanwhile leaves the editor alone');
  key(input, 'Enter');
  assert.deepEqual(sent(), [['edit-message', { code: 'lobby', messageId: 10, content: '[b]changed[/b] and example.com' }]]);
  assert.equal(body.querySelector('strong').textContent, 'changed');
  assert.equal(el.dataset.raw, '[b]changed[/b] and example.com');
  assert.equal(el.querySelectorAll('.message-edited').length, 1);
  assert.equal(reached, 0, 'keys in the editor never reach the room');
});

test('edits and deletions from the server for nothing shown, or without content, change nothing', () => {
  const before = list().innerHTML;
  for (const p of [{ channelCode: 'lobby', messageId: 99, content: 'x' }, { channelCode: 'lobby', messageId: 11 },
    { channelCode: 'lobby', messageId: 11, content: 5 }, { channelCode: 'other', messageId: 11, content: 'x' }, null]) {
    runFeatures('message-edited', p);
  }
  for (const p of [{ channelCode: 'lobby', messageId: 99 }, { channelCode: 'lobby', messageId: 'x' }, { channelCode: 'music', messageId: 11 }, {}]) {
    runFeatures('message-deleted', p);
  }
  assert.equal(list().innerHTML, before);
  runFeatures('message-edited', { channelCode: 'lobby', messageId: 11, content: '[b]new[/b]' });
  assert.equal(msgEl(11).querySelector('.message-body strong').textContent, 'new');
  runFeatures('message-deleted', { channelCode: 'lobby', messageId: 11 });
  assert.equal(msgEl(11), null);
});

test('copying a selection out of the list gives plain text and cleaned markup', () => {
  const el = msgEl(10).querySelector('.message-body');
  const r = document.createRange();
  r.selectNodeContents(el);
  document.getSelection().removeAllRanges();
  document.getSelection().addRange(r);
  const data = {};
  const e = { clipboardData: { setData: (k, v) => { data[k] = v; } }, preventDefault: () => { data.prevented = true; } };
  onListCopy(e, { serverBase: ServerPicker.base });
  assert.equal(data['text/plain'], 'mine and example.com');
  assert.equal(data['text/html'], '<strong>mine</strong> and example.com');
  assert.equal(data.prevented, true);

  const outside = document.createElement('p');
  outside.textContent = 'elsewhere';
  document.body.append(outside);
  r.selectNodeContents(outside);
  const other = {};
  onListCopy({ clipboardData: { setData: (k, v) => { other[k] = v; } }, preventDefault() {} });
  assert.deepEqual(other, {}, 'a selection elsewhere copies as the page would');
});

test('a copy of a whole message out of the list, by the page\'s copy event: emoji as codes, lines kept, hidden marks left out', () => {
  startComposers();
  setCustomEmoji([{ name: 'wave', code: ':wave:', url: '/uploads/w.png' }]);
  runFeatures('new-message', { channelCode: 'lobby', message: { created_at: new Date().toISOString(), id: 20, user_id: 2, username: 'river',
    content: 'hi :wave:\nsecond line\n\n\n\nfar' } });
  const r = document.createRange();
  r.setStartBefore(msgEl(20));
  r.setEndAfter(msgEl(20));
  document.getSelection().removeAllRanges();
  document.getSelection().addRange(r);
  const data = {};
  const e = new window.Event('copy', { bubbles: true, cancelable: true });
  e.clipboardData = { setData: (k, v) => { data[k] = v; } };
  msgEl(20).querySelector('.message-body').dispatchEvent(e);
  assert.equal(e.defaultPrevented, true);
  assert.equal(data['text/plain'].replace(/\d\d:\d\d/, 'HH:MM'), 'R\nriverHH:MM\nhi :wave:\nsecond line\n\nfar\n',
    'blocks and line breaks are lines, at most one blank line, the emoji its code');
  assert.match(data['text/html'], /hi <img class="custom-emoji" src="http:\/\/127\.0\.0\.1:4000\/uploads\/w\.png" alt="wave" title="wave"><br>second line/);
  assert.ok(!/📌|🛡/.test(data['text/plain'] + data['text/html']), 'the hidden pin and protection marks');
});

// Each row: the clipboard the page has, and what "Copy text" puts where (the last step that took it)
// and whether "Copied!" shows. done: what execCommand('copy') answers for the hidden text area.
const CLIPBOARDS = [
  ['both flavours', { write: true, writeText: true, item: true }, 'write', true],
  ['items refused: the plain text', { write: 'throws', writeText: true, item: true }, 'writeText', true],
  ['no clipboard items: the plain text', { write: true, writeText: true, item: false }, 'writeText', true],
  ['plain text refused: the text area', { writeText: 'throws' }, 'area', true, true],
  ['no clipboard: the text area', null, 'area', true, true],
  ['nothing copies: no notice', null, 'area', false, false],
];

test('"Copy text" falls back from both flavours to the plain text to a hidden text area, and says "Copied!" only when it copied', async () => {
  for (const [name, clip, step, copiedShown, done] of CLIPBOARDS) {
    resetNotifications();
    const got = [];
    const steps = {
      write: async ([item]) => { if (clip.write === 'throws') throw new Error('denied'); got.push(['write', Object.keys(item.items)]); },
      writeText: async (text) => { if (clip.writeText === 'throws') throw new Error('denied'); got.push(['writeText', text]); },
    };
    globalThis.navigator = clip ? { clipboard: Object.fromEntries(['write', 'writeText'].filter((k) => clip[k]).map((k) => [k, steps[k]])) } : {};
    if (clip?.item) globalThis.ClipboardItem = class { constructor(items) { this.items = items; } };
    else delete globalThis.ClipboardItem;
    // The text area copies what is selected in it: all of it.
    document.execCommand = (cmd) => {
      const area = document.querySelector('body > textarea');
      got.push(['area', cmd, area?.value, area?.selectionStart === 0 && area?.selectionEnd === area?.value.length]);
      return done;
    };
    rightClick(msgEl(10));
    choose('Copy text');
    await flush();
    const want = { write: ['write', ['text/plain', 'text/html']], writeText: ['writeText', 'mine and example.com'],
      area: ['area', 'copy', 'mine and example.com', true] }[step];
    assert.deepEqual(got.at(-1), want, name);
    assert.equal(notifications.list[0]?.message === 'Copied!', copiedShown, `${name}: the notice`);
    assert.equal(document.querySelector('body > textarea'), null, `${name}: no text area is left behind`);
  }
});
