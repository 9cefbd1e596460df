// The room composer in jsdom: what Enter does with the text over a fake socket and the test
// server's uploads, the typing signal on a fake clock, the quote and whisper bars, the keys, and
// the ":" suggestions.
import { test, before, after, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, press } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { startServer } from '../server/server.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { provide } from '../../web/native/core/seams.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { markupToEditor } from '../../web/native/chat/markup.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { composerOf } from '../../web/native/rooms/composer.js';
import { quoteMessage, setPendingFile, startWhisper } from '../../web/native/rooms/composer-bars.js';
import { emojiCandidates, emojiQuery } from '../../web/native/chat/emoji-autocomplete.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { roomState } from '../../web/native/rooms/room-registry.js';
import { sendComposer } from '../../web/native/rooms/send.js';
import { showRoomWindow } from '../../web/native/rooms/room-window.js';
import { shareOrSearch } from '../../web/native/music/room-music.js';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { startGifHost } from '../../web/native/gif/host.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

let chat;
before(async () => { chat = await startServer({ port: 0 }); });
after(() => chat.close());

installDom();
startRooms();
keepSeams();
const $ = (id) => document.getElementById(id);
let socket;
let shared;

roomTestHooks();
beforeEach(() => {
  installDom();
  resetClientState();
  resetNotifications();
  ServerPicker.base = chat.url;
  sessionStorage.setItem('zomel_token', chat.state.issueToken('demo'));
  chat.state.script.uploadImage = undefined;
  clientState.me = { id: 1, username: 'demo', isAdmin: false, permissions: [] };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }];
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = true;
  clientState.socket = socket;
  shared = [];
  showRoomWindow(clientState.channels[0], []);
});

const editor = () => composerOf('lobby').editor;
const input = () => $('room-float-input-lobby');
function type(markup) {
  input().replaceChildren(markupToEditor(markup));
}
const sent = () => socket.emitted.filter((e) => e.event !== 'mark-read').map((e) => [e.event, e.payload]);
const lastNotice = () => (notifications.list[0] ? notifications.list[0].message : null);
const png = () => new File([solidPng(4, 4, [9, 9, 9])], 'banner.png', { type: 'image/png' });

// Each row: who sends, what is typed, and what goes out (or what stays).
const SENDS = [
  { label: 'nothing typed sends nothing', text: '', out: [], kept: '' },
  { label: 'a plain message', text: 'hello', out: [['send-message', { code: 'lobby', content: 'hello' }]], kept: '' },
  { label: 'formatting goes along', text: '[b]hi[/b] there', out: [['send-message', { code: 'lobby', content: '[b]hi[/b] there' }]], kept: '' },
  { label: 'a command loses its formatting', text: '[b]/me waves[/b]', out: [['send-message', { code: 'lobby', content: '/me waves' }]], kept: '' },
  { label: '"!" text by an ordinary user is a message', text: '!hello', out: [['send-message', { code: 'lobby', content: '!hello' }]], kept: '' },
  { label: '"/post" by an ordinary user is a message', text: '/post hi all', out: [['send-message', { code: 'lobby', content: '/post hi all' }]], kept: '' },
  { label: '"!" and text by an administrator is an announcement', me: { isAdmin: true }, text: '!hello',
    out: [['post-announcement', { message: 'hello' }]], kept: '' },
  { label: 'an exclamation mark alone is a message', me: { isAdmin: true }, text: '!', out: [['send-message', { code: 'lobby', content: '!' }]], kept: '' },
  { label: '"/post" with the permission keeps the leading formatting', me: { permissions: ['announcement'] },
    text: '[b]/post big news[/b]', out: [['post-announcement', { message: '[b]big news[/b]' }]], kept: '' },
  { label: '"/play" that nothing takes is spent all the same', text: '[b]/play[/b] some song', out: [], kept: '' },
];

test('sending: the order of commands, announcements and messages', async () => {
  for (const row of SENDS) {
    socket.emitted.length = 0;
    Object.assign(clientState.me, { isAdmin: false, permissions: [] }, row.me || {});
    type(row.text);
    const what = await sendComposer('lobby', editor());
    assert.deepEqual(sent(), row.out, row.label);
    assert.equal(input().textContent.replaceAll('\u200B', ''), row.kept, `${row.label}: the composer afterwards (${what})`);
  }
});

// Stored markup put back into the composer (an edit, a default, a quote) and sent again: what the
// server gets. Colours as the editor writes them, sizes it knows, fonts it has, tags crossing each
// other taken apart, a bare address never wrapped, tags without a partner kept as text.
const ROUND_TRIPS = [
  ['[b][i]both[/i][/b]', '[i][b]both[/b][/i]'],
  ['[color=#FF0000]red[/color] [color=red]named[/color] [color=rgb(0, 128, 255)]rgb[/color]',
    '[color=#ff0000]red[/color] [color=red]named[/color] [color=#0080ff]rgb[/color]'],
  ['[color=#12345]five digits[/color]', 'five digits'],
  ['[size=l]big[/size] [size=s]small[/size] [SIZE=M]mid[/size] [size=xl]huge[/size]', '[size=l]big[/size] small [size=m]mid[/size] huge'],
  ['[font=vibes]f[/font] [font=nosuch]g[/font]', '[font=vibes]f[/font] g'],
  ['[u]under[/u]', '[u]under[/u]'],
  ['[b]one [i]two[/b] three[/i]', '[b]one [/b][i][b]two[/b][/i][i] three[/i]'],
  ['[b]open a[/u]b', '[b]open a[/u]b'],
  ['[b]https://a.example/x[/b]', 'https://a.example/x'],
  ['[b]a[/b][b]b[/b] [b][/b]x', '[b]ab[/b] x'],
  ['[b]x[/b]\n\n[i]y[/i]', '[b]x[/b]\n\n[i]y[/i]'],
];

