// The custom-emoji model: lookup, picker tabs, recently used, the loaders and server events against the
// local test chat server, late substitution and restyling of lines already shown.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { startServer } from '../server/server.mjs';
import { until } from '../e2e/support/wait.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { seams } from '../../web/native/core/seams.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import {
  addRecentEmoji, clearRecentEmojis, customEmojiList, emojiCategories, favouriteNames, loadCustomEmoji, lookupCustomEmoji,
  onEmojiRedraw, pickerTabs, recentEmojis, restyleEmojiImages, searchPicker, setCustomEmoji, setEmojiCategories, setFavourites,
  toggleFavourite,
} from '../../web/native/messages/emoji.js';
import { startEmoji } from '../../web/native/messages/emoji-events.js';
import { substituteEmoji } from '../../web/native/messages/late-emoji.js';
import { renderMessageBody } from '../../web/native/messages/renderer.js';

let chat;
const redraws = [];
before(async () => {
  chat = await startServer({ port: 0 });
  startEmoji();
  onEmojiRedraw((what) => redraws.push(what));
});
after(() => chat.close());

const signIn = () => sessionStorage.setItem('zomel_token', chat.state.issueToken('demo'));
// The next "emoji-picks-changed", or a failure after 5 s: a handler that never runs fails the test, not the run.
const picksChanged = () => new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('no emoji-picks-changed within 5 s')), 5000);
  document.addEventListener('emoji-picks-changed', () => { clearTimeout(timer); resolve(); }, { once: true });
});

beforeEach(() => {
  installDom({ html: '<!DOCTYPE html><body></body>' });
  ServerPicker.base = chat.url;
  setCustomEmoji([]);
  setEmojiCategories([]);
  setFavourites([]);
  redraws.length = 0;
});

const TABLE = [
  { name: 'biggrin', code: ':biggrin:', url: '/uploads/b.png', category: 'cuties' },
  { name: 'Laugh', code: '=))', url: '/uploads/l.png', category: 'ym' },
  { name: 'wink', code: 'wink;)', url: '/uploads/w.png', category: 'nosuchcategory' },
  { name: 'plain', url: '/uploads/p.png' },
  { name: 'jump', code: ':jump:', url: '/uploads/j.png', category: 'whities' },
  { name: 'dup', code: '=))', url: '/uploads/d.png' },
];

test('lookup by colon form, code, the code between "=", or the name in any case', () => {
  assert.equal(lookupCustomEmoji(':biggrin:'), null, 'no table');
  setCustomEmoji([...TABLE, null, { code: 'x' }, { name: 'bar', code: '=bar=', url: '/x.png' }]);
  assert.equal(customEmojiList().length, 7, 'entries without a name are dropped');
  const cases = [[':biggrin:', 'biggrin'], [':LAUGH:', 'Laugh'], ['=))', 'Laugh'], ['laugh', 'Laugh'], ['bar', 'bar'],
    ['wink;)', 'wink'], [':nope:', null], ['', null], [null, null]];
  for (const [text, name] of cases) assert.equal(lookupCustomEmoji(text)?.name ?? null, name, String(text));
});

test('picker tabs: favourites first, categories in order, fallbacks to Others and Yahoo, icons', () => {
  setCustomEmoji(TABLE);
  setFavourites(['jump', 'gone', 'biggrin']);
  const tabs = pickerTabs();
  assert.deepEqual(tabs.map((t) => [t.key, t.label, t.emojis.map((e) => e.name)]), [
    ['__picks', 'Favorites', ['jump', 'biggrin']],
    ['Yahoo', 'Yahoo', ['Laugh']],
    ['cuties', 'Cuties', ['biggrin']],
    ['whities', 'Whities', ['jump']],
    ['Others', 'Others', ['wink', 'plain', 'dup']],
  ]);
  assert.deepEqual(tabs.map((t) => t.icon.text ?? t.icon.emoji.name), ['★', 'Laugh', 'biggrin', 'jump', ':']);

  setEmojiCategories([{ key: 'fun', name: '', icon: '🎉x' }, { key: 'others', name: 'Misc', icon: '' }, { key: 'cuties', name: 'C', icon: ':zzz:' }]);
  setFavourites(['gone']);
  assert.deepEqual(pickerTabs().map((t) => [t.key, t.label, t.icon.text, t.emojis.length]),
    [['others', 'Misc', 'M', 5], ['cuties', 'C', ':', 1]], 'no emoji in "fun": no tab; "ym" without a Yahoo tab goes to Others');
  assert.equal(emojiCategories().length, 3);
  setEmojiCategories([]);
  assert.deepEqual(emojiCategories().map((c) => c.key), ['Yahoo', 'cuties', 'whities', 'Others']);
});

