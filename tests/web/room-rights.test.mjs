// Who may do what in a room, which controls a room's settings and the user's restrictions switch,
// and the header a channel record fills: tables over the pure rules, then the window they drive.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { roomWorld, part } from './support/room-manage.mjs';
import { clientState } from '../../web/native/state/client-state.js';
import { mayAnnounce, rightsOf, roomRights } from '../../web/native/rooms/rights.js';
import { roomControls } from '../../web/native/rooms/room-controls.js';
import { categoryBadge, fillRoomHeader, headerAccent } from '../../web/native/rooms/room-header.js';
import { setMembers } from '../../web/native/rooms/member-list.js';
import { writeVoiceState } from '../../web/native/rooms/voice-state.js';
import { useFramework } from '../../web/native/host/framework.js';
import { openMusicPanel } from '../../web/native/music/panel-host.js';
import { frameworkDouble } from './support/framework.mjs';
import { routeFetch } from './support/fetch-routes.mjs';
import { until } from './support/wait.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';

const TEXT_OFF = 'Chat has been disabled in this room';
const TEXT_RESTRICTED = 'You have been restricted from texting in this room';
const RIGHTS = ['roomOptions', 'nttButton', 'triviaButton', 'setTopic', 'greeter', 'gameHost', 'cameraRestrict', 'logs'];
const roles = { createdBy: 3, enforcers: new Set(['4']), seniorEnforcers: new Set(['5']) };

test('rights: administrator, creator, Tanod, Kagawad, the two permission holders, levels 30 and 50, a plain user', () => {
  const table = [
    ['administrator', { id: 9, isAdmin: true }, [1, 1, 1, 1, 1, 1, 1, 1]],
    ['creator (Kapitan)', { id: 3 }, [1, 1, 1, 1, 1, 1, 1, 1]],
    ['Tanod', { id: 4 }, [0, 1, 0, 1, 0, 0, 1, 0]],
    ['Kagawad', { id: 5 }, [1, 1, 1, 0, 1, 0, 0, 0]],
    ['"set_channel_topic" holder', { id: 6, permissions: ['set_channel_topic'] }, [0, 0, 0, 1, 0, 0, 0, 0]],
    ['"create_channel" holder', { id: 7, permissions: [{ name: 'create_channel' }] }, [0, 0, 0, 0, 1, 0, 0, 0]],
    ['level 29', { id: 8, effectiveLevel: 29 }, [0, 0, 0, 0, 0, 0, 0, 0]],
    ['level 30', { id: 8, effectiveLevel: 30 }, [0, 1, 1, 0, 0, 0, 0, 0]],
    ['level 49', { id: 8, effectiveLevel: '49' }, [0, 1, 1, 0, 0, 0, 0, 0]],
    ['level 50', { id: 8, effectiveLevel: 50 }, [1, 1, 1, 0, 0, 1, 1, 0]],
    ['plain user', { id: 1, effectiveLevel: 10 }, [0, 0, 0, 0, 0, 0, 0, 0]],
    ['"*" holder', { id: 1, permissions: ['*'] }, [0, 0, 0, 1, 1, 0, 0, 0]],
  ];
  for (const [who, me, want] of table) {
    const r = rightsOf({ me, ...roles });
    assert.deepEqual(RIGHTS.map((k) => (r[k] ? 1 : 0)), want, who);
  }
  // The toolbar's features without a tier of the user's own: level 30 and more, or an administrator.
  for (const [who, me, want] of [['level 29', { effectiveLevel: 29 }, false], ['level 30', { effectiveLevel: 30 }, true],
    ['administrator', { isAdmin: true }, true]]) {
    const r = rightsOf({ me, ...roles });
    assert.deepEqual([r.karaoke, r.ytmusic, r.games, r.screen], [want, want, want, false], who);
  }
  // An enforcer sees Name That Tune but not Trivia.
  const tanod = rightsOf({ me: { id: 4 }, ...roles });
  assert.deepEqual([tanod.nttButton, tanod.triviaButton], [true, false]);
  // Ids from different events are the same user.
  assert.equal(rightsOf({ me: { id: '3' }, createdBy: 3 }).creator, true);
  assert.equal(rightsOf({ me: { id: 3 }, createdBy: 3, subRoom: true }).roomType, false, 'no type change in a sub-room');
});