test('markup put back into the composer is sent as the same formatting', async () => {
  for (const [stored, out] of ROUND_TRIPS) {
    socket.emitted.length = 0;
    type(stored);
    await sendComposer('lobby', editor());
    assert.deepEqual(sent().map(([, p]) => p.content), [out], stored);
  }
  // Under a large default the normal size is a size of its own.
  editor().applyDefault({ size: 'l' });
  socket.emitted.length = 0;
  type('[size=s]small[/size] rest');
  await sendComposer('lobby', editor());
  assert.deepEqual(sent().map(([, p]) => p.content), ['small[size=l] rest[/size]']);
});

test('"/play" in bold goes to the room music when it is there', async () => {
  provide({ shareRoomMusic: (code, text) => { shared.push([code, text]); return true; } });
  type('[b]/PLAY[/b]   lofi beats');
  assert.equal(await sendComposer('lobby', editor()), 'play');
  assert.deepEqual(shared, [['lobby', 'lofi beats']]);
  assert.deepEqual(sent(), []);
  assert.equal(input().textContent.replaceAll('\u200B', ''), '');
});

test('"/play" outside the room\'s voice clears the composer and says why nothing plays', async () => {
  provide({ shareRoomMusic: shareOrSearch });
  const cases = [
    ['/play lofi beats', true, 'Join the room\'s voice to play music.'],
    ['[i]/play[/i]', true, 'Type a song or a link after /play.'],
    ['/play lofi beats', false, 'Not connected to the server.'],
  ];
  for (const [text, connected, why] of cases) {
    resetNotifications();
    socket.connected = connected;
    type(text);
    assert.equal(await sendComposer('lobby', editor()), 'play', text);
    assert.equal(input().textContent.replaceAll('\u200B', ''), '', `${text}: the editor is cleared`);
    assert.deepEqual(sent(), [], `${text}: nothing goes to the server`);
    assert.equal(lastNotice(), why, text);
  }
});

test('an announcement is acknowledged, refused, or times out with the acknowledged request\'s answer', async () => {
  clientState.me.isAdmin = true;
  const answers = [{ success: true }, { success: false, error: 'Too many announcements' }, { success: false }, undefined];
  const notices = [];
  for (const answer of answers) {
    socket.emitted.length = 0;
    type('!notice');
    await sendComposer('lobby', editor());
    const [{ ack }] = socket.emitted.filter((e) => e.event === 'post-announcement');
    if (answer) ack(answer);
    else mock.timers.tick(8000);
    await flush();
    notices.push(lastNotice());
  }
  assert.deepEqual(notices, ['Announcement posted', 'Failed to post announcement: Too many announcements',
    'Failed to post announcement: unknown error', 'Failed to post announcement: No response from server']);
});

test('a banner is uploaded first; a wrong type or a failed upload stops silently, keeping text and file', async () => {
  clientState.me.isAdmin = true;
  const cases = [
    { file: new File(['x'], 'notes.txt', { type: 'text/plain' }), script: undefined, posted: false },
    { file: png(), script: { status: 500, body: { error: 'disk full' } }, posted: false },
    { file: png(), script: { body: { error: 'Images only' } }, posted: false },
    { file: png(), script: undefined, posted: true },
  ];
  for (const c of cases) {
    socket.emitted.length = 0;
    resetNotifications();
    chat.state.script.uploadImage = c.script;
    setPendingFile('lobby', c.file);
    type('!with a banner');
    await sendComposer('lobby', editor());
    const post = sent().find(([e]) => e === 'post-announcement');
    assert.equal(!!post, c.posted, c.file.name);
    if (c.posted) {
      assert.match(post[1].bannerUrl, /^\/uploads\/[\w-]+\.png$/);
      assert.equal(post[1].message, 'with a banner');
      assert.equal(roomState('lobby').pendingFile, null, 'the bar is cleared');
    } else {
      assert.equal(roomState('lobby').pendingFile, c.file, 'the file stays');
      assert.equal(input().textContent, '!with a banner', 'the text stays');
      assert.equal(lastNotice(), null, 'no notice');
    }
  }
  const upload = chat.log.filter((e) => e.path === '/api/upload').at(-1);
  assert.match(upload.headers.authorization, /^Bearer [0-9a-f]+$/);
  assert.match(upload.body, /name="image"; filename="banner.png"/);
});

test('a whisper, a quote and a file after the text', async () => {
  startWhisper('lobby', { id: 2, username: 'river' });
  assert.equal(input().dataset.placeholder, 'Whisper to river…');
  assert.equal($('room-float-whisper-name-lobby').textContent, 'river');
  type('psst');
  await sendComposer('lobby', editor());
  assert.deepEqual(sent(), [['whisper-message', { code: 'lobby', targetUserId: 2, content: 'psst' }]]);
  assert.equal(roomState('lobby').whisperTarget, null);
  assert.equal(input().dataset.placeholder, 'Message…');
  assert.equal($('room-float-whisper-bar-lobby').style.display, 'none');

  socket.emitted.length = 0;
  startWhisper('lobby', { id: 2, username: 'river' });
  quoteMessage('lobby', { id: 41, username: '<b>river</b>', text: 'x'.repeat(70) });
  assert.equal(roomState('lobby').whisperTarget, null, 'a quote ends the whisper');
  assert.equal($('room-float-reply-name-lobby').textContent, '<b>river</b>');
  assert.equal($('room-float-reply-preview-lobby').textContent, `${'x'.repeat(60)}…`);
  type('agreed');
  setPendingFile('lobby', png());
  assert.equal($('room-float-file-queue-bar-lobby').querySelector('.file-queue-remove').title, 'Remove');
  await sendComposer('lobby', editor());
  const [first, second] = sent();
  assert.deepEqual(first, ['send-message', { code: 'lobby', content: 'agreed', replyTo: 41 }]);
  assert.equal(second[0], 'send-message');
  assert.match(second[1].content, /^\/uploads\/[\w-]+\.png$/, 'the file goes after the text');
  assert.equal(roomState('lobby').replyingTo, null);
  assert.equal($('room-float-file-queue-bar-lobby').style.display, 'none');
});

