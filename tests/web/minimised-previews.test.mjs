// Minimised previews: the preview text of a line, a pop-out's reports and title while minimised,
// and the main window's strip, chips, preview card, restoring and pruning.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { avatarOf, colourHex, previewText } from '../../web/native/notify/preview-text.js';
import { MinimisedReporter, stripCount } from '../../web/native/notify/minimised-reporter.js';
import { hidePreview, minimised, prune, receiveReport, showPreview } from '../../web/native/notify/minimised-strip.js';
import { minimisedPreviewsOn } from '../../web/native/notify/minimised-previews.js';

let hub;
function page(url = 'http://127.0.0.1/index.html', label = 'main') {
  installDom({ url });
  resetClientState();
  const d = frameworkDouble({ label });
  hub = d.hub;
  useFramework(d.fw);
}
beforeEach(() => page());
afterEach(() => {
  mock.timers.reset();
  minimised.clear();
  hidePreview();
});

const html = (markup) => {
  const box = document.createElement('div');
  box.innerHTML = markup;
  return box;
};

test('preview texts of message content', () => {
  const long = 'x'.repeat(200);
  const table = [
    ['hello <b>world</b>', 'hello world'],
    ['  many   blanks\n\there  ', 'many blanks here'],
    ['line one<br>line two', 'line one line two'],
    ['<div>block</div><p>para</p>end', 'block para end'],
    ['<img class="custom-emoji" alt=":biggrin:" src="/e.png"> hi', ':biggrin: hi'],
    ['<img alt=":wave:" src="/w.png">', ':wave:'],
    ['<img alt="😀" src="/x.png">', '😀'],
    ['<img alt="a picture" src="/x.png">', '📷 Photo'],
    ['look <img src="https://media.giphy.com/a/b">', 'look GIF'],
    ['<img src="/uploads/cat.GIF?x=1">', 'GIF'],
    ['<video src="/v.mp4"></video>', '🎬 Video'],
    ['<audio src="/a.mp3"></audio>', '🎵 Audio'],
    ['text<span class="message-time">12:00</span><button>React</button><div class="reactions-row">👍 2</div>', 'text'],
    ['<span class="edited-tag">(edited)</span><script>x()</script><style>p{}</style>', 'Attachment'],
    ['', 'Attachment'],
    [long, `${'x'.repeat(177)}…`],
    ['x'.repeat(180), 'x'.repeat(180)],
  ];
  for (const [markup, want] of table) assert.equal(previewText(html(markup)), want, markup);
});

test('preview avatars: pictures only from addresses the page may load, else the letters on a checked colour', () => {
  const cases = [
    ['<img src="https://cdn.example/a.png">', { src: 'https://cdn.example/a.png' }],
    ['<img src="data:image/png;base64,AAAA">', { src: 'data:image/png;base64,AAAA' }],
    ['<img src="javascript:alert(1)">Jo', { letter: 'Jo', bg: '' }],
    ['<img src="data:text/html,hi">', { letter: '?', bg: '' }],
    ['<span style="background: rgb(255, 0, 16)">Riv</span>', { letter: 'Ri', bg: '#ff0010' }],
  ];
  for (const [markup, want] of cases) assert.deepEqual(avatarOf(html(markup)), want, markup);
  assert.deepEqual(['#abc', 'rgba(1, 2, 3, 0.5)', 'url(x)', 'red', ''].map(colourHex), ['#abc', '#010203', '', '', '']);
  assert.equal(stripCount('(12) Lobby'), 'Lobby');
  assert.equal(stripCount('(x) Lobby'), '(x) Lobby');
});

test('only on macOS, or where "qv_minprev_force" is "1", and only with the framework', () => {
  assert.equal(minimisedPreviewsOn(), false);
  localStorage.setItem('qv_minprev_force', '1');
  assert.equal(minimisedPreviewsOn(), true);
  useFramework(null);
  assert.equal(minimisedPreviewsOn(), false);
});

