// The managers' rules and the import dialog: upload summaries, emoji codes, font names and moves,
// gift checks and edits, file signatures, path parts; the import's stages and what it forgets.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { timersFired, until } from './support/wait.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { notifications } from '../../web/native/state/notifications.js';
import { checkCode, fontLabelFromFile, giftChanges, giftProblem, moveOrders, pathPart, uploadSummary } from '../../web/native/admin/manager-rules.js';
import { audioKind, checkFont, checkImage, checkSound, fontKind, imageKind } from '../../web/native/admin/file-checks.js';
import { importState, openDiscordImport, closeDiscordImport, startDiscordImport } from '../../web/native/admin/discord-import.js';
import { botCount, countText, openEliteBots, startEliteBots } from '../../web/native/admin/elite-bots.js';
import { startFontManager } from '../../web/native/admin/font-manager.js';
import { startGiftManager } from '../../web/native/admin/gift-manager.js';
import { startSoundManager, openSoundManager } from '../../web/native/admin/sound-manager.js';
import { startForceUpdate } from '../../web/native/admin/force-update.js';
import { startTurnSection } from '../../web/native/admin/turn-section.js';
import { drawCategories } from '../../web/native/admin/emoji-manager.js';
import { setEmojiCategories } from '../../web/native/messages/emoji.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { drawEmojiList, startEmojiManager } from '../../web/native/admin/emoji-manager.js';
import { setCustomEmoji } from '../../web/native/messages/emoji.js';

installDom();
startDiscordImport();
const byId = (id) => document.getElementById(id);
const bytes = (...b) => new Uint8Array(b);
const ascii = (s) => [...s].map((c) => c.charCodeAt(0));

test('the bulk upload summary counts and names what was skipped: no image, over the limit, refused by the server', () => {
  assert.deepEqual(uploadSummary(1, { oversized: 1, refused: 1 }, 256),
    { text: '1 emoji uploaded (2 skipped: 1 over the 256 KB limit, 1 refused by the server)', type: 'success' });
  assert.deepEqual(uploadSummary(3, {}, 256), { text: '3 emojis uploaded', type: 'success' });
  assert.deepEqual(uploadSummary(0, { refused: 2 }, 256), { text: '0 emojis uploaded (2 skipped: 2 refused by the server)', type: 'error' });
  assert.equal(uploadSummary(2, { notImage: 1 }, 64).text, '2 emojis uploaded (1 skipped: 1 not an image)');
});

test('emoji codes: 20 characters at most, blanks removed, colon form only for word codes', () => {
  assert.deepEqual(checkCode('a'.repeat(21)), { error: 'Code too long (max 20)' });
  assert.equal(checkCode('smile').done, 'Code set: :smile:');
  assert.equal(checkCode('=D').done, 'Code set: =D');
  assert.equal(checkCode(' big grin ').code, 'biggrin');
  assert.equal(checkCode('').done, 'Code cleared');
});

test('fonts: the display name from the file; moves renumber every item by position', () => {
  assert.equal(fontLabelFromFile('Great__Vibes-Regular.woff2'), 'Great Vibes Regular');
  assert.equal(fontLabelFromFile('my-font--name.TTF'), 'my font name');
  assert.equal(fontLabelFromFile(`${'x'.repeat(50)}.otf`).length, 40);
  const equal = [{ key: 'a', sort_order: 0 }, { key: 'b', sort_order: 0 }, { key: 'c', sort_order: 0 }];
  assert.deepEqual(moveOrders(equal, 1, -1), [{ id: 'b', sort_order: 0 }, { id: 'a', sort_order: 1 }, { id: 'c', sort_order: 2 }]);
  assert.deepEqual(moveOrders(equal, 0, -1), []);
  assert.deepEqual(moveOrders(equal, 2, 1), []);
});

