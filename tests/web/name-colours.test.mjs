// Name colours: markers and paint colours, the gradient sheet and its selectors, the shop's ladder and
// perks, and the Color Studio (palette rules, readability labels, saving by acknowledgement).
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { CATALOG, inDays } from './support/economy.mjs';
import { HOSTILE } from './support/people.mjs';
import { escapeHtml } from '../../web/native/util/escape.js';
import { QVColorStudio } from '../../web/native/economy/colour-studio.js';
import { QVNameGradients, startNameGradients } from '../../web/native/economy/name-gradients.js';
import { timersFired } from './support/wait.mjs';

let NG;
let CS;
let sent;
let host;

function makeHost(overrides = {}) {
  sent = [];
  const socket = { connected: true, emit: (event, payload, ack) => sent.push({ event, payload, ack }) };
  const h = Object.create(CS);
  return Object.assign(h, {
    user: { id: 1, username: 'demo', displayName: 'Demo' }, socket, _serviceCatalog: structuredClone(CATALOG), _mySubscription: null,
    _escapeHtml: escapeHtml, _getUserColor: (u) => u.subColor, _refreshServicesModal: () => {}, _getMaxFloatModalZ: () => 100,
    _ncOnPerksChanged: () => { h.perksChanged = (h.perksChanged || 0) + 1; }, _ncOnMyColorChanged: () => {},
  }, overrides);
}

// A fresh page per test, with the page script's start in it and its state back to none.
beforeEach(() => {
  const win = installDom();
  globalThis.MutationObserver = win.MutationObserver;
  NG = QVNameGradients;
  CS = QVColorStudio;
  CS._studio.reset();
  NG.setAll({});
  startNameGradients();
  host = makeHost();
});
afterEach(() => mock.timers.reset());

const $ = (sel) => document.querySelector(sel);
// Values of the page's realm, compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const text = (sel) => $(sel)?.textContent;
const nameColour = (state) => CS._onMyNameColor.call(host, state);
const ACTIVE = (extra = {}) => ({ tier: 'spectrum', color: null, recent: [], palette: [], freePick: true, animate: false,
  expires_at: inDays(30), perkTier: 'pro', ...extra });
const GRADIENT = ['#111111', '#222222', '#333333', '#444444', '#555555', '#666666', '#777777'];

test('markers: static and animated, and which colours count as animated', () => {
  const cases = [[70000, '#7105F0', '#7145F0'], [0, '#7000C0', '#7040C0'], [65535, '#7F3FFF', '#7F7FFF'], [4464, '#7105F0', '#7145F0'],
    ['2', '#7000C2', '#7040C2']];
  for (const [id, still, animated] of cases) {
    assert.deepEqual([NG.UserMarkerColor(id, false), NG.UserMarkerColor(id, true)], [still, animated], String(id));
    assert.deepEqual([NG.isAnimatedMarker(still), NG.isAnimatedMarker(animated)], [false, true]);
  }
  assert.equal(NG.isAnimatedMarker('#8040C0'), false);
  assert.equal(NG.isAnimatedMarker('#7040BF'), false);
});

test('paint colours: markers for rainbows and gradients, a colour itself, nothing for anything else', () => {
  const g7 = `GRADIENT:${GRADIENT.join(',')}`;
  const cases = [
    ['RAINBOW', 70000, false, '#8B00F9'], ['RAINBOW_CLASSIC', 70000, false, '#8B00FA'], [g7, 70000, false, '#7105F0'],
    [g7, undefined, false, null], ['RAINBOW', 70000, true, '#7145F0'], [g7, 70000, true, '#7145F0'], ['RAINBOW', undefined, true, '#8B00F9'],
    ['#1c7ed6', 1, true, '#1C7ED6'], ['1C7ED6', 1, false, null], [`GRADIENT:${GRADIENT.slice(0, 6).join(',')}`, 1, false, null],
    [`GRADIENT:${[...GRADIENT, '#888888'].join(',')}`, 1, false, null], ['red;background:url(x)', 1, false, null],
    ['#fff;}body{x:', 1, false, null], [null, 1, false, null], [42, 1, false, null],
  ];
  for (const [value, id, animate, paint] of cases) assert.equal(NG.paintColour(value, id, animate), paint, `${value} ${id} ${animate}`);
  assert.deepEqual(NG.stopsOf('#8b00fa').length, 7);
  assert.equal(NG.stopsOf('#123456'), null);
});