test('a GIF the picker posts while quoting goes as a reply to that message, once; no socket, room or address sends nothing', async () => {
  startComposers();
  startGifHost();
  // What the GIF page scripts reach the client through.
  const host = window.__gifHost;
  quoteMessage('lobby', { id: 41, username: 'river', text: 'look' });
  assert.equal(host.sendRoom('music', '/gifs/elsewhere.gif'), true);
  assert.equal($('room-float-reply-bar-lobby').style.display, '', 'a GIF to another room leaves the quote');
  assert.equal(host.sendRoom('lobby', '/gifs/cat.gif'), true);
  assert.equal(host.sendRoom('lobby', '/gifs/dog.gif'), true);
  assert.deepEqual(sent(), [
    ['send-message', { code: 'music', content: '/gifs/elsewhere.gif' }],
    ['send-message', { code: 'lobby', content: '/gifs/cat.gif', replyTo: 41 }],
    ['send-message', { code: 'lobby', content: '/gifs/dog.gif' }],
  ]);
  assert.equal($('room-float-reply-bar-lobby').style.display, 'none', 'the quote went with the GIF');

  socket.emitted.length = 0;
  quoteMessage('lobby', { id: 42, username: 'river', text: 'again' });
  for (const [what, code, content, s] of [['no address', 'lobby', '', socket], ['no room', '', '/gifs/cat.gif', socket],
    ['no socket', 'lobby', '/gifs/cat.gif', null]]) {
    clientState.socket = s;
    assert.equal(host.sendRoom(code, content), false, what);
  }
  assert.deepEqual(sent(), []);
  assert.equal(roomState('lobby').replyingTo?.id, 42, 'a GIF that did not go leaves the quote');
  clientState.socket = socket;

  // The session's own token first, the remembered one after it.
  sessionStorage.setItem('zomel_token', 'tab');
  localStorage.setItem('zomel_token', 'kept');
  assert.equal(host.token(), 'tab');
  sessionStorage.removeItem('zomel_token');
  assert.equal(host.token(), 'kept');
  localStorage.removeItem('zomel_token');
  assert.equal(host.token(), '');
});

test('without any socket the text stays and a warning says why; a dropped socket still takes it', async () => {
  clientState.socket = null;
  type('are you there');
  assert.equal(await sendComposer('lobby', editor()), 'offline');
  assert.equal(input().textContent, 'are you there');
  assert.deepEqual([notifications.list[0].title, lastNotice()], ['Warning', 'Not connected to the server.']);

  clientState.socket = socket;
  socket.connected = false;
  assert.equal(await sendComposer('lobby', editor()), 'sent');
  assert.deepEqual(sent(), [['send-message', { code: 'lobby', content: 'are you there' }]]);
});

test('an announcement on a dropped socket is handed to it like a message, and its answer comes when the connection is back', async () => {
  clientState.me.isAdmin = true;
  socket.connected = false;
  resetNotifications();
  type('!back soon');
  assert.equal(await sendComposer('lobby', editor()), 'announced');
  assert.deepEqual(sent(), [['post-announcement', { message: 'back soon' }]]);
  assert.equal(input().textContent.replaceAll('\u200B', ''), '', 'cleared as a message is');
  await flush();
  assert.equal(lastNotice(), null, 'not refused while it waits');
  socket.emitted.find((e) => e.event === 'post-announcement').ack({ success: true });
  assert.equal(lastNotice(), 'Announcement posted');
});

// Each row: the own record, and whether "!" text is an announcement and a card offers the rescind.
const ANNOUNCERS = [
  [{ isAdmin: true }, true],
  [{ permissions: ['announcement'] }, true],
  [{ permissions: [{ name: 'announcement' }] }, true],
  [{ permissions: ['*'] }, true],
  [{ permissions: [{ name: '*' }] }, true],
  [{ permissions: ['announcements', { name: 'moderate' }, null] }, false],
  [{ permissions: 'announcement' }, false],
];

test('one rule decides who announces from the composer and who may rescind a card', async () => {
  const got = [];
  for (const [i, [me]] of ANNOUNCERS.entries()) {
    socket.emitted.length = 0;
    clientState.me = { id: 1, username: 'demo', ...me };
    type('!hello');
    await sendComposer('lobby', editor());
    runFeatures('global-announcement', { id: 100 + i, content: 'notice' });
    const card = document.querySelector(`#room-float-messages-lobby [data-announcement-id="${100 + i}"]`);
    got.push([sent()[0][0] === 'post-announcement', !!card.querySelector('.announcement-rescind')]);
  }
  assert.deepEqual(got, ANNOUNCERS.map(([, may]) => [may, may]));
});

test('typing is signalled at most once every 2 s, and only while connected', () => {
  mock.timers.reset();
  mock.timers.enable({ apis: ['Date', 'setTimeout'], now: 1_000_000 });
  const typed = () => socket.emitted.filter((e) => e.event === 'typing').length;
  const key = () => input().dispatchEvent(new window.Event('input', { bubbles: true }));
  for (let i = 0; i < 10; i++) { key(); mock.timers.tick(150); }
  assert.equal(typed(), 1, 'a burst of 1.5 s');
  mock.timers.tick(600);
  key();
  assert.equal(typed(), 2, 'past 2 s');
  mock.timers.tick(2500);
  socket.connected = false;
  key();
  assert.equal(typed(), 2, 'not while disconnected');
  assert.deepEqual(socket.emitted.find((e) => e.event === 'typing').payload, { code: 'lobby' });
});

test('keys: Escape cancels the quote, then the whisper; Enter sends, Shift+Enter does not', async () => {
  const keydown = (key, extra = {}) => input().dispatchEvent(new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }));
  startWhisper('lobby', { id: 2, username: 'river' });
  roomState('lobby').replyingTo = { id: 5, username: 'river' };
  keydown('Escape');
  assert.equal(roomState('lobby').replyingTo, null);
  assert.deepEqual(roomState('lobby').whisperTarget, { id: 2, username: 'river' });
  keydown('Escape');
  assert.equal(roomState('lobby').whisperTarget, null);
  type('line');
  keydown('Enter', { shiftKey: true });
  await flush();
  assert.deepEqual(sent(), []);
  keydown('Enter');
  await flush();
  assert.deepEqual(sent(), [['send-message', { code: 'lobby', content: 'line' }]]);
});