test('gifts: the checks before any request, and only changed fields sent', () => {
  const ok = { name: 'Rocket', cost: '50', emoji: '🚀', hasIcon: false };
  for (const [change, want] of [[{}, null], [{ name: ' ' }, 'Enter a name'], [{ cost: '0' }, 'Cost must be between 1 and 100000 QV'],
    [{ cost: '100001' }, 'Cost must be between 1 and 100000 QV'], [{ cost: '2.5' }, 'Cost must be between 1 and 100000 QV'],
    [{ emoji: '' }, 'Provide an emoji or upload an icon image'], [{ emoji: '', hasIcon: true }, null],
    [{ hasIcon: true, iconSize: 3 * 1024 * 1024 }, 'Icon image is larger than 2 MB']]) {
    assert.equal(giftProblem({ ...ok, ...change }), want, JSON.stringify(change));
  }
  const g = { id: 'g1', cost: 50, emoji: '🚀', fxAnimate: true, fxConfetti: true, fxSize: 100, fxDuration: 5 };
  const same = { cost: '50', emoji: '🚀', icon: null, fxAnimate: true, fxConfetti: true, fxSize: '100', fxDuration: '5' };
  assert.deepEqual(giftChanges(g, same), {});
  assert.deepEqual(giftChanges(g, { ...same, cost: '60', fxConfetti: false, fxSize: '142', fxDuration: '99' }),
    { cost: '60', fx_confetti: 'false', fx_size: '140', fx_duration: '30' });
});

test('files by their first bytes; path parts stay one part', async () => {
  assert.equal(imageKind(bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)), 'png');
  assert.equal(imageKind(bytes(...ascii('RIFF'), 0, 0, 0, 0, ...ascii('WEBP'))), 'webp');
  assert.equal(imageKind(bytes(...ascii('<svg '))), null);
  assert.equal(fontKind(bytes(...ascii('wOF2'))), 'woff2');
  assert.equal(audioKind(bytes(...ascii('OggS'))), 'ogg');
  const file = (content, name, type = '') => new File([content], name, { type });
  assert.equal(await checkFont(file('not a font', 'x.ttf'), 5 << 20), 'Font file must be TTF, OTF, WOFF or WOFF2');
  assert.equal(await checkFont(null, 5 << 20), 'Pick a font file first');
  const texts = { type: 'Icon must be JPG, PNG, GIF or WEBP', big: 'Icon image is larger than 2 MB' };
  assert.equal(await checkImage(file('GIF89a....', 'a.png'), 4, texts), 'Icon image is larger than 2 MB');
  assert.equal(await checkImage(file('hello', 'a.png', 'image/png'), 1 << 20, texts), 'Icon must be JPG, PNG, GIF or WEBP');
  assert.equal(await checkSound(file(new Uint8Array([0x49, 0x44, 0x33, ...new Array(3000).fill(0)]), 'a.mp3'), 2), 'Sound file is larger than 2 KB');
  assert.equal(await checkSound(null, 2), 'Choose an audio file.');
  assert.deepEqual(['.', '..', 'a/b', 'a.b'].map(pathPart), ['%2E', '%2E%2E', 'a%2Fb', 'a%2Eb']);
  assert.equal(botCount(''), 1);
  assert.equal(botCount('25'), 1);
  assert.equal(botCount('4'), 4);
  assert.equal(countText(3, 20), '(3/20)');
  assert.equal(countText(3, undefined), '(3)');
});

const status = () => byId('import-status-msg').textContent;

beforeEach(() => {
  resetClientState();
  clientState.me = { id: 3, isAdmin: true };
  clientState.socket = { connected: true, emitted: [], emit(e) { this.emitted.push(e); }, on() {} };
  sessionStorage.setItem('zomel_token', 'tok');
  ServerPicker.base = 'http://chat.test';
});