test('the gradient map: set, setAll keeps the classic rainbow, sub updates move a user between markers', () => {
  const classic = NG.get('#8B00FA');
  NG.setAll({ '#8B00FA': GRADIENT, '#7105f0': GRADIENT, '#7000C2': ['#111111'], red: GRADIENT, '#7145F0': 'nope' });
  assert.deepEqual(NG.get('#8B00FA'), classic, 'the classic stops stay');
  assert.deepEqual(plain(NG.markers().sort()), ['#7105F0', '#8B00FA']);
  const builds = NG.builds();
  NG.setAll(null);
  NG.setAll([]);
  assert.equal(NG.builds(), builds, 'a payload that is no map changes nothing');
  NG.set('#7000c2', GRADIENT.map((c) => c.toLowerCase()));
  assert.deepEqual(plain(NG.get('#7000C2')), GRADIENT);
  NG.set('#7000C2', ['x']);
  assert.equal(NG.get('#7000C2'), null, 'invalid stops remove the entry');
  NG.set('#8B00FA', GRADIENT);
  assert.deepEqual(NG.get('#8B00FA'), classic);

  NG.onSubUpdated({ userId: 70000, subColor: '#7145f0', nameGradient: GRADIENT });
  assert.deepEqual(plain([NG.get('#7105F0'), NG.get('#7145F0')]), [null, GRADIENT], 'the animated marker takes over');
  NG.onSubUpdated({ userId: 70000, subColor: '#7105F0', nameGradient: GRADIENT });
  assert.deepEqual(plain([NG.get('#7105F0'), NG.get('#7145F0')]), [GRADIENT, null]);
  NG.onSubUpdated({ userId: 70000, subColor: '#7105F0', nameGradient: 'red;background:url(x)' });
  assert.equal(NG.get('#7105F0'), null, 'no list, no gradient');
  NG.onSubUpdated({ subColor: '#7105F0', nameGradient: GRADIENT });
  assert.equal(NG.get('#7105F0'), null, 'nothing without a user id');
});

test('the sheet: every inline form of a marker colour paints, never background-color; animation rules only for animated markers', async () => {
  NG.setAll({ '#7105F0': GRADIENT, '#7145F0': GRADIENT });
  const sheet = document.getElementById('qv-name-gradients');
  assert.equal(document.querySelectorAll('#qv-name-gradients').length, 1);
  assert.match(sheet.textContent, /@keyframes qv-rainbow-name\{to\{background-position:-200% 0\}\}/);
  const forms = ['color:#7105F0', 'color: #7105f0', 'font-weight:bold;color:#7105F0', 'font-weight: bold; color: #7105F0;',
    'color: rgb(113, 5, 240);', 'color:rgb(113,5,240)', 'opacity:1; color:rgb(113, 5, 240)', 'color: #7105F0 !important'];
  const others = ['background-color:#7105F0', 'background-color: rgb(113, 5, 240)', 'color:#7105B0', 'border-color:#7105F0',
    'color:#7105F0AA', 'color: rgb(113,5, 240)', 'xcolor:#7105F0', 'color:#123456'];
  for (const style of forms) assert.deepEqual(plain(NG.markersOfStyle(style)), ['#7105F0'], style);
  for (const style of others) assert.deepEqual(plain(NG.markersOfStyle(style)), [], style);
  assert.deepEqual(plain(NG.markersOfStyle('color:#7145F0;background:#000; color: #7105F0')), ['#7145F0', '#7105F0']);

  // Names anywhere in the page get the marker's class as they appear or change, and lose it again.
  const box = document.createElement('div');
  box.innerHTML = forms.map((f) => `<span style="${f}">n</span>`).join('') + others.map((f) => `<b style="${f}">o</b>`).join('');
  document.body.append(box);
  const later = document.createElement('i');
  document.body.append(later);
  later.style.color = '#7145F0';
  await timersFired(0);
  assert.deepEqual([...box.querySelectorAll('span')].map((e) => e.className), forms.map(() => 'qvng-7105f0'));
  assert.deepEqual([...box.querySelectorAll('b')].map((e) => e.className), others.map(() => ''));
  assert.ok(later.classList.contains('qvng-7145f0'));
  later.className = 'message-author';
  later.style.color = '#7105F0';
  await timersFired(0);
  assert.deepEqual([...later.classList], ['message-author', 'qvng-7105f0'], 'a rewritten class list and a new colour are followed');

  const rules = sheet.textContent.split('\n');
  const stillRule = rules.find((r) => r.startsWith('.qvng-7105f0{'));
  assert.ok(stillRule.includes(`linear-gradient(90deg,${GRADIENT.join(',')})`) && !stillRule.includes('animation'));
  const animated = rules.find((r) => r.startsWith('.qvng-7145f0{'));
  assert.ok(animated.includes(`${GRADIENT.join(',')},${GRADIENT[0]})`) && animated.includes('200% 100%') && animated.includes('qv-rainbow-name 6s'));
  assert.ok(rules.includes('.qv-idle .qvng-7145f0{animation-play-state:paused}'));
  assert.ok(rules.some((r) => r.includes('prefers-reduced-motion:reduce') && r.includes('.qvng-7145f0{animation:none !important}')));
  assert.ok(rules.some((r) => r.includes('prefers-reduced-motion:no-preference') && r.includes('.perf-mode .qvng-7145f0{animation:')));
  assert.ok(!rules.some((r) => r.startsWith('.qv-idle .qvng-7105f0')), 'a static marker has no animation rules');
  assert.ok(rules.some((r) => r.startsWith('.qvng-8b00fa{')), 'the classic rainbow is always there');
  box.remove();
  later.remove();
});

