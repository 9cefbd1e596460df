// Chat text style and the default room settings in jsdom: palettes by theme, custom colours, font
// faces from server data, the font loader against the test server, user colours, text effects and
// recolouring, and the "preferences" the server sends.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { startServer } from '../server/server.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { chatFonts, fontFamily, setChatFonts } from '../../web/native/messages/chat-fonts.js';
import { RichTextEditor } from '../../web/native/chat/rich-text-editor.js';
import {
  addCustomColour, colourLabel, customColours, fontFaceRule, loadChatFonts, palette, removeCustomColour,
  writeFontFaces,
} from '../../web/native/chat/text-style.js';
import { textEffectClasses } from '../../web/native/identity/identity.js';
import { colourStudioBridge } from '../../web/native/state/colour-studio-bridge.js';
import { startTextStyle } from '../../web/native/chat/text-style-events.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { receivePreferences, saveDefaultRoomSettings, startDefaultSettings } from '../../web/native/rooms/default-settings.js';
import { startComposers } from '../../web/native/rooms/composer-events.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { roomState } from '../../web/native/rooms/room-registry.js';
import { showRoomWindow } from '../../web/native/rooms/room-window.js';
import { messageLine } from '../../web/native/dm/dm-lines.js';
import { keepSeams } from './support/seams.mjs';

let chat;
before(async () => { chat = await startServer({ port: 0 }); });
after(() => chat.close());

installDom();
startRooms();
startComposers();
startTextStyle();
keepSeams();
const BUILT_IN = chatFonts();

roomTestHooks();
beforeEach(() => {
  installDom();
  resetClientState();
  resetNotifications();
  setChatFonts(BUILT_IN);
  ServerPicker.base = chat.url;
  chat.state.script.fonts = undefined;
});

test('the palette follows the theme; colour labels', () => {
  assert.equal(palette('zomel').length, 9);
  document.documentElement.setAttribute('data-theme', 'nord');
  assert.equal(palette()[0].label, 'White');
  assert.equal(colourLabel('#B4D4F8'), 'Sky Blue');
  document.documentElement.setAttribute('data-theme', 'chapel');
  assert.deepEqual([palette()[0].label, palette()[0].value], ['Near Black', '#111111'], 'a light theme switches the palette');
  assert.equal(colourLabel('#b4d4f8'), '#B4D4F8', 'outside the palette: the value in capitals');
  assert.equal(colourLabel(null), 'Default');
});

test('custom colours: five at most, newest first, one copy each', () => {
  for (const c of ['#111111', '#222222', '#333333', '#444444', '#555555']) addCustomColour(c);
  assert.deepEqual(addCustomColour('#666666'), ['#666666', '#555555', '#444444', '#333333', '#222222'], 'the oldest goes');
  assert.deepEqual(addCustomColour('#333333'), ['#333333', '#666666', '#555555', '#444444', '#222222'], 'a copy moves to the front');
  assert.deepEqual(addCustomColour('red'), customColours(), 'only #rrggbb is added');
  assert.deepEqual(removeCustomColour('#666666'), ['#333333', '#555555', '#444444', '#222222']);
  localStorage.setItem('zomel_fmt_custom_colors', '{broken');
  assert.deepEqual(customColours(), []);
});

test('font faces from server data: safe sources and families, known formats, else no face', () => {
  const rows = [
    [{ key: 'a', family: 'Great Vibes', src_url: '/fonts/a.ttf', format: 'truetype' },
      `@font-face{font-family:"Great Vibes";src:url("${chat.url}/fonts/a.ttf") format("truetype");font-weight:400;font-style:normal;font-display:swap}`],
    [{ key: 'b', family: 'B', src_url: 'https://cdn.example/b.woff2' }, '@font-face{font-family:"B";src:url("https://cdn.example/b.woff2");' +
      'font-weight:400;font-style:normal;font-display:swap}'],
    [{ key: 'c', family: 'X"}body{display:none}\\', src_url: '/f.ttf' }, `@font-face{font-family:"X}body{display:none}";src:url("${chat.url}/f.ttf");` +
      'font-weight:400;font-style:normal;font-display:swap}'],
    [{ key: 'd', family: 'D', src_url: 'javascript:alert(1)' }, ''],
    [{ key: 'e', family: 'E', src_url: '//evil.example/e.ttf' }, ''],
    [{ key: 'f', family: 'F', src_url: '/x.ttf") ; } body { x: url("y' }, `@font-face{font-family:"F";src:url("${chat.url}` +
      '/x.ttf%22)%20;%20%7D%20body%20%7B%20x:%20url(%22y");font-weight:400;font-style:normal;font-display:swap}'],
    [{ key: 'g', family: 'G', src_url: '/g.ttf', format: 'truetype") body{' }, ''],
    [{ key: 'h', family: 'H' }, ''],
    [{ key: 'i', family: '"\'\\', src_url: '/i.ttf' }, ''],
  ];
  for (const [font, rule] of rows) assert.equal(fontFaceRule(font), rule, font.key);
  setChatFonts(rows.map(([f]) => f));
  writeFontFaces();
  writeFontFaces();
  const faces = document.querySelectorAll('#rt-chat-font-faces');
  assert.equal(faces.length, 1);
  assert.equal(faces[0].textContent.split('\n').length, 4);
});