test('import by token: connect, channels, fetch, execute; local refusals; a reopened dialog sends no old token', async () => {
  const calls = routeFetch({
    '/api/import/discord/connect': (c) => (c.json.discordToken === 'good' ? { body: { user: { username: 'helper' }, guilds: [{ id: 9, name: 'Club' }, { name: 'no id' }] } }
      : { status: 401, body: { error: 'Discord rejected that bot token' } }),
    '/api/import/discord/guild-channels': { body: { channels: [{ id: 1, name: 'general' }], threads: [{ id: 2, name: 'thread' }] } },
    '/api/import/discord/fetch': { body: { importId: 'imp1', totalMessages: 5, channels: [{ discordId: '1', name: 'general', messageCount: 5 }] } },
    '/api/import/discord/execute': { body: { channelsCreated: 1 } },
  });
  openDiscordImport();
  byId('import-connect-btn').click();
  assert.equal(status(), 'Enter a Discord bot token.');
  byId('import-discord-token').value = 'bad';
  byId('import-connect-btn').click();
  await until(() => status() === 'Discord rejected that bot token', 'Discord rejected that bot token');
  byId('import-discord-token').value = 'good';
  byId('import-connect-btn').click();
  await until(() => status() === 'Connected as helper. Choose a server:', 'Connected as helper. Choose a server:');
  const guilds = byId('import-guild-list').querySelectorAll('button');
  assert.equal(guilds.length, 1);
  guilds[0].click();
  await until(() => status() === '2 channel(s) found. Select which to import, then click Fetch.', '2 channel(s) found. Select which to import, then click Fetch.');
  assert.equal(byId('import-execute-btn').textContent, 'Fetch Selected Channels');
  const boxes = byId('import-channel-list').querySelectorAll('input');
  for (const b of boxes) b.checked = false;
  byId('import-execute-btn').click();
  assert.equal(status(), 'Select at least one channel.');
  boxes[0].checked = true;
  byId('import-execute-btn').click();
  assert.equal(byId('import-execute-btn').disabled, true);
  await until(() => status() === '5 messages ready across 1 channel(s). Click Import to finish.', '5 messages ready across 1 channel(s). Click Import to finish.');
  assert.deepEqual(calls.at(-1).json, { discordToken: 'good', guildName: 'Club', channels: [{ id: 1, name: 'general', topic: null, category: null }] });
  byId('import-execute-btn').click();
  await until(() => status() === 'Import complete: 1 channel(s), 0 message(s).', 'Import complete: 1 channel(s), 0 message(s).');
  assert.deepEqual(calls.at(-1).json, { importId: 'imp1', selectedChannels: ['1'] });
  assert.deepEqual(clientState.socket.emitted, ['get-channels']);
  // Reopened, nothing of the last run is left to send.
  closeDiscordImport();
  openDiscordImport();
  assert.deepEqual([importState.discordToken, importState.importId], ['', null]);
  assert.equal(byId('import-discord-token').value, '');
  byId('import-connect-btn').click();
  assert.equal(status(), 'Enter a Discord bot token.');
  const before = calls.length;
  show(byId('import-channel-picker'));
  byId('import-execute-btn').click();
  await timersFired();
  assert.equal(calls.length, before);
  for (const c of calls) if (!c.path.startsWith('/api/import/')) assert.fail(`the token went to ${c.path}`);
});

test('import from a file: no file, a refusal, a network failure, then a preview to execute', async () => {
  let fail = 'refuse';
  routeFetch({ '/api/import/discord/upload': () => (fail === 'refuse' ? { status: 400, body: { error: 'That file is not a Discord export' } }
    : fail === 'net' ? new Error('down') : { body: { importId: 'i9', totalMessages: 3, channels: [{ discordId: '901', name: 'general', messageCount: 3 }] } }) });
  openDiscordImport();
  byId('import-upload-btn').click();
  assert.equal(status(), 'Choose a file first.');
  const input = byId('import-file-input');
  Object.defineProperty(input, 'files', { value: [new File(['{}'], 'export.json')], configurable: true });
  byId('import-upload-btn').click();
  await until(() => status() === 'That file is not a Discord export', 'That file is not a Discord export');
  fail = 'net';
  byId('import-upload-btn').click();
  await until(() => status() === 'Network error — please try again.', 'Network error — please try again.');
  assert.equal(byId('import-upload-btn').disabled, false);
  fail = 'ok';
  byId('import-upload-btn').click();
  await until(() => status() === '3 messages found across 1 channel(s).', '3 messages found across 1 channel(s).');
  assert.match(byId('import-channel-list').textContent, /#general \(3 msgs\)/);
  delete input.files;
});

function show(e) { e.style.display = ''; }

test('a bulk upload says what it left out: files that are no image apart from files over the limit', async () => {
  startEmojiManager();
  clientState.serverSettings = { max_emoji_kb: '1' };
  const png = (size) => { const b = new Uint8Array(size); b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]); return b; };
  // Node's File: the manager reads the first bytes of each.
  const file = (name, data) => new File([data], name, { type: 'image/png' });
  const input = byId('emoji-bulk-input');
  const choose = (files) => {
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    input.dispatchEvent(new window.Event('change'));
  };
  const texts = () => notifications.list.map((n) => n.message);
  const calls = routeFetch({ '/api/upload-emojis': { body: { uploaded: ['ok'], errors: [{ file: 'taken.png', error: 'Name taken' }] } } });

  choose([file('text.png', new TextEncoder().encode('plain words, no picture')), file('big.png', png(2048))]);
  await until(() => texts().includes('No emoji uploaded: 1 not an image, 1 over the 1 KB limit'), 'the refusal naming both');
  choose([file('big.png', png(2048))]);
  await until(() => texts().includes('All files exceeded the 1 KB limit'), 'the limit alone');
  assert.equal(calls.filter((c) => c.path === '/api/upload-emojis').length, 0);

  choose([file('ok.png', png(100)), file('taken.png', png(100)), file('text.png', new TextEncoder().encode('words'))]);
  await until(() => texts().includes('1 emoji uploaded (2 skipped: 1 not an image, 1 refused by the server)'), 'the summary');
  delete input.files;
  clientState.serverSettings = {};
});