test('the ladder, the perk tier and the perk list against the subscription and the name colour', () => {
  const ladder = (kind, id) => plain(CS._ncLadder.call(host, kind, id));
  assert.deepEqual(ladder('user', 'pro'), { state: 'open', label: '' });
  host._mySubscription = { tier: 'pro', expires_at: inDays(3) };
  assert.deepEqual(['basic', 'pro', 'apex'].map((t) => ladder('user', t).state), ['locked', 'mine', 'upgrade']);
  assert.equal(ladder('user', 'basic').label, 'You have Pro');
  assert.equal(ladder('namecolor', 'pastel').state, 'upgrade', 'name-colour tiers rank above every user tier');
  host._mySubscription = { tier: 'pro', expires_at: inDays(-1) };
  assert.equal(ladder('user', 'basic').state, 'open', 'an expired subscription holds nothing');
  nameColour(ACTIVE());
  assert.deepEqual(['basic', 'apex'].map((t) => ladder('user', t)), [{ state: 'locked', label: 'You have Spectrum' },
    { state: 'locked', label: 'You have Spectrum' }]);
  assert.deepEqual([ladder('namecolor', 'spectrum').state, ladder('namecolor', 'pastel').state], ['mine', 'locked']);

  host._mySubscription = { tier: 'basic' };
  assert.equal(CS._ncPerkTier.call(host), 'pro', 'the later of the two wins');
  host._mySubscription = { tier: 'apex', expires_at: inDays(2) };
  assert.equal(CS._ncPerkTier.call(host), 'apex');
  nameColour(null);
  assert.equal(CS._ncPerkTier.call(host), 'apex');
  host._serviceCatalog.user[2] = { ...host._serviceCatalog.user[2], nicknameCharLimit: 40, featureViewHistory: true, featureReadReceipts: true,
    featureKaraoke: true, featureScreenshare: true, featureImage: true, featureYtmusic: true };
  assert.deepEqual(plain(CS._ncPerkList.call(host, 'apex')), ['🏠 Join or own unlimited rooms', '✏️ Custom nickname (up to 40 characters)',
    '📜 View message history', '👀 DM read receipts', '🎵 Music', '🎤 Karaoke', '🖥️ Share screen', '🖼️ Send images/GIFs']);
  assert.deepEqual(plain(CS._ncPerkList.call(host, 'basic')), ['🏠 Join or own up to 1 room at once']);
  assert.deepEqual(plain(CS._ncPerkList.call(host, 'nope')), []);
});