test('loading fonts: a good list replaces them; a failure, no JSON or an empty list keeps them; the page always hears of it', async () => {
  let heard = 0;
  document.addEventListener('chat-fonts-changed', () => { heard += 1; });
  const cases = [
    [{ status: 500, body: { error: 'down' } }, 4], [{ raw: 'not json', headers: { 'Content-Type': 'text/html' } }, 4],
    [{ body: { fonts: [] } }, 4], [{ body: {} }, 4],
    [{ body: { fonts: [{ key: 'neo', label: 'Neo', family: 'Neo Sans', src_url: '/fonts/neo.ttf', format: 'truetype' }] } }, 1],
  ];
  for (const [answer, count] of cases) {
    chat.state.script.fonts = answer;
    await loadChatFonts();
    assert.equal(chatFonts().length, count, JSON.stringify(answer));
  }
  assert.equal(heard, cases.length);
  assert.equal(fontFamily('neo'), "'Neo Sans', cursive");
  assert.match(document.getElementById('rt-chat-font-faces').textContent, /Neo Sans/);
  ServerPicker.base = 'http://127.0.0.1:1';
  await loadChatFonts();
  assert.equal(chatFonts().length, 1, 'a server that cannot be reached changes nothing');
  assert.equal(heard, cases.length + 1);
  // The connection's start loads them through the seam the text style provides.
  ServerPicker.base = chat.url;
  chat.state.script.fonts = { body: { fonts: [{ key: 'neo', label: 'Neo', family: 'Neo Sans', src_url: '/n.ttf' },
    { key: 'two', label: 'Two', family: 'Two Serif', src_url: '/t.ttf' }] } };
  await seams.loadChatFonts();
  assert.deepEqual(chatFonts().map((f) => f.key), ['neo', 'two']);
});

test('user colour and text effect', () => {
  // The Color Studio asks for a user's colour through its bridge: the muted text colour when there is none.
  const studio = colourStudioBridge({});
  const rows = [
    [{ subColor: '#abc', role: { color: '#123456' } }, '#abc'], [{ subColor: 'red', role: { color: '#123456' } }, '#123456'],
    [{ roleColor: '#00ff00' }, '#00ff00'], [{ subColor: 'url(x)' }, 'var(--text-muted)'], [null, 'var(--text-muted)'],
  ];
  for (const [user, colour] of rows) assert.equal(studio._getUserColor(user), colour, JSON.stringify(user));
  assert.deepEqual(textEffectClasses({ text_effect: 'glow-2' }), ['un-fx', 'glow-2']);
  assert.deepEqual(textEffectClasses({ text_effect: 'x" onclick="y' }), []);
  assert.deepEqual(textEffectClasses({}), []);
  assert.deepEqual(textEffectClasses(undefined), []);
});

test('a subscription colour recolours that user\'s shown names and member record at once', () => {
  clientState.me = { id: 1, username: 'demo' };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }];
  clientState.socket = new FakeSocket('x', {});
  showRoomWindow(clientState.channels[0], []);
  const member = { id: 2, username: 'river' };
  const redrawn = [];
  let mine = 0;
  provide({ roomMember: (code, id) => (id === 2 ? member : null), renderMemberList: (code) => redrawn.push(code),
    onMyColorChanged: () => { mine += 1; } });
  runFeatures('new-message', { channelCode: 'lobby', message: { id: 5, user_id: 2, username: 'river', content: 'hi', role: { name: 'VIP', color: '#111111' } } });
  const dmLines = [messageLine('dm-demo-river', { id: 6, user_id: 2, username: 'river', content: 'hey', subColor: '#111111' }),
    messageLine('dm-demo-sky', { id: 7, user_id: 3, username: 'sky', content: 'yo', subColor: '#111111' })];
  document.body.append(...dmLines);
  runFeatures('user-sub-updated', { userId: 2, subColor: '#00ff88', subTier: 'gold' });
  const el = document.querySelector('#room-float-messages-lobby [data-id="5"]');
  assert.equal(el.querySelector('.message-author').style.color, 'rgb(0, 255, 136)');
  assert.equal(el.querySelector('.message-role-badge').style.color, 'rgb(0, 255, 136)');
  assert.deepEqual(dmLines.map((l) => l.querySelector('.dm-float-msg-name').style.color), ['rgb(0, 255, 136)', 'rgb(17, 17, 17)'],
    'the user\'s conversation lines, nobody else\'s');
  assert.deepEqual([member.subColor, member.subTier, redrawn], ['#00ff88', 'gold', ['lobby']]);
  runFeatures('user-sub-updated', { userId: 2, subColor: 'javascript:x' });
  assert.equal(member.subColor, null, 'a colour that is no hex colour is none');
  assert.equal(el.querySelector('.message-author').style.color, 'rgb(0, 255, 136)', 'no colour recolours nothing');
  runFeatures('user-sub-updated', { userId: 1, subColor: '#ff0000' });
  assert.equal(mine, 1, 'the own colour redraws the room windows');
  runFeatures('user-sub-updated', { userId: 2, subColor: '#0000ff' });
  assert.deepEqual([member.subColor, member.subTier], ['#0000ff', null], 'no tier sent: none');
  runFeatures('user-sub-updated', { userId: 3, subColor: '#ff00ff' });
  assert.equal(dmLines[1].querySelector('.dm-float-msg-name').style.color, 'rgb(255, 0, 255)', 'a user in no open room is recoloured too');
  assert.deepEqual(redrawn, ['lobby', 'lobby', 'lobby'], 'only the rooms the user is in redraw their member lists');
});