test('the elite bots\' role list takes the roles as a plain list or inside an object', async () => {
  for (const roles of [[{ id: 4, name: 'Elite' }, { name: 'no id' }], { roles: [{ id: 4, name: 'Elite' }] }]) {
    routeFetch({ '/api/admin/roles': { body: roles }, '/api/admin/elite-bots': { body: { bots: [], maxCount: 5 } } });
    byId('elite-bot-role-select').replaceChildren();
    openEliteBots();
    const options = () => [...byId('elite-bot-role-select').options].map((o) => [o.value, o.textContent]);
    await until(() => options().length === 2, 'the roles in the select');
    assert.deepEqual(options(), [['', 'Default role'], ['4', 'Elite']], JSON.stringify(roles));
  }
});

test('the emoji manager\'s search: its bar is marked while text is in it, and the clear button empties it and lists all again', () => {
  startEmojiManager();
  setCustomEmoji([{ name: 'biggrin', code: ':D', url: '/uploads/emoji/biggrin.png' }, { name: 'wave', url: '/uploads/emoji/wave.png' }]);
  drawEmojiList();
  const search = byId('emoji-search-input');
  const bar = search.parentElement;
  const clear = bar.querySelector('button.emoji-search-clear');
  const rows = () => byId('custom-emojis-list').querySelectorAll('.emoji-mgr-row').length;
  assert.ok(clear, 'the bar has its clear button');
  assert.equal(rows(), 2);
  search.value = 'zzz';
  search.dispatchEvent(new window.Event('input'));
  assert.ok(bar.classList.contains('has-input'));
  assert.equal(byId('custom-emojis-list').textContent, 'No emojis match your search');
  clear.click();
  assert.equal(search.value, '');
  assert.ok(!bar.classList.contains('has-input'));
  assert.equal(rows(), 2);
  assert.equal(document.activeElement, search);
  setCustomEmoji([]);
});

// Every deletion and mass action of the managers asks first. [name, the lists the server answers, open the
// manager, the control, the question's words, the request a yes sends]
const ASKING = [
  ['a font', { '/api/fonts': { body: { fonts: [{ key: 'vibes', label: 'Vibes' }] } } }, () => byId('open-font-manager-btn').click(),
    '#font-mgr-list .font-del', 'Delete "Vibes"? Messages already using it fall back to the default font.', ['DELETE', '/api/fonts/vibes']],
  ['a mic gift', { '/api/gifts': { body: { gifts: [{ id: 'g1', name: 'Rocket', cost: 50 }] } } }, () => byId('open-gift-manager-btn').click(),
    '#gift-mgr-list .gift-del-btn', 'Delete "Rocket"?', ['DELETE', '/api/admin/gifts/g1']],
  ['a sound', { '/api/sounds': { body: { sounds: [{ name: 'Knock', url: '/uploads/sounds/knock.mp3' }] } } }, () => openSoundManager(),
    '#sound-manager-list .sound-del', 'Delete "Knock"?', ['DELETE', '/api/sounds/Knock']],
  ['an emoji category', {}, () => { setEmojiCategories([{ key: 'party', name: 'Party' }]); drawCategories(); },
    '#emoji-cat-manager .emoji-cat-del', 'Delete category "party"? Its emojis move to Others.', ['DELETE', '/api/emoji-categories/party']],
  ['every elite bot', { '/api/admin/elite-bots': { body: { bots: [{ id: 7, username: 'bot7' }] } }, '/api/admin/roles': { body: [] } },
    () => openEliteBots(), '#elite-bot-delete-all-btn', 'This permanently deletes every elite bot account. Continue?',
    ['DELETE', '/api/admin/elite-bots/delete-all']],
  ['a refresh of every user', {}, () => {}, '#fu-force-all-btn', 'Force-refresh ALL connected users? They will be reloaded immediately.',
    ['POST', '/api/admin/force-update']],
  ['the saved TURN settings', {}, () => {}, '#turn-clear-btn',
    "Clear all saved TURN settings and fall back to the server's environment variables?", ['POST', '/api/admin/turn']],
];
const ANSWERS = [
  ['Cancel', () => byId('native-dialog-cancel').click(), false],
  ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), false],
  ['a click beside the question', () => byId('native-dialog').click(), false],
  ['OK', () => byId('native-dialog-ok').click(), true],
];