test('the shop\'s panel and cards: text as text, colours checked, a value outside the forms is none', () => {
  assert.equal(CS._ncServicesPanelHtml.call(host, {}), '', 'nothing without an active name colour');
  nameColour(ACTIVE({ color: 'red;background:url(x)' }));
  const box = document.createElement('div');
  box.innerHTML = CS._ncServicesPanelHtml.call(host, {});
  assert.equal(box.querySelector('.nc-panel-sub').textContent.split(' · active')[0], 'No color picked yet — choose one!');
  assert.equal(box.querySelector('.nc-own-name').getAttribute('style'), null, 'nothing painted');
  assert.equal(box.querySelector('.nc-open-studio').textContent, '🎨 Pick my color');
  for (const [value, sub] of [['#1C7ED6', 'Your color · #1C7ED6'], ['RAINBOW', 'Your color · 🌈 Rainbow'],
    ['RAINBOW_CLASSIC', 'Your color · 🌈 Classic rainbow'], [`GRADIENT:${GRADIENT.join(',')}`, 'Your color · ✨ Custom 7-color gradient']]) {
    nameColour(ACTIVE({ color: value }));
    box.innerHTML = CS._ncServicesPanelHtml.call(host, {});
    assert.equal(box.querySelector('.nc-panel-sub').textContent.split(' · active')[0], sub);
  }
  host.user.displayName = HOSTILE[0];
  host._serviceCatalog.namecolor = [{ id: 'n', name: HOSTILE[1], color: 'url(javascript:alert(1))', palette: ['#fff;}body{x:', '#ABCDEF'],
    cost_qv: 10, description: HOSTILE[2], features: [HOSTILE[3]], perkTier: 'pro' }];
  box.innerHTML = CS._ncServicesPanelHtml.call(host, {}) + CS._ncTierCardsHtml.call(host, { catalog: host._serviceCatalog, balance: 500, enabled: true });
  assert.equal(box.querySelectorAll('img, script, svg, a').length, 0);
  assert.equal(box.querySelector('.nc-own-name').textContent, HOSTILE[0]);
  assert.equal(box.querySelector('.nc-tier-name').textContent, HOSTILE[1]);
  assert.equal(box.querySelector('.nc-tier-card').style.getPropertyValue('--tier'), '#4338CA');
  assert.equal(box.querySelectorAll('.nc-swatch').length, 1, 'only the valid palette colour');
  assert.equal(box.querySelector('.nc-perk-head').textContent, '👑 Includes all Pro privileges');
  assert.deepEqual(box.querySelector('.svc-pay-btn').textContent, 'Need 10 QV — Balance: 5 QV');
  nameColour(null);
  box.innerHTML = CS._ncTierCardsHtml.call(host, { catalog: host._serviceCatalog, balance: 1000, enabled: true });
  const buy = box.querySelector('.nc-buy');
  assert.deepEqual({ ...buy.dataset }, { action: 'Get', tier: 'n', subtype: 'namecolor', cost: '10', months: '1', name: HOSTILE[1] });
  box.innerHTML = CS._ncTierCardsHtml.call(host, { catalog: host._serviceCatalog, balance: 1000, enabled: false });
  assert.equal(box.querySelector('.svc-pay-btn').textContent, 'Unavailable');
});

test('the studio: asked for when there is no plan; a palette tier takes only its palette and warns of nothing', () => {
  assert.equal(CS._openColorStudio.call(host), null);
  assert.deepEqual(sent.map((s) => s.event), ['get-my-namecolor']);
  nameColour(ACTIVE({ tier: 'pastel', freePick: false, palette: CATALOG.namecolor[0].palette, recent: ['#F4A6C1', '#000000', 'RAINBOW'] }));
  CS._openColorStudio.call(host);
  assert.ok($('#color-studio-overlay'));
  assert.equal(text('.ncs-sub'), 'Pastel · curated palette · change any time');
  assert.equal($('.ncs-square'), null, 'no picker for a palette');
  assert.equal(text('.ncs-group-title'), 'Your palette');
  assert.deepEqual([...document.querySelectorAll('.ncs-group')[1].querySelectorAll('.ncs-swatch')].map((s) => s.dataset.colour), ['#F4A6C1'],
    'recent colours outside the palette are left out');
  assert.equal(document.activeElement, $('.ncs-swatch.selected'), 'focus on the chosen swatch');
  const dark = [...document.querySelectorAll('.ncs-sw-colour')].find((s) => s.dataset.colour === '#F9E79F');
  dark.click();
  assert.equal(text('.ncs-warning'), '', 'a palette colour is never warned about');
  assert.ok($('.ncs-readable').hidden);
  assert.match(text('.ncs-contrast'), /^\d\.\d:1 (Good|Great)$/, 'and never called light');
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal($('#color-studio-overlay'), null);
});