test('search lists standard emoji by keyword, then custom emoji by name or code', () => {
  setCustomEmoji(TABLE);
  const hits = searchPicker(' LAUGH ');
  assert.ok(hits.standard.some((e) => e.emoji === '😂'));
  assert.deepEqual(hits.custom.map((e) => e.name), ['Laugh']);
  assert.deepEqual(searchPicker(';)').custom.map((e) => e.name), ['wink']);
  assert.deepEqual(searchPicker(''), { standard: [], custom: [] });
});

test('recently used: newest first, no duplicates, at most 10; unreadable counts as empty', () => {
  for (let i = 0; i < 12; i++) addRecentEmoji(`e${i}`);
  addRecentEmoji('e5');
  assert.deepEqual(recentEmojis(), ['e5', 'e11', 'e10', 'e9', 'e8', 'e7', 'e6', 'e4', 'e3', 'e2']);
  clearRecentEmojis();
  assert.deepEqual(recentEmojis(), []);
  for (const bad of ['{', '{"a":1}', '[1,"x"]']) {
    localStorage.setItem('zomel_global_recent_emojis', bad);
    assert.deepEqual(recentEmojis(), bad === '[1,"x"]' ? ['x'] : [], bad);
  }
});

test('the edges of the table: a code between "=" found by its inner text, a tab icon that is no emoji code, the recent list either way it grows', () => {
  setCustomEmoji([{ name: 'wide', code: '=w=', url: '/uploads/w.png' }, { name: 'wink', code: 'wink:)', url: '/uploads/k.png', category: 'fun' }]);
  assert.equal(lookupCustomEmoji('w')?.name, 'wide');
  setEmojiCategories([{ key: 'fun', name: 'Fun', icon: 'wink:)' }]);
  assert.deepEqual(pickerTabs().map((t) => [t.key, t.icon]), [['fun', { text: 'w' }]], 'an icon not beginning with ":" or "=" is text');

  localStorage.setItem('zomel_global_recent_emojis', JSON.stringify([...Array(12)].map((_, i) => `s${i}`)));
  assert.deepEqual(recentEmojis(), [...Array(10)].map((_, i) => `s${i}`), 'a longer stored list reads as its first 10');
  clearRecentEmojis();
  for (let i = 0; i < 11; i++) addRecentEmoji(`e${i}`);
  assert.equal(JSON.parse(localStorage.getItem('zomel_global_recent_emojis')).length, 10, 'and no more than 10 are stored');
});

test('the loaders fill the table from the server; without a token or on failure nothing changes', async () => {
  const before = chat.log.length;
  await seams.loadCustomEmoji();
  assert.equal(chat.log.length, before, 'no token, no request');
  signIn();
  await loadCustomEmoji();
  assert.deepEqual(customEmojiList().map((e) => [e.name, e.code]), [['biggrin', ':biggrin:'], ['laughing', '=))']]);
  assert.deepEqual(redraws, ['list', 'categories']);
  const paths = chat.log.slice(before).map((e) => e.path);
  assert.deepEqual(paths.slice(-1), ['/api/emojis'], 'the table comes after categories and favourites');
  assert.deepEqual(new Set(paths.slice(0, 2)), new Set(['/api/emoji-categories', '/api/emoji-picks']));

  const image = await fetch(`${chat.url}${customEmojiList()[0].url}`);
  assert.equal(image.headers.get('content-type'), 'image/png');

  setFavourites(['biggrin']);
  for (const scripted of [{ status: 500, body: { error: 'down' } }, { status: 200, body: { emojis: 'no' } }]) {
    chat.state.script.emojiLists = scripted;
    await loadCustomEmoji();
    assert.equal(customEmojiList().length, 2, JSON.stringify(scripted));
    assert.deepEqual(favouriteNames(), ['biggrin']);
  }
  chat.state.script.emojiLists = undefined;
});

test('a favourite toggle sends the whole list and tells the page', async () => {
  setCustomEmoji(TABLE);
  toggleFavourite('biggrin');
  assert.deepEqual(favouriteNames(), [], 'without a token nothing happens');
  signIn();
  const changed = picksChanged();
  toggleFavourite('biggrin');
  await changed;
  toggleFavourite('jump');
  toggleFavourite('biggrin');
  assert.deepEqual(favouriteNames(), ['jump']);
  const puts = await until(() => {
    const list = chat.log.filter((e) => e.method === 'PUT' && e.path === '/api/emoji-picks');
    return list.length === 3 && list;
  }, { interval: 10, what: 'three PUTs of the picks' });
  assert.deepEqual(puts.map((e) => JSON.parse(e.body).names), [['biggrin'], ['biggrin', 'jump'], ['jump']]);
});