// A manager started once for the page, by whichever test comes first: a second start would answer every
// click twice.
const startedManagers = new Set();
function startOnce(start, ...args) {
  if (startedManagers.has(start)) return;
  startedManagers.add(start);
  start(...args);
}
const FU_ROOMS = [{ code: 'lobby', name: 'Lobby' }, { code: 'music' }];

test('every deletion and mass action of the managers asks first: refused, nothing is sent', async (t) => {
  startFontManager();
  startOnce(startGiftManager);
  startSoundManager();
  startEliteBots({ rooms: () => [] });
  startOnce(startForceUpdate, { rooms: () => FU_ROOMS });
  startTurnSection();
  const asked = () => byId('native-dialog').style.display === '';
  for (const [what, lists, open, control, words, [method, path]] of ASKING) {
    for (const [how, answer, yes] of ANSWERS) {
      await t.test(`${what}, ${how}`, async () => {
        const calls = routeFetch({ ...lists, [path]: { body: { ok: true, success: true } } });
        await open();
        const target = await until(() => document.querySelector(control), `${control}`);
        target.click();
        await until(asked, 'the question');
        assert.equal(byId('native-dialog-text').textContent || byId('native-dialog-title').textContent, words);
        answer();
        await until(() => !asked(), 'the answer');
        if (yes) await until(() => calls.some((c) => c.method === method && c.path === path), `${method} ${path}`);
        else await timersFired();
        assert.equal(calls.filter((c) => c.method === method && c.path === path).length, yes ? 1 : 0, `${what}: ${how}`);
      });
    }
  }
  setEmojiCategories([]);
});

