// Room regions and the 18+ pieces in the real page's rooms pop-out over a fixture channel list: who sees
// which room, the tree, the heading, the rules panel and the picker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { click, key, pageModule } from './support/page-scripts.mjs';
import { timersFired } from './support/wait.mjs';

// The rooms pop-out's page with the two page scripts' globals, each page with copies of its own.
const page = async () => {
  const win = installDom({ globals: ['navigator'] });
  win.AdultRooms = (await pageModule('rooms/adult-rooms.js')).AdultRooms;
  win.RoomRegion = (await pageModule('rooms/room-region.js')).RoomRegion;
  // The tree is the rooms pop-out's tab box, as the room list hands it over.
  win.document.getElementById('home-room-tabs').id = 'tree';
  return win;
};

const ME = { id: 7, isAdmin: false, countryCode: 'PH' };
const CHANNELS = [
  { code: 'de1', country_code: 'DE', room_category: 'public' },
  { code: 'de2', country_code: 'de', room_category: 'public' },
  { code: 'fr1', country_code: 'FR', room_category: 'public' },
  { code: 'none1', country_code: 'xx' },
  { code: 'none2', country_code: 'X1' },
  { code: 'none3', country_code: '' },
  { code: 'adult1', country_code: 'DE', room_category: 'adult' },
  { code: 'priv-member', country_code: 'FR', is_private: true, is_member: true },
  { code: 'priv-mine', country_code: 'FR', code_visibility: 'invite_only', created_by: 7 },
  { code: 'priv-other', country_code: 'FR', code_visibility: 'private', created_by: 9 },
  { code: 'dm', is_dm: true, country_code: 'DE' },
  { code: 'sub', parent_channel_id: 3, country_code: 'DE' },
];

const ctx = (extra = {}) => ({ channels: CHANNELS, user: ME, active: new Set(['de1', 'fr1', 'adult1', 'priv-other']), query: '', ...extra });
const countries = (win) => [...win.document.querySelectorAll('#tree .room-tree-node[data-node="country"]')].map((n) =>
  [n.dataset.code, n.querySelector('.room-tree-count').textContent, !!n.querySelector('.room-tree-you')]);
const listed = (win) => CHANNELS.filter((r) => win.RoomRegion.inView('home-room-search', r)).map((r) => r.code);

test('codes, names, flags and the order of room types', async () => {
  const { RoomRegion: rr } = await page();
  const cases = [['de', 'DE', 'Germany', '🇩🇪'], ['XX', '', 'Other', '🌐'], ['X1', '', 'Other', '🌐'], ['', '', 'Other', '🌐'],
    ['ZZ', 'ZZ', 'Other', '🌐'], ['XK', 'XK', 'Kosovo', '🇽🇰']];
  for (const [code, , name, flag] of cases) {
    assert.equal(rr.name(code), name, code);
    assert.equal(rr.flag(code), flag, code);
  }
  assert.deepEqual([{}, { is_private: true }, { room_category: 'adult' }, { room_category: 'adult', is_private: true }].map(rr.order), [0, 1, 2, 1]);
  assert.match(rr.typeBadge({ code_visibility: 'invite_only' }), /class="room-type-badge private" title="Private room — invite only">🔒</);
  assert.equal(rr.badge({ country_code: 'xx' }), '');
  assert.match(rr.badge({ country_code: 'fr' }), /title="Room from France".*France<\/span>$/);
});