function cells(...texts) {
  return texts.map((t) => {
    const cell = document.createElement('div');
    cell.className = 'message-content';
    renderMessageBody(cell, t);
    document.body.appendChild(cell);
    return cell;
  });
}

test('an added emoji replaces its codes in the lines already shown, outside code, links and spoilers', async () => {
  signIn();
  const [plain, skipped, other] = cells('hi :partyhat: and =p)) and =p', '`:partyhat:` ||:partyhat:|| [x](https://x.example/:partyhat:)',
    'nothing here');
  const untouched = other.innerHTML;
  chat.state.emoji.list.push({ name: 'partyhat', code: '=p))', url: '/uploads/emoji-biggrin.png', size: 'l' },
    { name: 'short', code: '=p', url: '/uploads/emoji-biggrin.png' });
  const changed = picksChanged();
  runFeatures('emoji-updated', { added: ['partyhat', 'notinthetable'] });
  await changed;
  const imgs = [...plain.querySelectorAll('img.custom-emoji')];
  assert.deepEqual(imgs.map((i) => [i.alt, i.title, i.className]),
    [[':partyhat:', '=p))', 'custom-emoji size-l'], [':partyhat:', '=p))', 'custom-emoji size-l']]);
  assert.ok(plain.textContent.endsWith('and  and =p'), 'only added names are substituted');
  assert.equal(skipped.querySelectorAll('img').length, 0);
  assert.equal(other.innerHTML, untouched);
  assert.ok(redraws.includes('categories'));
});

test('late substitution keeps names and codes as attribute text and drops bad addresses', () => {
  const [cell] = cells('x =)"><b> :q"x: =bad =aa');
  setCustomEmoji([{ name: 'q"x', code: '=)"><b>', url: '/uploads/q.png' }, { name: 'bad', code: '=bad', url: 'javascript:alert(1)' },
    { name: 'a', code: '=a', url: '/uploads/a.png' }]);
  substituteEmoji(['q"x', 'bad', 'a']);
  assert.deepEqual([...cell.querySelectorAll('img')].map((i) => [i.alt, i.title]),
    [[':q"x:', '=)"><b>'], [':q"x:', '=)"><b>'], [':a:', '=a']]);
  assert.ok(cell.textContent.includes('=bad'));
  assert.equal(cell.querySelectorAll('b').length, 0);
});

test('"emoji-updated" restyles the images of exactly that name', async () => {
  const make = (alt, cls = 'custom-emoji size-m') => {
    const img = document.createElement('img');
    img.className = cls;
    img.alt = alt;
    img.title = 'old';
    document.body.appendChild(img);
    return img;
  };
  const [named, colon, longer, other] = [make('smile'), make(':smile:'), make('smile2'), make('smile', 'chat-image')];
  restyleEmojiImages('smile', 'xl', '');
  assert.deepEqual([named, colon].map((i) => [i.className, i.title]), [['custom-emoji size-xl', ':smile:'], ['custom-emoji size-xl', ':smile:']]);
  assert.deepEqual([longer.className, longer.title, other.className], ['custom-emoji size-m', 'old', 'chat-image']);
  restyleEmojiImages('smile', 'giant', undefined);
  assert.deepEqual([named.className, named.title], ['custom-emoji size-xl', ':smile:'], 'an unknown size and no code change nothing');
  signIn();
  const changed = picksChanged();
  runFeatures('emoji-updated', { name: 'smile', size: 's', code: '=s' });
  await changed;
  assert.deepEqual([colon.className, colon.title], ['custom-emoji size-s', '=s']);
});

test('"emoji-picks-updated" replaces the favourites; "emoji-categories-updated" reloads', async () => {
  setFavourites(['a']);
  let changed = picksChanged();
  runFeatures('emoji-picks-updated', { names: ['b', 3, 'c'] });
  await changed;
  assert.deepEqual(favouriteNames(), ['b', 'c']);
  changed = picksChanged();
  runFeatures('emoji-picks-updated', { names: 'x' });
  await changed;
  assert.deepEqual(favouriteNames(), []);

  signIn();
  chat.state.emoji.categories = [{ key: 'fun', name: 'Fun', icon: '=))', sort_order: 0 }];
  changed = picksChanged();
  runFeatures('emoji-categories-updated');
  await changed;
  assert.deepEqual(emojiCategories().map((c) => c.key), ['fun']);
  assert.deepEqual(redraws, ['categories', 'list']);
  chat.state.emoji.categories = [];
});