test('the gift manager\'s controls: Add gift on both sides of its limits, Save sends only what changed, the enabled box, the search', async () => {
  startOnce(startGiftManager);
  const gifts = [{ id: 'g1', name: 'Rocket', cost: 50, emoji: '🚀', enabled: true },
    { id: 'g2', name: 'Rose', cost: 5, emoji: '🌹', enabled: true, isSystem: true }];
  let addAnswer = { body: { success: true } };
  const calls = routeFetch({ '/api/gifts': { body: { gifts } }, '/api/admin/gifts': () => addAnswer,
    '/api/admin/gifts/g1': { body: { success: true } } });
  const sent = (method, path) => calls.filter((c) => c.method === method && c.path === path).map((c) => Object.fromEntries(c.body.entries()));
  const line = () => byId('gift-add-status').textContent;
  const rows = () => [...document.querySelectorAll('#gift-mgr-list .gift-mgr-row')];
  const row = (id) => rows().find((r) => r.dataset.id === id);
  byId('open-gift-manager-btn').click();
  await until(() => rows().length === 2, 'the gift rows');
  assert.equal(row('g2').querySelector('.gift-del-btn').disabled, true, 'a built-in gift cannot be deleted');

  const ADD = [
    // [name, cost, emoji, the line, the form sent (null: nothing)]
    ['Star', '0', '⭐', 'Cost must be between 1 and 100000 QV', null],
    ['Star', '100001', '⭐', 'Cost must be between 1 and 100000 QV', null],
    ['Star', '1.5', '⭐', 'Cost must be between 1 and 100000 QV', null],
    ['  ', '5', '⭐', 'Enter a name', null],
    ['Star', '5', ' ', 'Provide an emoji or upload an icon image', null],
    ['Star', '1', '⭐', 'Gift added', { name: 'Star', cost: '1', emoji: '⭐' }],
    [` ${'N'.repeat(45)} `, '100000', '⭐', 'Gift added', { name: 'N'.repeat(40), cost: '100000', emoji: '⭐' }],
  ];
  for (const [name, cost, emoji, want, form] of ADD) {
    const before = sent('POST', '/api/admin/gifts').length;
    byId('gift-name-input').value = name;
    byId('gift-cost-input').value = cost;
    byId('gift-emoji-input').value = emoji;
    byId('gift-add-btn').click();
    await until(() => line() === want, `"${want}" for ${name.trim()} at ${cost}`);
    const posted = sent('POST', '/api/admin/gifts').slice(before);
    assert.deepEqual(posted, form ? [form] : [], `${name.trim()} at ${cost}`);
    if (form) assert.deepEqual(['gift-name-input', 'gift-cost-input', 'gift-emoji-input'].map((id) => byId(id).value), ['', '', ''], 'the fields are emptied');
  }
  addAnswer = { status: 400, body: { error: 'A gift with that name exists' } };
  Object.assign(byId('gift-name-input'), { value: 'Rocket' });
  byId('gift-cost-input').value = '9';
  byId('gift-emoji-input').value = '🚀';
  byId('gift-add-btn').click();
  await until(() => line() === 'A gift with that name exists', 'the refusal');
  assert.equal(byId('gift-name-input').value, 'Rocket', 'a refused gift keeps what was typed');
  assert.equal(byId('gift-add-btn').disabled, false);

  // The editor: nothing changed sends nothing; a new price sends only the price.
  const edit = () => row('g1').querySelector('.gift-edit-btn').click();
  const editorButton = (text) => [...document.querySelectorAll('#gift-mgr-list .gift-editor button')].find((b) => b.textContent === text);
  edit();
  editorButton('Save').click();
  await until(() => !document.querySelector('#gift-mgr-list .gift-editor'), 'the editor closed');
  assert.deepEqual(sent('PUT', '/api/admin/gifts/g1'), []);
  edit();
  document.querySelector('#gift-mgr-list .gift-editor input[type="number"]').value = '60';
  editorButton('Save').click();
  await until(() => sent('PUT', '/api/admin/gifts/g1').length === 1, 'the new price');
  assert.deepEqual(sent('PUT', '/api/admin/gifts/g1'), [{ cost: '60' }]);

  await until(() => row('g1') && !document.querySelector('#gift-mgr-list .gift-editor'), 'the list redrawn');
  const enabled = row('g1').querySelector('.gift-mgr-enabled');
  enabled.checked = false;
  enabled.dispatchEvent(new window.Event('change'));
  await until(() => sent('PUT', '/api/admin/gifts/g1').length === 2, 'the enabled box');
  assert.deepEqual(sent('PUT', '/api/admin/gifts/g1')[1], { enabled: 'false' });

  await until(() => rows().length === 2, 'the list redrawn');
  const search = (text) => { byId('gift-mgr-search').value = text; byId('gift-mgr-search').dispatchEvent(new window.Event('input')); };
  search('ROS');
  assert.deepEqual(rows().filter((r) => !r.hidden).map((r) => r.dataset.id), ['g2']);
  search('zzz');
  assert.deepEqual(rows().filter((r) => !r.hidden).map((r) => r.dataset.id), []);
  assert.equal(document.querySelector('#gift-mgr-list .gift-no-match').textContent, 'No gifts match “zzz”');
  search('');
  assert.equal(rows().filter((r) => !r.hidden).length, 2);
  assert.equal(document.querySelector('#gift-mgr-list .gift-no-match'), null);
  byId('close-gift-modal-btn').click();
  assert.equal(byId('gift-modal').style.display, 'none');
});