function line(list, { id, user = 2, name = 'River', text = 'hi', system = false, cls = '' }) {
  const el = document.createElement('div');
  el.className = system ? 'system-message' : `message ${cls}`;
  el.dataset.id = String(id);
  el.dataset.userId = String(user);
  el.dataset.createdAt = '2026-05-01T10:15:00Z';
  if (system) el.textContent = text;
  else el.innerHTML = `<div class="message-avatar"><span class="message-avatar-initial" style="background:#112233">R</span></div>
    <div class="message-main"><div class="message-header"><span class="message-author" style="color:#ff0000">${name}</span>
    <span class="message-time">10:15</span></div><div class="message-body message-content">${text}</div></div>`;
  list.append(el);
}

test('a room pop-out: unread counts only others\' fresh lines, the title carries the full count, restored sends the short report', async () => {
  page('http://127.0.0.1/index.html?popout=room&code=lobby&title=Lobby', 'room-lobby');
  clientState.me = { id: 1 };
  clientState.channels = [{ code: 'lobby', name: 'Lobby' }];
  const list = document.createElement('div');
  list.id = 'room-float-messages-lobby';
  document.body.append(list);
  for (const [n, text] of [['users', '3'], ['camera-count', '2']]) {
    const el = document.createElement('span');
    el.id = `room-float-${n === 'users' ? 'usercount' : n}-lobby`;
    el.textContent = text;
    document.body.append(el);
  }
  line(list, { id: 1, text: 'before' });
  let minimisedNow = true;
  hub.command('plugin:window|is_minimized', () => minimisedNow);
  hub.command('plugin:window|title', '(4) Lobby');
  const reports = () => hub.events.filter((e) => e.name === 'quelvane-minprev').map((e) => e.payload);
  const r = new MinimisedReporter();
  await r.check();
  assert.equal(reports().length, 1);
  assert.equal(reports()[0].unread, 0);
  assert.equal(r.baseTitle, 'Lobby');

  for (let i = 0; i < 120; i++) line(list, { id: 100 + i, text: `<b>n${i}</b>` });
  line(list, { id: 300, user: 1, text: 'mine' });
  line(list, { id: 'sending-1', text: 'pending' });
  line(list, { id: 301, system: true, text: 'River joined' });
  line(list, { id: 302, cls: 'user-blocked-hidden', text: 'hidden' });
  await r.report();
  const full = reports().pop();
  assert.deepEqual([full.label, full.kind, full.code, full.minimized, full.unread, full.title, full.subtitle],
    ['room-lobby', 'room', 'lobby', true, 120, 'Lobby', '3 online · 2 cameras']);
  assert.equal(full.items.length, 6);
  assert.deepEqual(full.items.at(-1), { sys: true, text: 'River joined', ts: Date.parse('2026-05-01T10:15:00Z'), fresh: true });
  assert.deepEqual(full.items.at(-3).own, true);
  assert.deepEqual(full.items[0], { name: 'River', color: '#ff0000', av: { letter: 'R', bg: '#112233' }, own: false,
    ts: Date.parse('2026-05-01T10:15:00Z'), fresh: true, text: 'n117', whisper: false });
  assert.ok(hub.calls.some((c) => c.cmd === 'plugin:window|set_title' && c.args.value === '(120) Lobby'));

  minimisedNow = false;
  await r.check();
  assert.deepEqual(reports().pop(), { label: 'room-lobby', kind: 'room', code: 'lobby', minimized: false });
  assert.equal(hub.calls.filter((c) => c.cmd === 'plugin:window|set_title').pop().args.value, 'Lobby');
});