test('rights from the tiers and the permission forms: renaming, games by the owner\'s tier, screen, announcements', () => {
  const saved = clientState.serviceCatalog;
  clientState.serviceCatalog = { room: [{ id: 'studio', canRename: true, featureGame: true }, { id: 'basic', canRename: false }] };
  try {
    const creator = { id: 3 };
    const plain = { id: 1, effectiveLevel: 10 };
    const cases = [
      ['creator of a room with a renaming tier', { me: creator, roomTier: 'studio' }, { rename: true }],
      ['creator of a sub-room', { me: creator, roomTier: 'studio', subRoom: true }, { rename: false }],
      ['creator of a room whose tier does not rename', { me: creator, roomTier: 'basic' }, { rename: false }],
      ['creator without a room tier', { me: creator }, { rename: false }],
      ['a member in a room with a renaming tier', { me: plain, roomTier: 'studio' }, { rename: false }],
      ['a plain user in a room whose owner\'s tier has games', { me: plain, ownerTier: 'studio' }, { games: true }],
      ['a plain user in a room whose owner\'s tier has none', { me: plain, ownerTier: 'basic' }, { games: false }],
      ['a plain user allowed to share the screen', { me: plain, features: { screen: true } }, { screen: true }],
      ['a plain user with karaoke and music of the own tier', { me: plain, features: { karaoke: true, ytmusic: true } },
        { karaoke: true, ytmusic: true, games: false }],
      ['"*" as a named permission', { me: { id: 1, permissions: [{ name: '*' }] } }, { setTopic: true, greeter: true }],
      ['a user without an id in a room without a creator', { me: { effectiveLevel: 10 } }, { creator: false, logs: false, roomType: false }],
      ['one permission among others', { me: { id: 1, permissions: ['create_channel', 'set_channel_topic'] } }, { setTopic: true, greeter: true }],
      ['an administrator changes the type', { me: { id: 9, isAdmin: true } }, { roomType: true }],
      ['the creator changes the type', { me: creator }, { roomType: true }],
      ['a plain user does not', { me: plain }, { roomType: false }],
    ];
    for (const [label, args, want] of cases) {
      const r = rightsOf({ ...roles, createdBy: args.me === creator ? 3 : undefined, ...args });
      for (const [k, v] of Object.entries(want)) assert.equal(r[k], v, `${label}: ${k}`);
    }
  } finally {
    clientState.serviceCatalog = saved;
  }
  // The rights of a room as the client knows it: the channel record, the own room tier and features.
  const { channels, subscriptions } = clientState;
  clientState.serviceCatalog = { room: [{ id: 'studio', canRename: true }], user: [{ id: 'star', featureKaraoke: true }] };
  clientState.channels = [{ code: 'top', created_by: 3 }, { code: 'sub', created_by: 3, parent_channel_id: 7 }];
  clientState.subscriptions = { ...clientState.subscriptions, room: { tier: 'studio' }, user: { tier: 'star' } };
  try {
    const top = roomRights('top', { id: 3, effectiveLevel: 30 });
    assert.deepEqual([top.creator, top.roomType, top.rename, top.screen, top.karaoke], [true, true, true, true, true]);
    const sub = roomRights('sub', { id: 3 });
    assert.deepEqual([sub.roomType, sub.rename, sub.screen, sub.karaoke, sub.ytmusic], [false, false, false, true, false]);
    assert.deepEqual([roomRights('gone', { id: 3 }).creator, roomRights('top', { id: 4 }).creator], [false, false]);
  } finally {
    Object.assign(clientState, { serviceCatalog: saved, channels, subscriptions });
  }
  const announce = [[{ isAdmin: true }, true], [{ permissions: ['announcement'] }, true], [{ permissions: [{ name: 'announcement' }] }, true],
    [{ permissions: ['*'] }, true], [{ permissions: ['create_channel'] }, false], [{ effectiveLevel: 99 }, false], [null, false]];
  for (const [me, may] of announce) assert.equal(mayAnnounce(me), may, JSON.stringify(me));
});

const ALL = { roomOptions: true, nttButton: true, triviaButton: true, setTopic: true, greeter: true, screen: true, karaoke: true,
  ytmusic: true, games: true };
const NONE = { voice: false, text: false, camera: false };