test('suggestions: ":a" shows none, ":sm" some, a blank or "=" names none, ten at most', () => {
  setCustomEmoji([
    { name: 'smirk_cat', code: ':smirk_cat:', url: '/uploads/s.png' },
    { name: '=smug', code: '=smug=', url: '/uploads/m.png' },
    ...Array.from({ length: 12 }, (_, i) => ({ name: `happy${i}`, code: '', url: `/uploads/h${i}.png` })),
  ]);
  const rows = [
    ['hi :a', null, []],
    ['hi :sm', 'sm', ['smirk_cat', 'smiley', 'smile', 'sweat']],
    ['hi :sm ile', null, []],
    ['no colon', null, []],
  ];
  for (const [before, query, first] of rows) {
    assert.equal(emojiQuery(before), query, before);
    if (query) assert.deepEqual(emojiCandidates(query).slice(0, 4).map((c) => c.name.split(' ')[0]), first, before);
  }
  const happy = emojiCandidates('happy');
  assert.equal(happy.length, 10);
  assert.ok(happy.every((c) => c.kind === 'custom'));
  assert.deepEqual(happy.map((c) => c.value).slice(0, 2), [':happy0:', ':happy1:'], 'no code: the colon form');
  assert.ok(!emojiCandidates('smug').some((c) => c.name === '=smug'), '"=" names are left out');
  const smile = emojiCandidates('smile').find((c) => c.kind === 'standard');
  assert.deepEqual([smile.value, smile.code], ['😃', ':smiley:'], 'a standard emoji shows its first keyword as the code');
});

test('the suggestion list in the composer: shown on input, moved with the arrows, picked with Enter', () => {
  setCustomEmoji([{ name: 'smirk_cat', code: ':smirk_cat:', url: '/uploads/s.png' }]);
  const list = $('room-float-emoji-ac-lobby');
  input().replaceChildren(document.createTextNode('hey :smi'));
  const r = document.createRange();
  r.setStart(input().firstChild, 8);
  document.getSelection().removeAllRanges();
  document.getSelection().addRange(r);
  input().dispatchEvent(new window.Event('input', { bubbles: true }));
  assert.equal(list.style.display, '');
  assert.equal(list.querySelector('.emoji-ac-title').textContent, 'Emoji suggestions');
  const items = [...list.querySelectorAll('.room-emoji-ac-item')];
  assert.equal(items.length, emojiCandidates('smi').length);
  assert.equal(list.querySelector('.emoji-ac-count').textContent, String(items.length));
  assert.ok(items[0].classList.contains('active'));
  input().dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true, cancelable: true }));
  assert.ok(items.at(-1).classList.contains('active'), 'the highlight wraps');
  input().dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
  input().dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  assert.equal(input().textContent, 'hey :smirk_cat: ');
  assert.equal(list.style.display, 'none');
  assert.ok(!sent().some(([e]) => e === 'send-message'), 'Enter picked, it did not send');
});

// Puts text into the room composer with the caret (collapsed, or over the last `over` characters) at
// its end, as the user typed it, and returns the suggestion list.
function typeForSuggestions(text, over = 0) {
  input().replaceChildren(document.createTextNode(text));
  const r = document.createRange();
  r.setStart(input().firstChild, text.length - over);
  r.setEnd(input().firstChild, text.length);
  document.getSelection().removeAllRanges();
  document.getSelection().addRange(r);
  input().dispatchEvent(new window.Event('input', { bubbles: true }));
  return $('room-float-emoji-ac-lobby');
}

test('what a suggestion shows: the custom picture by any case of its name, a standard emoji\'s character, never an unsafe address', () => {
  setCustomEmoji([
    { name: 'PartyCat', code: ':partycat:', url: '/uploads/p.png', size: 'l' },
    { name: 'partybad', code: ':partybad:', url: 'javascript:alert(1)' },
  ]);
  const rows = [...typeForSuggestions('so :party').querySelectorAll('.room-emoji-ac-item')].map((b) => {
    const img = b.querySelector('.emoji-ac-preview img');
    return [b.querySelector('.emoji-ac-preview').textContent, img && [img.getAttribute('src'), img.alt, img.className],
      b.querySelector('.emoji-ac-name').textContent, b.querySelector('.emoji-ac-code').textContent];
  });
  assert.deepEqual(rows.slice(0, 2), [
    ['', [`${chat.url}/uploads/p.png`, 'PartyCat', 'custom-emoji size-l'], 'PartyCat', ':partycat:'],
    ['', null, 'partybad', ':partybad:'],
  ]);
  assert.deepEqual(rows.slice(2).map(([shown, , , code]) => [shown, code]).find(([, code]) => code === ':tada:'), ['🎉', ':tada:']);
  assert.equal(typeForSuggestions('so :party', 3).style.display, 'none', 'text marked over the query shows nothing');
});

// Typed text in pieces, as the editor holds it after formatting or a paste (zero-width spaces where
// the caret crossed a format), and the caret in one piece or after them all.
const CARETS = [
  ['one piece', ['hey :smi'], (nodes) => [nodes[0], 8]],
  ['two pieces with a zero-width space', ['hey :s', 'm\u200Bi'], (nodes) => [nodes[1], 3]],
  ['the caret after the pieces', ['hey :', 'smi'], () => [input(), 2]],
];

test('a suggestion picked by a click replaces the typed ":" word, across the pieces the editor holds', () => {
  setCustomEmoji([{ name: 'smirk_cat', code: ':smirk_cat:', url: '/uploads/s.png' }]);
  for (const [name, pieces, caret] of CARETS) {
    const nodes = pieces.map((t) => document.createTextNode(t));
    input().replaceChildren(...nodes);
    const r = document.createRange();
    r.setStart(...caret(nodes));
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(r);
    input().dispatchEvent(new window.Event('input', { bubbles: true }));
    const item = $('room-float-emoji-ac-lobby').querySelector('.room-emoji-ac-item');
    const down = new window.MouseEvent('mousedown', { bubbles: true, cancelable: true });
    item.dispatchEvent(down);
    assert.equal(down.defaultPrevented, true, `${name}: pressing a suggestion leaves the caret in the editor`);
    item.click();
    assert.equal(input().textContent.replaceAll('\u200B', ''), 'hey :smirk_cat: ', name);
    assert.equal($('room-float-emoji-ac-lobby').style.display, 'none', name);
  }
});