test('the tree: own country first with "You", others by count, "Other" last; members, creators and admins see private rooms', async () => {
  const win = await page();
  const tree = win.document.getElementById('tree');
  assert.equal(win.RoomRegion.sync('home-room-search', tree, ctx()), 'general');
  // FR: fr1, the member's and the creator's private rooms; the stranger's private room is not counted.
  assert.deepEqual(countries(win), [['PH', '0', true], ['FR', '3', false], ['DE', '2', false], ['ZZ', '3', false]]);
  assert.deepEqual(listed(win), [], 'the own country is selected first and has no rooms');
  click(win, tree.querySelector('[data-code="DE"]'));
  assert.deepEqual(listed(win), ['de1', 'de2'], 'no 18+, DM or sub-room');
  click(win, tree.querySelector('[data-code="ZZ"]'));
  assert.deepEqual(listed(win), ['none1', 'none2', 'none3']);
  const other = win.document.querySelector('[data-code="ZZ"] .room-flag');
  assert.ok(other.classList.contains('globe'));

  win.RoomRegion.sync('home-room-search', tree, ctx({ user: { id: 1, isAdmin: true } }));
  click(win, tree.querySelector('[data-code="FR"]'));
  assert.deepEqual(listed(win), ['fr1', 'priv-member', 'priv-mine', 'priv-other'], 'an administrator sees every private room');

  click(win, tree.querySelector('[data-node="active"]'));
  win.RoomRegion.sync('home-room-search', tree, ctx());
  assert.equal(win.RoomRegion.category('home-room-search'), 'active');
  assert.deepEqual(listed(win), ['de1', 'fr1'], 'active: general rooms with activity only');
  assert.equal(win.document.querySelector('.room-pane-head .room-pane-sub').textContent, '2 rooms live now · 2 countries');
});

test('searching lists every country under "Search results", each room with its badge', async () => {
  const win = await page();
  const tree = win.document.getElementById('tree');
  win.RoomRegion.sync('home-room-search', tree, ctx({ query: '<b>x</b>' }));
  assert.equal(win.RoomRegion.showFlag('home-room-search'), true);
  assert.deepEqual(listed(win), ['de1', 'de2', 'fr1', 'none1', 'none2', 'none3', 'priv-member', 'priv-mine']);
  const head = win.document.querySelector('.home-room-toolbar > .room-pane-head');
  assert.equal(head.querySelector('.room-pane-title').textContent, 'Search results');
  assert.equal(head.querySelector('.room-pane-sub').textContent, 'Every country · matching “<b>x</b>”');
  assert.equal(head.querySelector('b'), null, 'the typed text stays text');
  assert.match(win.RoomRegion.emptyHtml('home-room-search'), /No rooms found/);
});

test('18+ rooms: hidden until confirmed, asked again each time, with the rules panel beside the search', async () => {
  const win = await page();
  const doc = win.document;
  const tree = doc.getElementById('tree');
  const field = doc.getElementById('home-room-search');
  field.addEventListener('input', () => win.RoomRegion.sync('home-room-search', tree, ctx()));
  win.RoomRegion.sync('home-room-search', tree, ctx());
  click(win, tree.querySelector('[data-code="DE"]'));
  const adult = () => tree.querySelector('[data-node="adult"]');
  assert.equal(adult().querySelector('.room-tree-sub').textContent, 'Adults only · hidden');

  for (const answer of ['cancel', 'escape', 'backdrop']) {
    click(win, adult());
    const overlay = doc.querySelector('.adult-rooms-overlay');
    assert.ok(overlay, 'the confirmation is asked');
    if (answer === 'cancel') click(win, [...overlay.querySelectorAll('button')].find((b) => b.textContent === 'Cancel'));
    if (answer === 'escape') key(win, doc.body, 'Escape');
    if (answer === 'backdrop') click(win, overlay);
    await timersFired(0);
    assert.equal(doc.querySelector('.adult-rooms-overlay'), null, answer);
    assert.equal(win.sessionStorage.getItem('roomTreeShow18'), null, answer);
  }
  click(win, adult());
  click(win, [...doc.querySelectorAll('.adult-rooms-overlay button')].find((b) => b.textContent === "I'm 18+ and I understand"));
  await timersFired(0);
  assert.equal(win.sessionStorage.getItem('roomTreeShow18'), '1');
  assert.deepEqual(listed(win), ['de1', 'de2', 'adult1']);
  assert.equal(adult().querySelector('.room-tree-sub').textContent, '1 room · adults only');
  const rules = doc.querySelector('.adult-rules');
  assert.ok(rules && rules.style.display === '', 'the rules are shown');
  assert.equal(rules.previousElementSibling, field, 'beside the search field');
  assert.ok(rules.closest('#rooms-popout-view'), 'in the rooms pop-out');
  assert.ok(rules.classList.contains('collapsed'), 'collapsed unless stored "0"');
  click(win, rules.querySelector('.adult-rules-toggle'));
  assert.equal(win.localStorage.getItem('adultRulesCollapsed'), '0');
  assert.equal(rules.querySelector('.adult-rules-toggle').textContent, 'Hide');

  click(win, adult());
  assert.equal(doc.querySelector('.adult-rooms-overlay'), null, 'turning off needs no confirmation');
  assert.deepEqual(listed(win), ['de1', 'de2']);
  assert.equal(rules.style.display, 'none');
  click(win, adult());
  assert.ok(doc.querySelector('.adult-rooms-overlay'), 'turning on again asks again');
});