test('control states: switches, restrictions, rights and a held mic', () => {
  const cases = [
    ['no switches at all: everything on', {}, NONE, ALL, false,
      { 'sb-raise': false, 'sb-lock': false, input: false, 'send-btn': false, 'attach-btn': false, 'tb-cam': false, 'tb-ntt': false },
      { placeholder: null, lowerHand: false, leaveSnatch: false }],
    ['text off', { text_enabled: 0 }, NONE, ALL, false,
      { input: true, 'send-btn': true, 'emoji-btn': true, 'attach-btn': true }, { placeholder: TEXT_OFF }],
    ['media off: attach only', { media_enabled: '0' }, NONE, ALL, false,
      { input: false, 'send-btn': false, 'attach-btn': true }, {}],
    ['text restricted', {}, { ...NONE, text: true }, ALL, false,
      { input: true, 'send-btn': true, 'emoji-btn': true, 'attach-btn': false }, { placeholder: TEXT_RESTRICTED }],
    ['queue off: no raising hands, the mic still works', { queue_enabled: 0 }, NONE, ALL, false,
      { 'sb-raise': true, 'sb-lock': false, 'sb-selfmute': false }, {}],
    ['mic off while holding it', { mic_enabled: 0 }, NONE, ALL, true,
      { 'sb-raise': true, 'sb-lock': true, 'sb-selfmute': true }, { lowerHand: true }],
    ['mic off, not holding it', { mic_enabled: 0 }, NONE, ALL, false, { 'sb-lock': true }, { lowerHand: false }],
    ['voice restricted while holding the mic', {}, { ...NONE, voice: true }, ALL, true,
      { 'sb-raise': true, 'sb-lock': true }, { lowerHand: true }],
    ['camera restricted', {}, { ...NONE, camera: true }, ALL, false, { 'tb-cam': true }, {}],
    ['cameras off', { cameras_enabled: 0 }, NONE, ALL, false, { 'tb-cam': true }, {}],
    ['games not allowed', {}, NONE, { ...ALL, games: false }, false, { 'tb-ntt': true, 'tb-trivia': true }, {}],
    ['snatch off', { snatch_enabled: 0 }, NONE, ALL, false, {}, { leaveSnatch: true }],
    ['streams off', { streams_enabled: 0 }, NONE, ALL, false, { 'tb-screen': true, 'tb-cam': false }, {}],
    ['karaoke off', { youtube_enabled: 0 }, NONE, ALL, false, { 'tb-karaoke': true, 'tb-ytmusic': false }, {}],
    ['music autoplay off', { ytmusic_enabled: 0 }, NONE, ALL, false, { 'tb-ytmusic': true, 'tb-karaoke': false }, {}],
    ['trivia off', { trivia_enabled: 0 }, NONE, ALL, false, { 'tb-trivia': true, 'tb-ntt': false }, {}],
    ['Name That Tune off', { ntt_enabled: 0 }, NONE, ALL, false, { 'tb-ntt': true, 'tb-trivia': false }, {}],
    // The server names one restriction at a time: the others stay off.
    ['only texting restricted, named alone', {}, { text: true }, ALL, true,
      { input: true, 'sb-lock': false, 'sb-raise': false, 'tb-cam': false }, { lowerHand: false }],
    ['no restriction record at all', {}, null, ALL, false, { input: false, 'sb-lock': false, 'tb-cam': false }, { placeholder: null }],
  ];
  for (const [label, settings, restriction, rights, micHeld, disabled, extra] of cases) {
    const out = roomControls({ settings, restriction, rights, micHeld });
    for (const [p, want] of Object.entries(disabled)) assert.equal(out.parts[p].disabled, want, `${label}: ${p}`);
    if ('placeholder' in extra) assert.equal(out.parts.input.placeholder, extra.placeholder, `${label}: placeholder`);
    if ('lowerHand' in extra) assert.equal(out.lowerHand, extra.lowerHand, `${label}: lower-hand`);
    if ('leaveSnatch' in extra) assert.equal(out.leaveSnatch, extra.leaveSnatch, `${label}: snatch`);
    assert.equal(out.parts['voice-join'].hidden, true, 'the voice join button is never shown');
  }
  // Screen, karaoke and music autoplay are hidden when not allowed; the screen items with them.
  const none = roomControls({ rights: {} });
  assert.deepEqual(['tb-screen', 'tb-karaoke', 'tb-ytmusic', 'tb-owner', 'tb-ntt', 'tb-trivia'].map((p) => none.parts[p].hidden),
    [true, true, true, true, true, true]);
  assert.deepEqual(['toggle-screen', 'change-screen-source', 'set-topic', 'open-greeter'].map((a) => none.actions[a].hidden),
    [true, true, true, true]);
  assert.equal(roomControls({ rights: ALL }).actions['change-screen-source'].hidden, undefined, 'left to the screen share while allowed');
  assert.deepEqual([none.actions['change-screen-area'].hidden, roomControls({ rights: ALL }).actions['change-screen-area'].hidden], [true, undefined]);
  assert.equal(roomControls({ settings: { mic_enabled: 0 } }).lowerHand, false, 'a mic switched off while not said to be held');
});