test('Force Updates: the broadcast on both sides of its limits and to each target, the answers, and the minimum version', async () => {
  startOnce(startForceUpdate, { rooms: () => FU_ROOMS });
  let answer = { body: { recipients: 3 } };
  const calls = routeFetch({ '/api/admin/force-update': () => answer, '/api/admin/min-version': { body: { ok: true } },
    '/api/admin/version-info': { body: { serverVersion: '3.2.0', minVersion: '3.1.0', totalConnected: 1,
      byVersion: [{ version: '3.2.0', count: 1 }] } } });
  const sent = (path) => calls.filter((c) => c.method === 'POST' && c.path === path).map((c) => c.json);
  const set = (id, value) => {
    const e = byId(id);
    if (e.type === 'checkbox') e.checked = value; else e.value = value;
    e.dispatchEvent(new window.Event('change'));
  };
  const shown = (id) => byId(id).style.display !== 'none';
  const line = () => byId('fu-status-msg').textContent;
  const BROADCASTS = [
    // [form, the body sent]
    [{ message: '  Update now  ' }, { updateType: 'mandatory', message: 'Update now', autoRefresh: false }],
    [{ message: 'x'.repeat(501), type: 'optional' }, { updateType: 'optional', message: 'x'.repeat(500), autoRefresh: false }],
    [{ auto: true, countdown: '2' }, { updateType: 'mandatory', message: 'm', autoRefresh: true, countdownSecs: 3 }],
    [{ auto: true, countdown: '3' }, { updateType: 'mandatory', message: 'm', autoRefresh: true, countdownSecs: 3 }],
    [{ auto: true, countdown: '60' }, { updateType: 'mandatory', message: 'm', autoRefresh: true, countdownSecs: 60 }],
    [{ auto: true, countdown: '61' }, { updateType: 'mandatory', message: 'm', autoRefresh: true, countdownSecs: 60 }],
    [{ auto: true, countdown: '' }, { updateType: 'mandatory', message: 'm', autoRefresh: true, countdownSecs: 10 }],
    [{ target: 'room', room: 'music' }, { updateType: 'mandatory', message: 'm', autoRefresh: false, targetRoom: 'music' }],
    [{ target: 'user', user: ' 42 ' }, { updateType: 'mandatory', message: 'm', autoRefresh: false, targetUserId: '42' }],
  ];
  for (const [form, body] of BROADCASTS) {
    const f = { message: 'm', type: 'mandatory', target: 'all', room: '', user: '', auto: false, countdown: '10', ...form };
    set('fu-message', f.message);
    set('fu-update-type', f.type);
    set('fu-target-type', f.target);
    assert.deepEqual(['fu-target-room-row', 'fu-target-user-row'].map(shown), [f.target === 'room', f.target === 'user'],
      `the target's rows for ${JSON.stringify(form)}`);
    set('fu-auto-refresh', f.auto);
    assert.equal(shown('fu-countdown-row'), f.auto, `the countdown's row for ${JSON.stringify(form)}`);
    if (f.target === 'room') {
      assert.deepEqual([...byId('fu-target-room').options].map((o) => [o.textContent, o.value]), [['Lobby', 'lobby'], ['music', 'music']]);
      set('fu-target-room', f.room);
    }
    set('fu-target-user', f.user);
    set('fu-countdown-secs', f.countdown);
    const before = sent('/api/admin/force-update').length;
    byId('fu-broadcast-btn').click();
    await until(() => sent('/api/admin/force-update').length === before + 1 && !byId('fu-broadcast-btn').disabled, 'the broadcast');
    assert.deepEqual(sent('/api/admin/force-update').at(-1), body, JSON.stringify(form));
    await until(() => line() === 'Update broadcast sent to 3.', 'its line');
  }
  for (const [what, a, text] of [['a refusal', { status: 403, body: { error: 'Not allowed' } }, 'Not allowed'],
    ['a network failure', new TypeError('down'), 'Network error — please try again.']]) {
    answer = a;
    byId('fu-broadcast-btn').click();
    await until(() => line() === text, what);
    await until(() => !byId('fu-broadcast-btn').disabled, `${what}: the button back`);
  }

  const texts = () => notifications.list.map((n) => n.message);
  for (const version of ['3.1', '3.1.0.1', 'v3.1.0', '']) {
    set('fu-min-version-input', version);
    byId('fu-set-min-version-btn').click();
    await until(() => texts()[0] === 'Enter a version like 3.1.0', `"${version}" refused`);
    notifications.list.length = 0;
  }
  assert.deepEqual(sent('/api/admin/min-version'), []);
  set('fu-min-version-input', ' 3.10.0 ');
  byId('fu-set-min-version-btn').click();
  await until(() => texts()[0] === 'Minimum version updated.', 'the new minimum');
  assert.deepEqual(sent('/api/admin/min-version'), [{ minVersion: '3.10.0' }]);
  await until(() => byId('fu-version-breakdown').textContent === '3.2.0 — 1 user', 'the versions reloaded');
  assert.equal(byId('fu-min-version').textContent, '3.1.0');
});