test('keys while suggestions show: Escape closes them before it ends the quote, Enter while composing a character does nothing', async () => {
  setCustomEmoji([{ name: 'smirk_cat', code: ':smirk_cat:', url: '/uploads/s.png' }]);
  const list = $('room-float-emoji-ac-lobby');
  const keydown = (key, extra = {}) => {
    const e = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra });
    input().dispatchEvent(e);
    return e;
  };
  assert.equal(keydown('ArrowDown').defaultPrevented, false, 'without suggestions the arrows move the caret');
  quoteMessage('lobby', { id: 41, username: 'river', text: 'earlier' });
  typeForSuggestions('hey :smi');
  keydown('Enter', { isComposing: true });
  await flush();
  assert.deepEqual([list.style.display, input().textContent], ['', 'hey :smi'], 'composing: nothing picked');
  keydown('Escape');
  assert.deepEqual([list.style.display, roomState('lobby').replyingTo?.id], ['none', 41], 'the list closes, the quote stays');
  keydown('Escape');
  assert.equal(roomState('lobby').replyingTo, null, 'then Escape ends the quote');
  keydown('Enter', { isComposing: true });
  await flush();
  assert.ok(!sent().some(([e]) => e === 'send-message'), 'Enter while composing sends nothing');
  keydown('Enter');
  await flush();
  assert.deepEqual(sent().filter(([e]) => e === 'send-message'), [['send-message', { code: 'lobby', content: 'hey :smi' }]], 'Enter sends, not as a reply');
});

// The composer's own controls, clicked as a user does; each row checks what the server is sent and
// what the window shows afterwards.
const part = (name) => $(`room-float-${name}-lobby`);
// A pressed button takes the focus, as it does in the browser.
const click = (name) => { part(name).focus(); part(name).click(); };
const textFile = () => new File([new Uint8Array([1, 2, 3])], 'notes.txt', { type: 'text/plain' });
function choose(file) {
  Object.defineProperty(part('file-input'), 'files', { value: [file], configurable: true });
  part('file-input').dispatchEvent(new window.Event('change'));
}
function drag(type, files) {
  const e = new window.Event(type, { bubbles: true, cancelable: true });
  e.dataTransfer = { types: files ? ['Files'] : ['text/plain'], files: files || [] };
  part('body').dispatchEvent(e);
  return e;
}
function paste({ files = [], html = '', text = '' }) {
  const e = new window.Event('paste', { bubbles: true, cancelable: true });
  e.clipboardData = { files, getData: (kind) => (kind === 'text/html' ? html : kind === 'text/plain' ? text : '') };
  input().focus();
  input().dispatchEvent(e);
  return e;
}
const shownText = () => input().textContent.replaceAll('\u200B', '');