test('the window follows: a held mic with the mic switched off sends "lower-hand" once per application', () => {
  const w = roomWorld({ me: { id: 1, username: 'demo' } });
  writeVoiceState('lobby', { micOwnerId: 1 });
  w.fire('room:settings_updated', { channelCode: 'lobby', settings: { mic_enabled: 0, text_enabled: 0 } });
  assert.equal(w.sent('lower-hand').length, 1);
  assert.deepEqual(w.sent('lower-hand')[0], { code: 'lobby' });
  w.fire('room:user-restriction-updated', { channelCode: 'lobby', userId: 1, type: 'voice', disabled: true });
  assert.equal(w.sent('lower-hand').length, 2, 'the next application sends it again, once');
  const input = part('lobby', 'input');
  assert.equal(input.getAttribute('contenteditable'), 'false');
  assert.ok(input.classList.contains('rt-editor-disabled'));
  assert.equal(input.dataset.placeholder, TEXT_OFF);
  assert.ok(part('lobby', 'sb-raise').classList.contains('room-setting-disabled'));
  assert.equal(part('lobby', 'voice-join').style.display, 'none');
  assert.equal(part('lobby', 'tb-owner').style.display, 'none', 'demo sees no Room Options button');

  w.fire('room:settings_updated', { channelCode: 'lobby', settings: {} });
  assert.equal(input.getAttribute('contenteditable'), 'true');
  assert.equal(input.dataset.placeholder, 'Message…');
  // The disabled overlay comes and goes with the own id.
  w.fire('room:user_disabled', { channelCode: 'lobby', userId: 1, disabledList: [] });
  assert.equal(w.el.querySelector('.room-disabled-overlay')?.textContent,
    '🚫You have been disabled in this roomA moderator has restricted your ability to interact in this room.');
  w.fire('room:user_enabled', { channelCode: 'lobby', userId: 1, disabledList: [] });
  assert.equal(w.el.querySelector('.room-disabled-overlay'), null);
});

test('message-history hands its roles, settings and restrictions over before the messages', () => {
  const w = roomWorld({ me: { id: 4, username: 'tanod' } });
  assert.equal(w.el.querySelector('[data-action="set-topic"]').style.display, 'none');
  w.fire('message-history', { channelCode: 'lobby', messages: [], enforcers: [4], seniorEnforcers: [], settings: { text_enabled: 0 },
    restrictions: [{ user_id: 4, camera_disabled: 1 }] });
  assert.equal(w.el.querySelector('[data-action="set-topic"]').style.display, '', 'a Tanod may set the topic');
  assert.equal(part('lobby', 'tb-ntt').style.display, '');
  assert.equal(part('lobby', 'tb-trivia').style.display, 'none');
  assert.equal(part('lobby', 'tb-cam').disabled, true);
  assert.equal(part('lobby', 'input').dataset.placeholder, TEXT_OFF);
  // Restrictions that are not a list count as none.
  w.fire('message-history', { channelCode: 'lobby', messages: [], enforcers: 'x', settings: 'x', restrictions: { 4: true } });
  assert.equal(part('lobby', 'tb-cam').disabled, false);
  assert.equal(w.el.querySelector('[data-action="set-topic"]').style.display, 'none');
});

test('the music panel follows the toolbar\'s switch and right wherever it is opened from (the music bar\'s queue too)', async () => {
  const cases = [
    ['an administrator, music autoplay on', { id: 3, isAdmin: true }, {}, true],
    ['an administrator, music autoplay off', { id: 3, isAdmin: true }, { ytmusic_enabled: 0 }, false],
    ['level 30, on', { id: 1, effectiveLevel: 30 }, {}, true],
    ['a plain member, on', { id: 1, effectiveLevel: 10 }, {}, false],
  ];
  for (const [who, me, settings, opens] of cases) {
    const w = roomWorld({ me });
    const { fw, hub } = frameworkDouble();
    useFramework(fw);
    w.fire('room:settings_updated', { channelCode: 'lobby', settings });
    await openMusicPanel('lobby');
    assert.equal(hub.windows.has('music-lobby'), opens, who);
    useFramework(null);
  }
});

