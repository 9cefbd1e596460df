// The room message list in jsdom, driven through the server events: history, arrivals in id order,
// catch-up, trimming, every element kind, reactions, cards, and server text and colours kept safe.
import { test, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { roomTestHooks } from './support/rooms.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { provide, seams } from '../../web/native/core/seams.js';
import { useFramework } from '../../web/native/host/framework.js';
import { closeImageViewer } from '../../web/native/ui/image-viewer.js';
import { runFeatures } from '../../web/native/net/events/features.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { startRooms } from '../../web/native/rooms/room-events.js';
import { rooms, roomState } from '../../web/native/rooms/room-registry.js';
import { showRoomWindow } from '../../web/native/rooms/room-window.js';
import { flush } from './support/wait.mjs';
import { keepSeams } from './support/seams.mjs';

installDom();
startRooms();
keepSeams();
const $ = (id) => document.getElementById(id);
const list = () => $('room-float-messages-lobby');
const ids = () => [...list().children].filter((el) => el.dataset.id).map((el) => Number(el.dataset.id));
const at = (day, minute) => new Date(2026, 0, 10 + day, 9, minute).toISOString();
const msg = (id, extra = {}) => ({ id, user_id: 2, username: 'river', content: `m${id}`, created_at: at(0, id % 600), ...extra });
let socket;
let calls;

function openLobby({ pending = true } = {}) {
  const ch = clientState.channels[0];
  roomState('lobby').pendingHistory = pending;
  showRoomWindow(ch, []);
}
const history = (messages) => runFeatures('message-history', { channelCode: 'lobby', messages });
const arrive = (message, code = 'lobby') => runFeatures('new-message', { channelCode: code, message });

roomTestHooks();
beforeEach(() => {
  installDom();
  resetClientState();
  ServerPicker.base = 'http://127.0.0.1:4000';
  clientState.me = { id: 1, username: 'demo', status: 'online' };
  clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }, { code: 'music', name: 'Music', is_member: true }];
  socket = new FakeSocket('http://127.0.0.1', {});
  socket.connected = true;
  clientState.socket = socket;
  calls = [];
  provide({ playSound: (...a) => calls.push(['playSound', ...a]), redrawRoomList: () => calls.push(['redraw']) });
});