const CONTROLS = [
  { name: 'the send button sends the text and clears the editor', act: () => { type('hello there'); click('send-btn'); },
    sent: [['send-message', { code: 'lobby', content: 'hello there' }]],
    then: () => {
      assert.equal(shownText(), '');
      assert.equal(document.activeElement, input());
    } },
  { name: 'the send button with nothing typed sends nothing', act: () => { type('   '); click('send-btn'); }, sent: [] },
  { name: 'the reply bar\'s × ends the quote: the next send is a plain message', act: () => {
    quoteMessage('lobby', { id: 41, username: 'river', text: 'earlier' });
    assert.equal(part('reply-bar').style.display, '');
    click('reply-cancel');
    assert.equal(part('reply-bar').style.display, 'none');
    type('no quote');
    click('send-btn');
  }, sent: [['send-message', { code: 'lobby', content: 'no quote' }]] },
  { name: 'the whisper bar\'s × ends the whisper: the placeholder is back and the text goes to the room', act: () => {
    startWhisper('lobby', { id: 2, username: 'river' });
    click('whisper-cancel');
    assert.equal(part('whisper-bar').style.display, 'none');
    assert.equal(input().dataset.placeholder, 'Message…');
    type('to everyone');
    click('send-btn');
  }, sent: [['send-message', { code: 'lobby', content: 'to everyone' }]] },
  { name: 'attach opens the file chooser; the chosen file waits in the bar and goes with the next send', act: async () => {
    let opened = 0;
    part('file-input').addEventListener('click', () => { opened += 1; });
    click('attach-btn');
    assert.equal(opened, 1, 'the chooser');
    choose(textFile());
    assert.deepEqual([part('file-queue-bar').style.display, part('file-queue-bar').textContent], ['', '📎 notes.txt×']);
    assert.equal(document.activeElement, input());
    click('send-btn');
  }, sent: [['send-message', { code: 'lobby', content: '[file:notes.txt](/uploads/*|3 B)' }]],
  then: () => assert.equal(part('file-queue-bar').style.display, 'none', 'the bar is emptied') },
  { name: 'the bar\'s × takes the file back: the next send sends nothing', act: () => {
    choose(textFile());
    part('file-queue-bar').querySelector('.file-queue-remove').click();
    assert.equal(part('file-queue-bar').style.display, 'none');
    click('send-btn');
  }, sent: [] },
  { name: 'a later file replaces the waiting one; a waiting picture opens in the image viewer', act: () => {
    globalThis.URL.createObjectURL ??= () => 'blob:x';
    globalThis.URL.revokeObjectURL ??= () => {};
    choose(textFile());
    choose(png());
    assert.equal(part('file-queue-bar').querySelectorAll('.file-queue-item').length, 1);
    const thumb = part('file-queue-bar').querySelector('.file-queue-thumb');
    assert.equal(thumb.title, 'Click to preview');
    thumb.click();
  }, sent: [], then: () => assert.equal($('image-lightbox').style.display, 'flex') },
  { name: 'files dragged over the body mark it; dropped, the file waits in the bar', act: () => {
    assert.equal(drag('dragover').defaultPrevented, false, 'a drag of text is the page\'s');
    assert.equal(drag('dragover', [textFile()]).defaultPrevented, true);
    assert.ok(part('body').classList.contains('drag-over'));
    assert.equal(drag('drop', [textFile()]).defaultPrevented, true);
  }, sent: [], then: () => {
    assert.ok(!part('body').classList.contains('drag-over'));
    assert.equal(part('file-queue-bar').textContent, '📎 notes.txt×');
  } },
  { name: 'a pasted GIF file wins over another picture and waits in the bar', act: () => {
    const gif = new File([new Uint8Array([1])], 'fun.gif', { type: 'image/gif' });
    assert.equal(paste({ files: [png(), gif], text: 'ignored' }).defaultPrevented, true);
    assert.equal(roomState('lobby').pendingFile, gif);
    assert.equal(shownText(), '', 'nothing typed');
  }, sent: [] },
  { name: 'pasted markup goes in cleaned, with its formatting; a pasted GIF picture as its address', act: () => {
    paste({ html: '<p><b>bold</b> <script>bad()</script><span style="color:#ff0000">red</span></p>', text: 'bold red' });
    assert.equal(input().innerHTML, '<b>bold</b> <span style="color: rgb(255, 0, 0);">red</span>');
    click('send-btn');
  }, sent: [['typing', { code: 'lobby' }], ['send-message', { code: 'lobby', content: '[b]bold[/b] [color=#ff0000]red[/color]' }]],
  then: () => {
    paste({ html: '<img class="custom-emoji" src="https://x.example/e.gif"><img src="https://media.example/cat.gif?w=1">' });
    assert.equal(shownText(), 'https://media.example/cat.gif?w=1');
  } },
  { name: 'the emoji button opens the picker; a choice goes in at the caret; the button or a click outside closes it', act: () => {
    click('emoji-btn');
    const picker = part('emoji-picker');
    assert.equal(picker.style.display, '');
    const search = picker.querySelector('.emoji-picker-search');
    assert.equal(search.placeholder, 'Search emojis…');
    search.value = 'grinning';
    search.dispatchEvent(new window.Event('input'));
    picker.querySelector('.emoji-picker-grid .emoji-picker-cell').click();
    assert.equal(shownText(), '😀');
    click('emoji-btn');
    assert.equal(picker.style.display, 'none', 'the button closes it again');
    click('emoji-btn');
    document.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    assert.equal(picker.style.display, 'none', 'a click outside closes it');
    click('send-btn');
  }, sent: [['typing', { code: 'lobby' }], ['send-message', { code: 'lobby', content: '😀' }]] },
];

for (const c of CONTROLS) {
  test(`the room composer, clicked: ${c.name}`, async () => {
    await c.act();
    await flush();
    const got = sent().map(([event, payload]) => (typeof payload?.content === 'string'
      ? [event, { ...payload, content: payload.content.replace(/\/uploads\/[^|)]+/, '/uploads/*') }] : [event, payload]));
    assert.deepEqual(got, c.sent, 'sent to the server');
    await c.then?.();
  });
}

// What a paste puts into the composer: a picture file waits in the bar, a GIF picture's address goes in
// as text, other markup only as far as the cleaning keeps it, and the plain text when nothing is left of
// the markup. The browser's own paste never runs. Each row: the clipboard, then the editor's markup
// afterwards and the file waiting in the bar.
const PASTES = (server) => [
  ['a file that is no picture is left; its text goes in', { files: [textFile()], text: 'just words' }, 'just words', null],
  ['of two pictures the first', { files: [png(), new File([new Uint8Array([1])], 'b.webp', { type: 'image/webp' })], text: 'x' }, '', 'banner.png'],
  ['a GIF address in capitals, with a fragment', { html: '<img src="https://media.example/Cat.GIF#frame2">', text: 'no' },
    'https://media.example/Cat.GIF#frame2', null],
  ['a GIF over plain http', { html: '<img src="http://media.example/cat.gif">', text: 'no' }, 'http://media.example/cat.gif', null],
  ['a relative address that names a web address is none', { html: '<img src="/go?to=https://media.example/cat.gif">', text: 'kept' },
    'kept', null],
  ['a GIF that is no web address is no address; nothing of the markup is left', { html: '<img src="/local/cat.gif">', text: 'alt text' },
    'alt text', null],
  ['".gifv" is no GIF', { html: '<img src="https://media.example/cat.gifv">', text: 'fallback' }, 'fallback', null],
  ['markup of line breaks and scripts only gives the text', { html: '<br><script>x()</script>', text: 'plain' }, 'plain', null],
  ['another server\'s emoji goes in as its code', { html: '<img class="custom-emoji" src="https://x.example/e.gif" title=":wave:">' },
    ':wave:', null],
  ['the server\'s own emoji stays a picture, with its own classes and texts only',
    { html: `<img class="custom-emoji big" src="${server}/uploads/e.png" alt="smile" onerror="x()">` },
    `<img class="custom-emoji" src="${server}/uploads/e.png" alt="smile">`, null],
  ['bold from weight 600 and "bolder", not 599', { html: '<span style="font-weight:600">a</span><span style="font-weight:599">b</span>' +
    '<span style="font-weight:bolder">c</span>' }, '<span style="font-weight: bold;">a</span>b<span style="font-weight: bold;">c</span>', null],
  ['italic, underline and the chat\'s own sizes; other sizes go', { html: '<span style="font-style:italic">i</span>' +
    '<span style="text-decoration-line:underline">u</span><span style="font-size:17.55px">m</span><span style="font-size:18px">x</span>' },
  '<span style="font-style: italic;">i</span><span style="text-decoration: underline;">u</span><span style="font-size: 17.55px;">m</span>x', null],
  ['a font\'s colour when it is one; bold, italic and underline tags; links as their text',
    { html: '<font color="red">r</font><font color="url(x)">n</font><strong>s</strong><em>e</em><u>u</u><a href="https://x">link</a>' },
    '<span style="color: red;">r</span>n<strong>s</strong><em>e</em><u>u</u>link', null],
  ['blocks are lines, the source\'s own line ends are spaces', { html: '<div>one</div><div>two</div><p>a\r\n\tb</p>' }, 'one<br>two<br>a b', null],
  ['blanks and line breaks at both ends go, also inside bold and italic', { html: '<b> </b><br>\u200B text <br><i><br> </i>' }, 'text', null],
  ['a zero-width space is a blank too', { html: '<b>\u200B</b><br>text' }, 'text', null],
  ['styles, frames, drawings and formulas go with what they hold',
    { html: '<style>p{}</style><iframe></iframe><svg><text>v</text></svg><math>m</math>ok' }, 'ok', null],
];