test('the game buttons follow a catalogue that arrives after the room opened: the creator can press Name That Tune', async () => {
  // The room's tier grants games only through the catalogue, which loads beside the room.
  const w = roomWorld({ me: { id: 3, username: 'kapitan' }, channel: { owner_sub_tier: 'studio' } });
  assert.equal(part('lobby', 'tb-ntt').style.display, '', 'the creator sees the button');
  assert.equal(part('lobby', 'tb-ntt').disabled, true, 'no games before the catalogue');
  sessionStorage.setItem('zomel_token', 't');
  const saved = { fetch: globalThis.fetch, base: ServerPicker.base };
  ServerPicker.base = 'http://127.0.0.1:3000';
  routeFetch({ '/api/services': { body: { room: [{ id: 'studio', featureGame: true }] } } });
  try {
    w.fire('service-catalog-updated');
    await until(() => part('lobby', 'tb-ntt').disabled === false, 'Name That Tune enabled');
    assert.equal(part('lobby', 'tb-trivia').disabled, false);
  } finally {
    globalThis.fetch = saved.fetch;
    ServerPicker.base = saved.base;
    sessionStorage.removeItem('zomel_token');
  }
});

test('header fill: owner colours pick the text colour; anything but #rrggbb removes the accent', () => {
  assert.equal(headerAccent('#ffffff').text['--header-fg'], 'rgba(0,0,0,0.85)', 'a light colour gets dark text');
  assert.equal(headerAccent('#202020').text['--header-fg'], '#ffffff', 'a dark colour gets white text');
  // Either side of the luminance 0.58: grey 148 is 0.5804, grey 147 is 0.5765.
  assert.equal(headerAccent('#949494').text['--header-fg'], 'rgba(0,0,0,0.85)');
  assert.equal(headerAccent('#939393').text['--header-fg'], '#ffffff');
  assert.equal(headerAccent('#FF8800').rgb, '255,136,0');
  for (const bad of ['#fff', 'red', 'url(x)', '#12345g', 'rgb(1,2,3)', null, 42]) assert.equal(headerAccent(bad), null, String(bad));

  const w = roomWorld({ channel: { owner_sub_color: '#ffffff' } });
  const header = part('lobby', 'header');
  assert.ok(header.classList.contains('has-sub-color'));
  assert.equal(header.dataset.subColor, '#ffffff');
  assert.equal(w.el.style.getPropertyValue('--room-accent-rgb'), '255,255,255');
  assert.equal(w.el.dataset.roomSub, '1');
  clientState.channels[0].owner_sub_color = 'red; background: url(javascript:1)';
  fillRoomHeader('lobby');
  assert.equal(header.classList.contains('has-sub-color'), false);
  assert.equal(header.style.getPropertyValue('--header-fg'), '');
  assert.equal(w.el.style.getPropertyValue('--room-accent'), '');
  assert.equal(w.el.dataset.roomSub, undefined);
  assert.equal(header.getAttribute('style') || '', '');
});

test('header fill: badge, icon, owner chip and topic', () => {
  const badges = [
    [{ is_private: true }, 'P', 'Private Room', 'cat-private'],
    [{ code_visibility: 'invite_only', room_category: 'adult' }, 'P', 'Private Room', 'cat-private'],
    [{ room_category: 'adult' }, '18', '18+ Room', 'cat-adult'],
    [{}, 'G', 'General Room', 'cat-general'],
  ];
  for (const [ch, text, title, cls] of badges) assert.deepEqual(categoryBadge(ch), { text, title, cls });

  const w = roomWorld({ channel: { name: '', avatar: 'javascript:alert(1)', voice_enabled: 0, creator_username: '', created_by: 2 } });
  assert.equal(part('lobby', 'name').textContent, 'Room');
  const icon = w.el.querySelector('.room-float-icon');
  assert.equal(icon.textContent, '#', 'a refused avatar leaves the symbol');
  assert.equal(icon.querySelector('img'), null);
  assert.equal(part('lobby', 'owner').textContent, '👑 —');
  setMembers('lobby', [{ id: 2, username: 'river', display_name: 'River' }]);
  fillRoomHeader('lobby');
  assert.equal(part('lobby', 'owner').textContent, '👑 River', 'the member list names the creator');
  clientState.channels[0].avatar = '/uploads/a.png';
  clientState.channels[0].topic = '  ';
  fillRoomHeader('lobby');
  assert.match(icon.querySelector('img').src, /^http:\/\/.+\/uploads\/a\.png$/);
  assert.equal(part('lobby', 'topic-bar').style.display, 'none', 'a blank topic hides the bar');
  w.fire('channel-topic-changed', { code: 'lobby', topic: '<b>new</b>' });
  assert.equal(part('lobby', 'topic-text').textContent, '<b>new</b>');
  assert.equal(part('lobby', 'topic-text').children.length, 0);
  assert.equal(part('lobby', 'topic-bar').style.display, '');
});