test('a second confirmation while one is open shares its answer', async () => {
  const win = await page();
  const first = win.AdultRooms.confirm('create');
  const second = win.AdultRooms.confirm('switch');
  const overlays = win.document.querySelectorAll('.adult-rooms-overlay');
  assert.equal(overlays.length, 1);
  assert.equal(overlays[0].querySelector('.adult-rooms-title').textContent, 'Create an 18+ room');
  assert.match(overlays[0].textContent, /As the room owner, you are responsible/);
  assert.equal(win.document.activeElement.textContent, "I'm 18+ and I understand");
  let seen = false;
  win.document.addEventListener('keydown', () => { seen = true; });
  key(win, win.document.body, 'Escape');
  assert.deepEqual(await Promise.all([first, second]), [false, false]);
  assert.equal(seen, false, 'Escape is captured by the dialog');
  const browse = win.AdultRooms.confirm('browse');
  const box = win.document.querySelector('.adult-rooms-overlay');
  assert.equal(box.querySelector('.adult-rooms-title').textContent, '18+ Rooms');
  assert.doesNotMatch(box.textContent, /room owner/);
  click(win, box.querySelector('.btn-primary'));
  assert.equal(await browse, true);
});

test('the finder filters countries and Enter picks the first; the picker lists 222 countries', async () => {
  const win = await page();
  const tree = win.document.getElementById('tree');
  const many = ['US', 'GB', 'JP', 'BR', 'IN', 'CA', 'AU'].map((c, i) => ({ code: `r${i}`, country_code: c }));
  win.RoomRegion.sync('home-room-search', tree, { channels: many, user: ME, active: new Set(), query: '' });
  const finder = tree.querySelector('.room-tree-finder');
  assert.ok(finder && finder.maxLength === 40, 'a finder with more than six countries');
  finder.value = 'ja';
  finder.dispatchEvent(new win.Event('input', { bubbles: true }));
  const shown = [...tree.querySelectorAll('[data-node="country"]')].filter((n) => !n.hidden).map((n) => n.dataset.code);
  assert.deepEqual(shown, ['JP']);
  key(win, finder, 'Enter');
  assert.deepEqual(listed(win).length, 0);
  assert.equal(win.RoomRegion.inView('home-room-search', many[2]), true);
  finder.value = 'zz-nothing';
  finder.dispatchEvent(new win.Event('input', { bubbles: true }));
  assert.equal(tree.querySelector('.room-tree-nomatch').hidden, false);

  const select = win.document.getElementById('new-room-region');
  win.RoomRegion.fillSelect(select, 'ph');
  assert.equal(select.options.length, 222 + 1);
  assert.equal(select.options[0].value, 'PH');
  assert.ok(select.options[0].selected);
  assert.equal(select.options[1].textContent, '──────────');
  assert.equal(select.options[2].textContent, 'Afghanistan 🇦🇫');
  win.RoomRegion.fillSelect(select, 'ZZ');
  assert.equal(select.options[0].textContent, 'Choose a country…');
  assert.ok(select.options[0].disabled && select.value === '');
  const extra = win.RoomRegion.optionsHtml('QQ');
  assert.match(extra, /^<option value="QQ" selected>/);
  assert.match(win.RoomRegion.pickerHtml('opt-"x', 'DE'), /id="opt-&quot;x" class="room-region-select"/);
});