test('pasting into the room composer: pictures, GIF addresses, cleaned markup, or the text', () => {
  assert.equal(paste({}).defaultPrevented, true);
  assert.deepEqual([input().innerHTML, sent()], ['', []], 'an empty clipboard puts nothing in and signals no typing');
  for (const [name, clipboard, markup, file] of PASTES(chat.url)) {
    roomState('lobby').pendingFile = null;
    input().replaceChildren();
    assert.equal(paste(clipboard).defaultPrevented, true, `${name}: the browser's paste does not run`);
    assert.deepEqual([input().innerHTML, roomState('lobby').pendingFile?.name ?? null], [markup, file], name);
  }
});

// The toolbar's own buttons pressed with the caret in the empty composer: the words typed next are
// sent in that format, and the buttons show it. Each row: the buttons pressed, the markup sent, the
// buttons lit before typing.
const TOOLBAR = [
  [['Bold'], '[b]words[/b]', ['Bold', 'Normal text']],
  [['Italic', 'Underline'], '[u][i]words[/i][/u]', ['Italic', 'Underline', 'Normal text']],
  [['Bold', 'Bold'], 'words', ['Normal text']],
  [['Large text'], '[size=m]words[/size]', ['Large text']],
  [['Extra large text', 'Normal text'], 'words', ['Normal text']],
  [['Bold', 'Extra large text', 'Italic'], '[size=l][i][b]words[/b][/i][/size]', ['Bold', 'Italic', 'Extra large text']],
];

test('the formatting toolbar\'s buttons format the words typed next and show what is on', async () => {
  const button = (title) => part('fmt-toolbar').querySelector(`[title="${title}"]`);
  for (const [presses, markup, lit] of TOOLBAR) {
    socket.emitted.length = 0;
    input().replaceChildren();
    editor().applyDefault({});
    input().focus();
    for (const title of presses) assert.equal(press(button(title)).defaultPrevented, false, `${title}: the click goes through`);
    assert.deepEqual([...part('fmt-toolbar').querySelectorAll('.rt-btn.active')].map((b) => b.title), lit, presses.join(', '));
    editor().insertText('words');
    click('send-btn');
    await flush();
    assert.deepEqual(sent().filter(([e]) => e === 'send-message').map(([, p]) => p.content), [markup], presses.join(', '));
  }
  const down = new window.MouseEvent('mousedown', { bubbles: true, cancelable: true });
  button('Large text').dispatchEvent(down);
  assert.equal(down.defaultPrevented, true, 'a press on the toolbar leaves the caret and marked words where they are');
  // The format chosen stays for the messages after.
  socket.emitted.length = 0;
  input().replaceChildren();
  editor().applyDefault({});
  input().focus();
  press(button('Bold'));
  for (const words of ['one', 'two']) {
    editor().insertText(words);
    click('send-btn');
    await flush();
  }
  assert.deepEqual(sent().filter(([e]) => e === 'send-message').map(([, p]) => p.content), ['[b]one[/b]', '[b]two[/b]']);
});