test('readability labels: 2.9 is Light with the warning, 4.5 is Great; Make readable brings it under the line', () => {
  const { contrast, readable, highestReadable, hsvHex } = CS._studio;
  const grey = (target) => {
    for (let v = 255; v >= 0; v--) {
      const c = `#${v.toString(16).padStart(2, '0').repeat(3)}`.toUpperCase();
      if (contrast(c, '#E1DFDC').toFixed(1) === target) return c;
    }
    return null;
  };
  nameColour(ACTIVE());
  CS._openColorStudio.call(host);
  assert.equal(text('.ncs-sub'), 'Spectrum · any color · change any time');
  assert.equal(document.activeElement, $('.ncs-square'));
  const field = $('.ncs-hex');
  field.focus();
  const type = (value) => { field.value = value; field.dispatchEvent(new window.Event('input')); };
  type(grey('2.9'));
  const labels = () => [...document.querySelectorAll('.ncs-contrast')].map((n) => n.textContent);
  assert.match(labels()[1], /^2\.9:1 Light$/);
  assert.ok(document.querySelectorAll('.ncs-contrast')[1].classList.contains('low'));
  assert.equal(text('.ncs-warning'), 'Light color — may be hard to read on the chat background (you can still save it).');
  assert.equal($('.ncs-readable').hidden, false);
  field.blur();
  $('.ncs-readable').click();
  assert.ok(readable(field.value), `${field.value} reads after Make readable`);
  assert.equal(text('.ncs-warning'), '✓ Readable on the chat background');
  field.focus();
  type(grey('4.5'));
  assert.equal(labels()[1], '4.5:1 Great');
  type('abc');
  assert.equal(field.value, 'abc', 'the field keeps what is typed');
  field.blur();
  assert.equal(field.value, '#AABBCC', 'three digits expanded and "#" added');
  for (const mode of [['classic', '🌈 Classic', '✓ Classic rainbow'], ['rainbow', '🌈 Rainbow', '✓ Vivid rainbow'],
    ['gradient', '✨ Custom', '✓ Gradient — your 7 colors']]) {
    $(`.ncs-swatch[data-mode="${mode[0]}"]`).click();
    assert.deepEqual([labels()[0], text('.ncs-warning')], [mode[1], mode[2]]);
  }
  assert.equal($('.ncs-gradient-editor').hidden, false);
  $('.ncs-stop[data-stop="2"]').click();
  type('#123456');
  $('.ncs-reverse').click();
  assert.equal($('.ncs-stop.selected').dataset.stop, '4', 'the edited stop is mirrored');
  assert.equal($('.ncs-stop[data-stop="4"]').style.background, 'rgb(18, 52, 86)');
  // The bisection's answer is the brightest readable one to within its steps.
  for (const [h, s] of [[0, 1], [60, 1], [210, 0.4], [0, 0]]) {
    const v = highestReadable(h, s);
    assert.ok(v === 1 || (readable(hsvHex(h, s, v)) && !readable(hsvHex(h, s, Math.min(1, v + 0.001)))), `${h}/${s}: ${v}`);
  }
});