test('the strip: newest first, 99+ on the chip, restore and close by label, gone and pruning', async () => {
  hub.windows.set('room-lobby', { label: 'room-lobby' });
  hub.windows.set('dm-7', { label: 'dm-7' });
  hub.command('plugin:window|is_minimized', true);
  const strip = document.getElementById('home-minimized-strip');
  receiveReport({ label: 'room-lobby', kind: 'room', code: 'lobby', minimized: true, since: 1000, unread: 120, title: 'Lobby',
    subtitle: '3 online', items: [] });
  receiveReport({ label: 'dm-7', kind: 'dm', code: 'dm7', minimized: true, since: 2000, unread: 0, title: '<b>Jo</b>',
    subtitle: 'Online', online: true, av: { src: 'javascript:alert(1)', letter: 'J', bg: 'red' },
    items: [{ name: 'Jo', text: '<i>x</i>', ts: 0 }, { name: 'Jo', text: 'again', ts: 0 }, { own: true, name: 'me', text: 'mine' }] });
  receiveReport({ label: 'bad' });
  receiveReport('junk');
  assert.equal(document.getElementById('home-minimized').style.display, '');
  assert.equal(document.getElementById('home-minimized-count').textContent, '2');
  assert.equal(document.getElementById('home-minimized-restore-all').style.display, '');
  const chips = [...strip.children];
  assert.deepEqual(chips.map((c) => c.dataset.label), ['dm-7', 'room-lobby']);
  assert.equal(chips[1].querySelector('.home-min-chip-badge').textContent, '99+');
  assert.ok(chips[1].classList.contains('has-unread') && chips[1].classList.contains('home-min-kind-room'));
  assert.equal(chips[1].querySelector('.home-min-chip-avatar').textContent, '#');
  const main = chips[1].querySelector('.home-min-chip-main');
  assert.equal(main.title, 'Open Lobby');
  assert.equal(main.getAttribute('aria-label'), 'Lobby, 120 new — minimized. Open');
  const dmAvatar = chips[0].querySelector('.home-min-chip-avatar');
  assert.deepEqual([dmAvatar.querySelector('img'), dmAvatar.textContent, dmAvatar.style.background], [null, 'J', '']);
  assert.equal(chips[0].querySelector('b'), null);

  // A bigger count bumps the chip.
  receiveReport({ label: 'room-lobby', kind: 'room', minimized: true, since: 1000, unread: 121, title: 'Lobby', items: [] });
  assert.ok([...strip.children][1].classList.contains('is-bumped'));

  showPreview('dm-7');
  const card = document.getElementById('home-minprev-pop');
  assert.equal(card.querySelector('.home-minprev-title').textContent, '<b>Jo</b>');
  assert.equal(card.querySelector('.home-minprev-sub').textContent, 'Online');
  assert.deepEqual([...card.querySelectorAll('.home-minprev-item-name')].map((n) => n.textContent), ['Jo', 'You']);
  assert.equal(card.querySelectorAll('.home-minprev-item.is-grouped').length, 1);
  assert.equal(card.querySelector('i'), null);
  assert.match(card.querySelector('.home-minprev-age').textContent, /^Minimized /);

  [...strip.children][1].querySelector('.home-min-chip-main').click();
  await hub.waitFor(() => hub.calls.some((c) => c.cmd === 'plugin:window|set_focus' && c.args.label === 'room-lobby'));
  assert.ok(hub.calls.some((c) => c.cmd === 'plugin:window|unminimize' && c.args.label === 'room-lobby'));
  assert.deepEqual([...minimised.keys()], ['dm-7']);
  assert.equal(document.getElementById('home-minimized-restore-all').style.display, 'none');

  receiveReport({ label: 'dm-7', gone: true });
  assert.equal(document.getElementById('home-minimized').style.display, 'none');

  // Pruning: a window that is gone goes; one whose question fails stays.
  receiveReport({ label: 'room-gone', kind: 'room', minimized: true, since: 1, items: [] });
  receiveReport({ label: 'dm-7', kind: 'dm', minimized: true, since: 2, items: [] });
  hub.command('plugin:window|is_minimized', () => { throw 'failed'; });
  await prune();
  assert.deepEqual([...minimised.keys()], ['dm-7']);
  hub.command('plugin:window|is_minimized', false);
  await prune();
  assert.deepEqual([...minimised.keys()], []);
});