// The formatting toolbar's font menu and colour picker, opened and chosen from as a user does (a press
// is a mouse down and up, then the click), with the caret in the empty composer: what the menu shows, and the markup the next words are sent in.
const tool = (cmd) => part('fmt-toolbar').querySelector(`[data-cmd="${cmd}"]`);
const fontMenu = () => document.querySelector('.rt-font-menu');
const picker = () => document.querySelector('.fmt-color-picker');
const pickerButton = (title) => [...picker().querySelectorAll('button')].find((b) => b.title === title);
const hexKey = (value, k = 'Enter') => {
  const hex = picker().querySelector('.fmt-color-hex');
  hex.value = value;
  hex.dispatchEvent(new window.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
};

const FORMAT_MENUS = [
  { name: 'the font menu lists Default and the chat fonts, marks the current one and sets the chosen font', act: () => {
    press(tool('font'));
    assert.equal(fontMenu().querySelector('.rt-font-menu-title').textContent, 'Font');
    assert.deepEqual([...fontMenu().querySelectorAll('.rt-font-item')].map((b) => b.textContent),
      ['Default✓', 'Great Vibes', 'Priestacy', 'Rustic Roadway', 'Segoe Print']);
    assert.deepEqual([...fontMenu().querySelectorAll('.rt-font-label')].map((l) => l.style.fontFamily.split(',')[0]),
      ['', '"Great Vibes"', 'Priestacy', '"Rustic Roadway"', '"Segoe Print"'], 'each font named in itself');
    [...fontMenu().querySelectorAll('.rt-font-item')][1].click();
    assert.equal(fontMenu(), null, 'a choice closes it');
    assert.ok(tool('font').classList.contains('active'));
    press(tool('font'));
    assert.equal(fontMenu().querySelector('.rt-font-item.active').textContent, 'Great Vibes✓');
    press(tool('font'));
    assert.equal(fontMenu(), null, 'the button closes it again');
  }, markup: '[font=vibes]words[/font]' },
  { name: 'a click outside the font menu closes it without a choice', act: () => {
    press(tool('font'));
    document.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    assert.equal(fontMenu(), null);
  }, markup: 'words' },
  { name: 'a palette swatch colours the next words and closes the picker', act: () => {
    press(tool('color'));
    assert.deepEqual([picker().querySelector('.fmt-color-title').textContent, picker().querySelector('.fmt-color-current').textContent],
      ['Text Color', 'Default']);
    assert.equal(picker().querySelectorAll('.fmt-color-grid .fmt-color-swatch').length, 10, '"Default color" and the palette');
    pickerButton('Sky Blue').click();
    assert.equal(picker(), null);
    assert.equal(tool('color').querySelector('.rt-color-bar').style.background, 'rgb(180, 212, 248)');
  }, markup: '[color=#b4d4f8]words[/color]' },
  { name: 'a hex without "#" takes one on Enter; one that is no colour keeps the picker open', act: () => {
    press(tool('color'));
    hexKey('12zz');
    assert.ok(picker(), 'not a colour: still open');
    hexKey('00FF00', 'a');
    assert.ok(picker(), 'only Enter takes the typed colour');
    hexKey('FF0000');
    assert.equal(picker(), null);
  }, markup: '[color=#ff0000]words[/color]' },
  { name: '"Default color" takes the colour away again', act: () => {
    press(tool('color'));
    pickerButton('Mint Green').click();
    press(tool('color'));
    assert.equal(picker().querySelector('.fmt-color-current').textContent, 'Mint Green');
    pickerButton('Default color').click();
  }, markup: 'words' },
  { name: 'custom colours: "+" adds the typed one, its swatch chooses it, "×" removes it', act: () => {
    press(tool('color'));
    assert.equal(picker().querySelector('.fmt-color-custom').style.display, 'none', 'none yet');
    picker().querySelector('.fmt-color-hex').value = '#123456';
    pickerButton('Add to custom colors').click();
    assert.equal(picker().querySelector('.fmt-color-section').textContent, 'Custom (1/5)');
    assert.deepEqual(JSON.parse(localStorage.getItem('zomel_fmt_custom_colors')), ['#123456']);
    pickerButton('Remove').click();
    assert.equal(picker().querySelector('.fmt-color-custom').style.display, 'none');
    assert.deepEqual(JSON.parse(localStorage.getItem('zomel_fmt_custom_colors')), []);
    picker().querySelector('.fmt-color-hex').value = 'abcdef';
    pickerButton('Add to custom colors').click();
    pickerButton('#ABCDEF').click();
  }, markup: '[color=#abcdef]words[/color]' },
  { name: 'the free colour applies while it changes and leaves the picker open', act: () => {
    press(tool('color'));
    const free = picker().querySelector('.fmt-color-free');
    free.value = '#00ff00';
    free.dispatchEvent(new window.Event('input'));
    assert.ok(picker());
    assert.equal(picker().querySelector('.fmt-color-current').textContent, '#00FF00');
    document.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    assert.equal(picker(), null, 'a click outside closes it');
  }, markup: '[color=#00ff00]words[/color]' },
  { name: 'a typed hex applies when the box is left, and the picker stays open', act: () => {
    press(tool('color'));
    const hex = picker().querySelector('.fmt-color-hex');
    hex.value = ' 336699 ';
    hex.dispatchEvent(new window.Event('change'));
    assert.equal(picker().querySelector('.fmt-color-current').textContent, '#336699');
    hex.value = 'nope';
    hex.dispatchEvent(new window.Event('change'));
    assert.equal(picker().querySelector('.fmt-color-current').textContent, '#336699', 'no colour: nothing changes');
    document.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  }, markup: '[color=#336699]words[/color]' },
  { name: '"+" with the hex box empty keeps the free colour', act: () => {
    press(tool('color'));
    picker().querySelector('.fmt-color-free').value = '#00aa00';
    pickerButton('Add to custom colors').click();
    assert.deepEqual(JSON.parse(localStorage.getItem('zomel_fmt_custom_colors')), ['#00aa00']);
    pickerButton('#00AA00').click();
  }, markup: '[color=#00aa00]words[/color]' },
  { name: 'the picker opens on the current colour: its swatch marked, the free colour set to it', act: () => {
    press(tool('color'));
    const marked = () => [...picker().querySelectorAll('.fmt-color-swatch.active')].map((b) => b.title);
    assert.deepEqual([marked(), picker().querySelector('.fmt-color-free').value], [['Default color'], '#000000']);
    pickerButton('Mint Green').click();
    press(tool('color'));
    assert.deepEqual([marked(), picker().querySelector('.fmt-color-free').value], [['Mint Green'], '#b4f8c8']);
    assert.equal(pickerButton('Mint Green').style.background, 'rgb(180, 248, 200)', 'the swatch shows its colour');
    // A press on any entry leaves the caret and the selection in the editor.
    for (const b of [pickerButton('Mint Green'), pickerButton('Add to custom colors')]) {
      const down = new window.MouseEvent('mousedown', { bubbles: true, cancelable: true });
      b.dispatchEvent(down);
      assert.equal(down.defaultPrevented, true, b.title);
    }
    pickerButton('Mint Green').click();
  }, markup: '[color=#b4f8c8]words[/color]' },
  { name: 'a press on a font entry leaves the caret in the editor', act: () => {
    press(tool('font'));
    const item = [...fontMenu().querySelectorAll('.rt-font-item')][2];
    const down = new window.MouseEvent('mousedown', { bubbles: true, cancelable: true });
    item.dispatchEvent(down);
    assert.equal(down.defaultPrevented, true);
    assert.ok(fontMenu(), 'a press inside is no click outside');
    item.click();
  }, markup: '[font=priestacy]words[/font]' },
];

for (const c of FORMAT_MENUS) {
  test(`the formatting menus: ${c.name}`, async () => {
    localStorage.removeItem('zomel_fmt_custom_colors');
    input().focus();
    c.act();
    editor().insertText('words');
    click('send-btn');
    await flush();
    assert.deepEqual(sent().filter(([e]) => e === 'send-message').map(([, p]) => p.content), [c.markup]);
  });
}