test('saving: the server\'s word or nothing; no answer in 8 s gives the button back and a late one is ignored', async () => {
  let changed = 0;
  host._ncOnMyColorChanged = () => { changed += 1; };
  nameColour(ACTIVE({ color: '#1C7ED6' }));
  CS._openColorStudio.call(host);
  assert.ok($('.ncs-save').disabled, 'nothing changed yet');
  assert.equal($('.ncs-reset').disabled, false);
  assert.equal($('.ncs-reset').title, 'Go back to your tier color');
  mock.timers.enable({ apis: ['setTimeout'] });
  const field = $('.ncs-hex');
  field.value = '#E03131';
  field.dispatchEvent(new window.Event('input'));
  assert.equal($('.ncs-save').disabled, false);
  $('.ncs-save').click();
  assert.equal(text('.ncs-status'), 'Saving…');
  assert.ok($('.ncs-save').disabled);
  const first = sent.at(-1);
  assert.deepEqual(plain([first.event, first.payload]), ['set-namecolor', { color: '#E03131' }]);
  mock.timers.tick(8000);
  assert.equal(text('.ncs-status'), 'No response — please try again.');
  assert.equal($('.ncs-save').disabled, false);
  first.ack({ ok: true, effective: '#E03131' });
  assert.equal(text('.ncs-status'), 'No response — please try again.', 'the late answer changes nothing');
  assert.equal(host.user.subColor, undefined);

  $('.ncs-save').click();
  sent.at(-1).ack({ ok: false });
  assert.equal(text('.ncs-status'), 'Could not save your color.');
  $('.ncs-save').click();
  sent.at(-1).ack({ ok: false, error: HOSTILE[0] });
  assert.equal(text('.ncs-status'), HOSTILE[0]);
  assert.equal(document.querySelectorAll('.ncs-status *').length, 0);

  $('.ncs-swatch[data-mode="gradient"]').click();
  $('.ncs-save').click();
  sent.at(-1).ack({ ok: true, effective: '#7000C1' });
  assert.equal(text('.ncs-status'), '✓ Saved — your 7 colors are live ✨');
  assert.equal(host.user.subColor, '#7000C1');
  assert.deepEqual(NG.get('#7000C1').length, 7, 'the own static marker carries the new stops');
  assert.equal(changed, 2);
  mock.timers.tick(900);
  assert.equal($('#color-studio-overlay'), null, 'closed 900 ms later');

  CS._openColorStudio.call(host);
  $('.ncs-reset').click();
  assert.deepEqual(plain(sent.at(-1).payload), { color: null });
  sent.at(-1).ack({ ok: true, effective: 'url(x)' });
  assert.equal(text('.ncs-status'), '✓ Reset to your default color.');
  assert.equal(host.user.subColor, null, 'an effective colour outside the forms counts as none');
});

test('a member without a colour may save the one shown at opening; Enter in the hex field saves only a change', () => {
  nameColour(ACTIVE({ color: null }));
  CS._openColorStudio.call(host);
  assert.equal($('.ncs-save').disabled, false, 'the first colour shown is a change from none');
  assert.ok($('.ncs-reset').disabled);
  const shown = $('.ncs-hex').value;
  assert.equal(shown, '#7E22CE', 'the tier colour shows first');
  const hex = $('.ncs-hex');
  const count = () => sent.filter((s) => s.event === 'set-namecolor').length;
  const typed = count();
  hex.focus();
  hex.value = 'red;x';
  hex.dispatchEvent(new window.Event('input'));
  assert.equal($('.ncs-save').disabled, true, 'text that is no colour leaves nothing to save');
  hex.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(count(), typed, 'nor does Enter send the colour shown before');
  hex.blur();
  assert.equal($('.ncs-save').disabled, false, 'leaving the field shows the colour again, which may be saved');
  $('.ncs-save').click();
  assert.deepEqual(plain(sent.at(-1).payload), { color: shown });
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));

  nameColour(ACTIVE({ color: '#1C7ED6' }));
  CS._openColorStudio.call(host);
  const field = $('.ncs-hex');
  const saves = () => sent.filter((s) => s.event === 'set-namecolor').length;
  const before = saves();
  field.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(saves(), before, 'the colour at opening is not sent again');
  field.value = '#E03131';
  field.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(saves(), before + 1);
  assert.deepEqual(plain(sent.at(-1).payload), { color: '#E03131' });
});

test('a bought name colour opens the studio once the new tier arrives; a lost plan closes it', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  nameColour(null);
  const root = document.createElement('div');
  root.innerHTML = CS._ncTierCardsHtml.call(host, { catalog: host._serviceCatalog, balance: 100000, enabled: true });
  CS._ncBindServicesPanel.call(host, root);
  root.querySelector('.nc-buy').click();
  nameColour(ACTIVE({ tier: 'pastel', freePick: false, palette: ['#F4A6C1'] }));
  assert.equal(host.perksChanged, 1, 'the perk tier changed');
  mock.timers.tick(250);
  assert.ok($('#color-studio-overlay'));
  nameColour(null);
  assert.equal($('#color-studio-overlay'), null);
});