test('default room settings from the server: every editor takes the format, the view settings only when they changed', () => {
  startDefaultSettings();
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }];
  clientState.socket = new FakeSocket('x', {});
  showRoomWindow(clientState.channels[0], []);
  const extra = document.createElement('div');
  document.body.append(extra);
  const other = new RichTextEditor(null, extra);
  const text = JSON.stringify({ bold: true, color: '#ff0000', size: 'm', font: null, italic: false, underline: false,
    showTimestamps: false, showTrivia: true });
  // The event table stores the text before the features run.
  const receive = (value) => {
    localStorage.setItem('zomel_rt_default', value);
    receivePreferences({ default_room_settings: value });
  };
  receive(text);
  assert.deepEqual(other.getFormat(), { size: 'm', color: '#ff0000', font: null, bold: true, italic: false, underline: false });
  assert.equal(document.getElementById('room-float-input-lobby').style.fontSize, '17.55px');
  assert.equal(localStorage.getItem('zomel_show_timestamps'), '0');
  assert.equal(roomState('lobby').showTimestamps, false);

  roomState('lobby').showTimestamps = true;
  receive(text);
  assert.equal(roomState('lobby').showTimestamps, true, 'the same text again leaves the view settings alone');

  for (const bad of ['{not json', '[]', '5', JSON.stringify({ size: 'xl' }), JSON.stringify({ color: 'red' }), JSON.stringify({ bold: 'yes' })]) {
    receive(bad);
    assert.equal(localStorage.getItem('zomel_rt_default'), text, `${bad}: the stored default stays`);
  }
  assert.equal(other.getFormat().bold, true);
  other.destroy();
});

// The stored default a new editor starts with. Each row: the stored text, and the fields that differ
// from all off (null: the record fails a rule and the editor starts with all off).
const OFF = { size: null, color: null, font: null, bold: false, italic: false, underline: false };
const STORED_DEFAULTS = [
  ['{"size":"m"}', { size: 'm' }],
  ['{"size":"l"}', { size: 'l' }],
  ['{"bold":true,"size":"s"}', null],
  ['{"color":"#ABCDEF"}', { color: '#abcdef' }],
  ['{"bold":true,"color":"#abc"}', null],
  ['{"font":"vibes"}', { font: 'vibes' }],
  ['{"bold":true,"font":"nosuch"}', null],
  ['{"bold":true,"italic":true,"underline":true}', { bold: true, italic: true, underline: true }],
  ['{"bold":true,"size":null,"color":null,"font":null,"other":1}', { bold: true }],
  ['{"bold":true,"showTimestamps":false,"showTrivia":true}', { bold: true }],
  ['{"bold":true,"showTimestamps":"no"}', null],
  ['{"bold":true,"showTrivia":0}', null],
  ['{"bold":1}', null],
  ['[true]', null],
  ['null', null],
  ['', null],
];

test('a new editor starts with the stored default only when every field keeps its rule', () => {
  for (const [text, fields] of STORED_DEFAULTS) {
    localStorage.setItem('zomel_rt_default', text);
    const box = document.createElement('div');
    document.body.append(box);
    const editor = new RichTextEditor(null, box);
    assert.deepEqual(editor.getFormat(), { ...OFF, ...fields }, text);
    editor.destroy();
  }
  localStorage.removeItem('zomel_rt_default');
});

test('saving the default room settings from a room', () => {
  startDefaultSettings();
  const socket = new FakeSocket('x', {});
  clientState.socket = socket;
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }];
  showRoomWindow(clientState.channels[0], []);
  localStorage.setItem('zomel_rt_default_lobby', '{}');
  localStorage.setItem('zomel_trivia_lobby', '1');
  localStorage.setItem('zomel_keep', '1');
  roomState('lobby').showTimestamps = false;
  const value = saveDefaultRoomSettings('lobby', { showTrivia: true });
  assert.deepEqual(JSON.parse(value), { size: null, color: null, font: null, bold: false, italic: false, underline: false,
    showTimestamps: false, showTrivia: true });
  assert.equal(localStorage.getItem('zomel_rt_default'), value);
  assert.deepEqual(['zomel_rt_default_lobby', 'zomel_trivia_lobby', 'zomel_keep'].map((k) => localStorage.getItem(k)), [null, null, '1']);
  assert.deepEqual(socket.emitted.map((e) => [e.event, e.payload]), [['set-preference', { key: 'default_room_settings', value }]]);
  assert.equal(notifications.list[0].message, 'Saved as your default room settings');
});