test('a history of 200 messages over three days shows the newest 80 with one separator per local day', () => {
  openLobby();
  assert.equal(list().children.length, 0, 'nothing while the history loads');
  const days = [...Array(200)].map((_, i) => (i < 130 ? 0 : i < 170 ? 1 : 2));
  history(days.map((d, i) => msg(i + 1, { created_at: at(d, i % 60) })));
  assert.deepEqual(ids(), [...Array(80)].map((_, i) => 121 + i));
  const seps = [...list().querySelectorAll('.room-float-date-sep')];
  assert.equal(seps.length, 3);
  assert.deepEqual(seps.map((s) => s.nextElementSibling.dataset.id), ['121', '131', '171']);
  assert.equal(seps[0].textContent, new Date(at(0, 0)).toLocaleDateString(undefined,
    { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' }));
  assert.equal(rooms.states.get('lobby').newestMsgId, 200);
  assert.equal(roomState('lobby').pendingHistory, false);

  history([msg(500)]);
  assert.deepEqual(ids().at(-1), 200, 'a history nobody asked for changes nothing');
});

test('an empty history shows the empty state; cards and the greeter stay when the history is reloaded', () => {
  openLobby();
  history([]);
  assert.equal(list().textContent, '#No messages yetBe the first to say something!');

  runFeatures('global-announcement', { id: 7, senderName: 'Ops', content: 'Maintenance at noon', createdAt: at(0, 30) });
  runFeatures('global-announcement', { id: 8, content: 'No time' });
  runFeatures('global-announcement', { id: 9, content: '   ' });
  arrive({ id: 40, system: true, greeter_segments: [{ text: 'Welcome!' }], created_at: at(0, 20) });
  assert.equal(list().querySelector('.room-float-empty'), null);
  roomState('lobby').pendingHistory = true;
  history([msg(10, { created_at: at(0, 10) }), msg(20, { created_at: at(0, 25) }), msg(30, { created_at: at(0, 35) })]);
  const kinds = [...list().children].map((el) => el.className.split(' ')[0] + (el.dataset.id ? `:${el.dataset.id}` : ''));
  // The card without a time stops the placing, so both cards go to the end; the greeter sits by its time.
  assert.deepEqual(kinds, ['room-float-date-sep', 'message:10', 'greeter-announcement:40', 'message:20', 'message:30',
    'room-admin-announcement', 'room-admin-announcement']);
  assert.equal(list().querySelectorAll('.room-admin-announcement').length, 2, 'an empty announcement is no card');
});

test('a message that arrives while the history loads stays at the end; late ones land in id order; no duplicates', () => {
  openLobby();
  arrive(msg(105));
  history([msg(101), msg(102), msg(104)]);
  assert.deepEqual(ids(), [101, 102, 104, 105]);
  assert.equal(roomState('lobby').newestMsgId, 105);
  arrive(msg(103));
  assert.deepEqual(ids(), [101, 102, 103, 104, 105], 'before the first larger id');
  arrive(msg(103));
  arrive(msg(101));
  arrive(msg(0));
  assert.deepEqual(ids(), [101, 102, 103, 104, 105]);
  assert.equal(roomState('lobby').newestMsgId, 105, 'only ever grows');
  assert.equal(list().querySelectorAll('.message').length, 6, 'one without a valid id is shown at the end, unnumbered');
  assert.equal(list().querySelectorAll('.room-float-date-sep').length, 1, 'arrivals add no separator');
  assert.deepEqual(socket.emitted.filter((e) => e.event === 'mark-read').map((e) => e.payload.messageId), [105],
    'late and repeated messages leave the read mark where it is');
});

test('a catch-up of 99 is appended in order, one of 100 reloads the whole history', () => {
  openLobby();
  history([msg(1, { created_at: at(0, 1) }), msg(3, { created_at: at(0, 3) })]);
  const batch = [msg(2, { created_at: at(0, 2) }), msg(3),
    ...[...Array(97)].map((_, i) => msg(10 + i, { created_at: at(1, i) }))];
  assert.equal(batch.length, 99);
  assert.deepEqual(seams.visibleRoomWindows(), [{ code: 'lobby', newestMessageId: 3 }]);
  history(batch);
  assert.equal(roomState('lobby').pendingCatchup, false);
  assert.deepEqual(ids().slice(0, 4), [1, 2, 3, 10]);
  assert.equal(ids().length, 100);
  assert.equal(list().querySelectorAll('.room-float-date-sep').length, 2, 'the second day gets its separator');
  assert.equal(roomState('lobby').newestMsgId, 106);

  seams.visibleRoomWindows();
  socket.emitted.length = 0;
  history([...Array(100)].map((_, i) => msg(200 + i)));
  assert.deepEqual(socket.emitted.map((e) => [e.event, e.payload]), [['get-messages', { code: 'lobby' }]]);
  assert.equal(ids().at(-1), 106, 'nothing appended');
  history([msg(300), msg(301)]);
  assert.deepEqual(ids(), [300, 301], 'the full history that follows replaces the list');
});

test('the list keeps 120 elements while following; a frozen list keeps up to 1000, trimmed by the next frame', async () => {
  openLobby();
  history([]);
  for (let id = 1; id <= 130; id++) arrive(msg(id));
  assert.equal(list().children.length, 120, 'a following list trims at once');
  assert.deepEqual([ids()[0], ids().at(-1)], [11, 130]);
  $('room-float-freeze-btn-lobby').click();
  assert.equal($('room-float-freeze-btn-lobby').getAttribute('aria-pressed'), 'true');
  // jsdom lays nothing out: every element counts as above the view, so the frozen list trims to 120 too.
  for (let id = 131; id <= 200; id++) arrive(msg(id));
  assert.equal(list().children.length, 189, 'the first of a burst trims before it goes in, the rest wait for the frame');
  await new Promise((r) => requestAnimationFrame(r));
  assert.deepEqual([list().children.length, ids()[0], ids().at(-1)], [120, 81, 200], 'trimmed in the frame');

  // A hidden window gets no frames; its timers still trim.
  globalThis.requestAnimationFrame = () => 0;
  try {
    for (let id = 211; id <= 220; id++) arrive(msg(id));
    assert.equal(list().children.length, 129);
    mock.timers.tick(100);
    assert.deepEqual([list().children.length, ids()[0]], [120, 91], 'trimmed without a frame');
  } finally {
    globalThis.requestAnimationFrame = window.requestAnimationFrame;
  }

  // Unfreezing settles a trim that is still due, at once.
  for (let id = 221; id <= 230; id++) arrive(msg(id));
  $('room-float-freeze-btn-lobby').click();
  assert.deepEqual([list().children.length, ids()[0]], [120, 101]);
});

test('twelve reactors are all listed, a thirteenth becomes "+1 more"; "You" first; colours are checked', () => {
  openLobby();
  history([]);
  const reactor = (i) => ({ emoji: '👍', user_id: 100 + i, username: `u${i}`, subColor: i === 0 ? 'red;background:url(x)' : '#123456' });
  const twelve = [...Array(11)].map((_, i) => reactor(i)).concat([{ emoji: '👍', user_id: 1, username: 'demo' }]);
  arrive(msg(1, { reactions: twelve }));
  arrive(msg(2, { reactions: [...twelve, reactor(11), { emoji: '🔥', user_id: 5, username: '' }] }));
  const [a, b, fire] = list().querySelectorAll('.reaction-badge');
  assert.equal(a.getAttribute('aria-label'), `You, ${[...Array(11)].map((_, i) => `u${i}`).join(', ')} reacted with 👍`);
  assert.equal(b.getAttribute('aria-label'), `You, ${[...Array(11)].map((_, i) => `u${i}`).join(', ')}, +1 more reacted with 👍`);
  assert.equal(fire.getAttribute('aria-label'), 'Someone reacted with 🔥');
  assert.equal(a.textContent, '👍 12');
  assert.ok(a.classList.contains('own') && !fire.classList.contains('own'));

  a.dispatchEvent(new window.MouseEvent('pointerover', { bubbles: true }));
  const tip = document.querySelector('.reaction-tip-pop');
  const colours = [...tip.children].map((s) => s.style.color);
  assert.equal(colours[1], 'var(--text-muted)', 'a colour that fails the check falls back');
  assert.equal(colours[2], 'rgb(18, 52, 86)');
  fire.click();
  assert.deepEqual(socket.emitted.at(-1), { event: 'toggle-reaction', payload: { code: 'lobby', messageId: 2, emoji: '🔥' }, ack: null });
  runFeatures('reactions-updated', { channelCode: 'lobby', messageId: 2, reactions: [] });
  assert.equal(list().querySelector('[data-id="2"] .reaction-badge'), null);
});

test('system lines: names by literal text with checked colours, badge icon, gifts, presence and stream pills', () => {
  openLobby();
  history([]);
  const sys = (id, content, extra = {}) => arrive({ id, system: true, user_id: 2, username: 'river', content, ...extra });
  sys(1, 'a.b joined the room.', { name_colors: { 'a.b': '#ff0000', '<i>x</i>': 'url(javascript:alert(1))', a: '#00ff00' } });
  sys(2, 'river <i>x</i> left the room.', { name_colors: { '<i>x</i>': 'expression(alert(1))' } });
  sys(3, 'river earned {{badge_icon}} today', { sub_color: 'nope', role_color: '#abc', badge_icon: 'javascript:alert(1)' });
  sys(4, '🎁 river sent a rose', { gift_event: true, mic_gift: { emoji: '🌹' } });
  sys(5, '💤 river is away from keyboard');
  sys(6, '📷 river turned on their camera.');
  sys(7, '🖥️ river started sharing their screen.');
  sys(8, '📷 river turned off their camera.');
  const [l1, l2, l3, l4, l5, l6, l7] = list().children;
  assert.ok(l1.classList.contains('join-leave-msg') && l2.classList.contains('join-leave-msg'));
  assert.deepEqual([...l1.querySelectorAll('.system-name')].map((s) => [s.textContent, s.style.color]), [['a.b', 'rgb(255, 0, 0)']]);
  assert.deepEqual([...l2.querySelectorAll('.system-name')].map((s) => [s.textContent, s.style.color]), [['<i>x</i>', 'var(--text-muted)']]);
  assert.equal(l2.querySelector('i'), null, 'a name that looks like markup stays text');
  assert.equal(l3.querySelector('.system-name').style.color, 'rgb(170, 187, 204)', 'sub_color fails, role_color serves');
  assert.equal(l3.querySelector('img.system-badge-icon').src, 'http://127.0.0.1:4000/javascript:alert(1)', 'a server path');
  assert.ok(l4.classList.contains('gift-message') && l4.classList.contains('mic-gift-message'));
  assert.deepEqual([l4.querySelector('.gift-message-icon').textContent, l4.querySelector('.gift-message-text').textContent], ['🌹', 'river sent a rose']);
  assert.deepEqual([l5.querySelector('.system-presence-symbol').textContent, l5.querySelector('.system-presence-text').textContent],
    ['💤', 'river is away from keyboard']);
  assert.equal(l6.querySelector('.system-stream-text').textContent, 'river turned on their camera.');
  const cam = l6.querySelector('.system-stream-view');
  const screen = l7.querySelector('.system-stream-view');
  assert.deepEqual([cam.textContent, cam.title, cam.disabled], ['Ended', 'Camera is off', true], 'the later "off" line ended it');
  assert.deepEqual([screen.textContent, screen.title, screen.disabled], ['View', "Watch river's screen", false]);
  provide({ streamLive: () => false });
  screen.click();
  assert.deepEqual([screen.textContent, screen.title], ['Ended', 'Screen share has ended']);
});

// Each row: the whole-message style, and the body's size and family.
const STYLES = [
  [{ size: 1 }, '11px', ''],
  [{ font: 'vibes' }, '20.25px', '"Great Vibes", cursive'],
  [{ font: 'VIBES', size: 3 }, '25.5px', '"Great Vibes", cursive'],
  [{ font: 'rustic', size: 1 }, '16.5px', '"Rustic Roadway", cursive'],
  [{ font: 'nope' }, '20.25px', ''],
  [{ size: 2, bold: true }, '', ''],
];

test('a whole-message style: a chat font sets its family and half again the size', () => {
  openLobby();
  history([]);
  STYLES.forEach(([style], i) => arrive(msg(i + 1, { msg_styles: style })));
  const got = [...list().children].map((el) => el.querySelector('.message-body').style).map((b) => [b.fontSize, b.fontFamily]);
  assert.deepEqual(got, STYLES.map(([, size, family]) => [size, family]));
});

test('a message: quote, avatar, header, body as the renderer gives it, whisper tags, preview only for http(s)', () => {
  openLobby();
  history([]);
  clientState.blockedUsers.add(9);
  arrive(msg(1, { content: '<img src=x onerror="window.__pwned=1">', avatar: 'javascript:alert(1)', avatar_shape: 'hex" onload="x',
    role: { name: '<b>Mod</b>', color: '#0f0' }, subColor: 'red', edited_at: at(0, 2), pinned: true,
    replyContext: { id: 1, username: 'river', content: 'x'.repeat(100) },
    link_preview: { url: 'https://example.com/a', title: '<script>t</script>', image: 'data:image/png;base64,AAAA', siteName: 'Ex' },
    msg_styles: { bold: true, size: 3, color: '#12345' } }));
  arrive(msg(2, { link_preview: { url: 'javascript:alert(1)', title: 'Evil' } }));
  arrive(msg(3, { user_id: 9, username: 'blocked' }));
  arrive(msg(4, { user_id: 1, username: 'demo', is_whisper: true, whisper_to: 2, whisper_to_username: 'river', content: 'psst' }));
  const [m1, m2, m3, m4] = list().children;
  assert.equal(m1.querySelector('.message-body').textContent, '<img src=x onerror="window.__pwned=1">');
  assert.equal(m1.querySelector('.message-body img'), null);
  assert.equal(m1.querySelector('.message-body').style.fontWeight, '700');
  assert.equal(m1.querySelector('.message-body').style.fontSize, '17px');
  assert.equal(m1.querySelector('.message-body').style.color, '', 'five digits are no colour');
  assert.equal(m1.querySelector('.message-avatar-img').src, 'http://127.0.0.1:4000/javascript:alert(1)');
  assert.ok(m1.querySelector('.message-avatar-img').classList.contains('avatar-circle'), 'an odd shape falls back');
  assert.equal(m1.querySelector('.message-role-badge').textContent, '<b>Mod</b>');
  assert.equal(m1.querySelector('.message-author').style.color, 'rgb(0, 255, 0)', 'subColor is no hex colour: the role\'s');
  assert.equal(m1.querySelector('.message-reply-text').textContent, `${'x'.repeat(80)}…`);
  assert.equal(m1.querySelector('.message-edited').textContent, '(edited)');
  assert.ok(m1.classList.contains('pinned'));
  const card = m1.querySelector('.link-preview-card');
  assert.deepEqual([card.href, card.rel, card.querySelector('.link-preview-title').textContent], ['https://example.com/a',
    'noopener noreferrer nofollow', '<script>t</script>']);
  assert.equal(card.querySelector('img'), null, 'a data: image is not loaded');
  assert.equal(m2.querySelector('.link-preview-card'), null);
  assert.ok(m3.classList.contains('user-blocked-hidden') && m3.dataset.id === '3' && m3.textContent === '');
  assert.ok(m4.classList.contains('whisper-outgoing'));
  assert.equal(m4.querySelector('.message-whisper-tag').textContent, '🤫 Whisper to river');
  assert.equal(m4.querySelector('.message-reactions'), null, 'no reactions on whispers');

  runFeatures('link-preview-ready', { messageId: 2, preview: { url: 'http://example.org/', title: 'Later' } });
  runFeatures('link-preview-ready', { messageId: 2, preview: { url: 'http://example.org/', title: 'Twice' } });
  assert.deepEqual([...m2.querySelectorAll('.link-preview-title')].map((t) => t.textContent), ['Later']);
  runFeatures('message-edited', { channelCode: 'lobby', messageId: 2, content: 'new <b>text</b>' });
  runFeatures('message-edited', { channelCode: 'lobby', messageId: 2, content: 'again' });
  assert.equal(m2.querySelector('.message-body').textContent, 'again');
  assert.equal(m2.querySelectorAll('.message-edited').length, 1);
  assert.equal(m2.dataset.raw, 'again');
  runFeatures('message-unpinned', { channelCode: 'lobby', messageId: 1 });
  assert.equal(m1.classList.contains('pinned'), false);
  runFeatures('whisper-deleted', { channelCode: 'lobby', messageId: 2 });
  runFeatures('whisper-deleted', { channelCode: 'lobby', messageId: 4 });
  runFeatures('message-deleted', { channelCode: 'lobby', messageId: 1 });
  assert.deepEqual(ids(), [2, 3]);
});

test('mentions: the own name after an at sign, matched literally; own, game and greeter lines never count', () => {
  clientState.me.username = 'a.b';
  openLobby();
  history([]);
  const cases = [
    [msg(1, { content: 'hi @A.B!' }), true],
    [msg(2, { content: 'hi @axb' }), false],
    [msg(3, { content: 'hi @a.bc' }), false],
    [msg(4, { content: 'mail a.b@x' }), false],
    [msg(5, { content: '@a.b', user_id: 1 }), false],
    [msg(6, { content: '@a.b', ntt_announcement: true, system: true }), false],
  ];
  for (const [m, mentioned] of cases) {
    calls.length = 0;
    arrive(m);
    assert.deepEqual(calls.filter((c) => c[0] === 'playSound'), mentioned ? [['playSound', 'mention', 'zomel_notif_mention_volume']] : [], m.content);
  }
});

test('arrivals for rooms not shown count as unread; DMs, bad payloads and a 100,000-character message do not stall', () => {
  openLobby();
  history([]);
  for (const p of [null, 'x', {}, { channelCode: 'lobby' }, { channelCode: 'lobby', message: 'text' }, { channelCode: 7, message: {} }]) {
    runFeatures('new-message', p);
  }
  clientState.dmCodes.add('dm-1');
  runFeatures('new-message', { channelCode: 'dm-1', message: msg(50) });
  arrive(msg(60), 'music');
  arrive(msg(61, { user_id: 1 }), 'music');
  assert.equal(clientState.channels[1].unreadCount, 1, 'not for my own message');
  const huge = 'x'.repeat(100000);
  const started = Date.now();
  arrive(msg(70, { content: huge, username: 7, created_at: 'never', reactions: 'lots', replyContext: 'q', link_preview: 5 }));
  arrive(msg(71, { system: true, content: `${'river '.repeat(20000)}joined the room.`, name_colors: Object.fromEntries([...Array(500)].map((_, i) => [`n${i}`, '#fff'])) }));
  assert.ok(Date.now() - started < 5000);
  assert.equal(list().querySelector('[data-id="70"] .message-body').textContent.length, 100000);
  assert.deepEqual(ids(), [70, 71]);
  runFeatures('user-typing', { channelCode: 'lobby', username: '<b>river</b>' });
  assert.equal($('room-float-typing-lobby').textContent, '<b>river</b> is typing…');
  mock.timers.tick(3000);
  assert.equal($('room-float-typing-lobby').textContent, '');
});

test('announcements: a banner only from /uploads/, rescind for administrators, a failed rescind enables it again', async () => {
  clientState.me.isAdmin = true;
  openLobby();
  history([]);
  runFeatures('global-announcement', { id: 1, content: 'a', bannerUrl: '/uploads/abc_1.png', senderName: '<b>Boss</b>' });
  runFeatures('global-announcement', { id: 2, content: 'b', bannerUrl: 'https://evil.example/uploads/x.png' });
  runFeatures('global-announcement', { id: 3, content: 'c', bannerUrl: '/uploads/../x.png' });
  runFeatures('global-announcement', { id: 1, content: 'again' });
  const cards = list().querySelectorAll('.room-admin-announcement');
  assert.equal(cards.length, 3);
  assert.equal(cards[0].querySelector('.announcement-banner').src, 'http://127.0.0.1:4000/uploads/abc_1.png');
  assert.equal(cards[0].querySelector('.announcement-from').textContent, 'from <b>Boss</b>');
  assert.equal(cards[1].querySelector('.announcement-banner'), null);
  assert.equal(cards[2].querySelector('.announcement-banner'), null);
  const button = cards[0].querySelector('.announcement-rescind');
  assert.equal(button.title, 'Rescind announcement');
  button.click();
  assert.equal(button.disabled, true);
  const sent = socket.emitted.at(-1);
  assert.deepEqual([sent.event, sent.payload], ['rescind-announcement', { id: 1 }]);
  sent.ack({ success: false });
  await flush();
  assert.equal(button.disabled, false);
  runFeatures('global-announcement-rescinded', { id: 1 });
  assert.equal(list().querySelectorAll('.room-admin-announcement').length, 2);
});

test('clicks in the list: a picture opens the viewer and its menu, banners open the viewer, a live View button its window', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  openLobby();
  history([]);
  arrive(msg(1, { content: '/uploads/cat.png' }));
  arrive({ id: 2, system: true, username: 'Greeter', content: 'hi', greeter_segments: [{ text: 'Welcome' }], greeter_image: '/uploads/greet.png' });
  runFeatures('global-announcement', { id: 7, content: 'notice', bannerUrl: '/uploads/banner_1.png' });
  arrive({ id: 3, system: true, user_id: 2, username: 'river', content: '🖥️ river started sharing their screen.' });
  const viewer = () => ($('image-lightbox').style.display === 'flex' ? $('lightbox-img').getAttribute('src') : null);
  const pictures = [
    ['a picture in a message', list().querySelector('[data-id="1"] img.chat-image'), 'http://127.0.0.1:4000/uploads/cat.png'],
    ['the greeter\'s banner', list().querySelector('.greeter-announcement img'), 'http://127.0.0.1:4000/uploads/greet.png'],
    ['an announcement\'s banner', list().querySelector('.announcement-banner'), 'http://127.0.0.1:4000/uploads/banner_1.png'],
  ];
  for (const [what, img, src] of pictures) {
    assert.equal(viewer(), null, what);
    img.click();
    assert.equal(viewer(), src, what);
    closeImageViewer();
  }
  const menu = new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 40 });
  pictures[0][1].dispatchEvent(menu);
  assert.ok(menu.defaultPrevented);
  assert.equal(document.querySelectorAll('.image-context-menu').length, 1, 'the picture\'s own menu');
  assert.equal($('room-msg-ctx'), null, 'not the message menu');

  provide({ streamLive: () => true });
  list().querySelector('.system-stream-view').click();
  await flush();
  const opened = hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args?.options?.label);
  assert.deepEqual(opened, ['screen-lobby-2']);
});
