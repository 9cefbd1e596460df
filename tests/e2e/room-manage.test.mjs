// Room management in Chromium against the local test chat server: the greeter's read-back, preview
// and blank save, the favourite heart, Room Options (log paging, an empty rename, avatar upload and
// removal errors), one invitation window for two nudges, and hostile text in every place that shows
// other people's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { demoSession, startHarness } from './support/harness.mjs';
import { connectAs } from '../web/support/chat-client.mjs';
import { until } from './support/wait.mjs';

const HOSTILE = JSON.parse(fs.readFileSync(new URL('../data/hostile-text.json', import.meta.url), 'utf8'));
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const lobbyOf = (h) => h.chat.state.channels.find((c) => c.code === 'lobby');
const sent = (h, event) => h.chat.log.filter((e) => e.kind === 'socket' && e.event === event);

// Lobby's pop-out as that user, joined, with its controls applied.
async function lobbyAs(h, username = 'admin') {
  const page = await h.open({ label: 'room-lobby', path: 'index.html?popout=room&code=lobby', session: demoSession(h.chat, username),
    local: { quelvane_server_active: h.chat.url } });
  await page.waitForFunction(() => document.getElementById('room-float-modal-lobby')?.style.display === 'flex'
    && !document.querySelector('#room-float-messages-lobby:empty'));
  return page;
}

// A menu bar item, opened the way a user does (the stage layout keeps the bar behind its rail button).
async function menuAction(page, menu, action) {
  if (await page.$('#room-float-modal-lobby.rs-stage-on .rs-menu-btn')) await page.click('#room-float-modal-lobby .rs-menu-btn');
  await page.click(`#room-float-menubar-lobby .room-menu[data-menu="${menu}"] .room-menu-label`);
  await page.click(`#room-float-menubar-lobby [data-action="${action}"]`);
}

async function optionsTab(page, tab) {
  if (!(await page.$('#room-options-modal'))) await page.click('#room-float-tb-owner-lobby');
  await page.click(`#room-options-modal .room-options-tab[data-tab="${tab}"]`);
}

test('the greeter reads its segments back from the field, previews them, and a blank one saves no segments', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  Object.assign(lobbyOf(h), { greeter_enabled: 1, greeter_config: '{"segments": [{"text": "old"}], "image_url": null}' });
  const page = await lobbyAs(h);
  const edit = async (html) => {
    await menuAction(page, 'tools', 'open-greeter');
    await page.waitForSelector('#greeter-modal .greeter-field');
    await page.evaluate((x) => {
      const field = document.querySelector('#greeter-modal .greeter-field');
      field.innerHTML = x;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, html);
  };

  await edit('<font color="#e74c3c">Hi {{username}}!</font>');
  const preview = await page.evaluate(() => [...document.querySelectorAll('#greeter-modal .greeter-preview .greeter-segment')]
    .map((s) => [s.textContent, getComputedStyle(s).color, s.classList.contains('greeter-name')]));
  const red = 'rgb(231, 76, 60)';
  assert.deepEqual(preview.map(([text, colour, name]) => [text, name ? 'own' : colour]), [['Hi ', red], ['Admin', 'own'], ['!', red]]);
  assert.notEqual(preview[1][1], red, 'the name takes the own name colour');
  assert.equal(await page.textContent('#greeter-modal .greeter-counter'), '16/500');
  await page.click('#greeter-modal .greeter-save');
  const [save] = await h.waitForLog((e) => e.event === 'update-channel-greeter-settings');
  assert.deepEqual(save.payload, { channelId: lobbyOf(h).id, greeter_enabled: true,
    greeter_config: { segments: [{ text: 'Hi {{username}}!', color: '#e74c3c', bold: false, italic: false, underline: false }], image_url: null } });

  await page.waitForFunction(() => !document.getElementById('greeter-modal'));
  await edit('');
  assert.equal(await page.textContent('#greeter-modal .greeter-preview-empty'), 'Nothing yet — type a message below or attach an image.');
  await page.evaluate(() => {
    const field = document.querySelector('#greeter-modal .greeter-field');
    field.innerHTML = '<span style="color: #3498db">   </span>';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.click('#greeter-modal .greeter-save');
  await h.waitForLog(() => sent(h, 'update-channel-greeter-settings').length === 2);
  assert.deepEqual(sent(h, 'update-channel-greeter-settings')[1].payload.greeter_config, { segments: [], image_url: null });
  assert.deepEqual(h.errors, []);
});

test('the heart clicked twice sends favorite then unfavorite, and follows the server', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await lobbyAs(h);
  const heart = '#room-float-favorite-btn-lobby';
  const before = await page.evaluate((s) => document.querySelector(s).classList.contains('active'), heart);
  await page.click(heart);
  await page.click(heart);
  await h.waitForLog(() => sent(h, 'favorite-room').length + sent(h, 'unfavorite-room').length === 2);
  const order = h.chat.log.filter((e) => e.kind === 'socket' && /^(un)?favorite-room$/.test(e.event)).map((e) => [e.event, e.payload]);
  const id = lobbyOf(h).id;
  assert.deepEqual(order, before ? [['unfavorite-room', { channelId: id }], ['favorite-room', { channelId: id }]]
    : [['favorite-room', { channelId: id }], ['unfavorite-room', { channelId: id }]]);
  h.chat.commands.push('admin', 'room-favorited', { channelId: id });
  await page.waitForFunction((s) => document.querySelector(s).classList.contains('active'), heart);
  assert.deepEqual(h.errors, []);
});

test('a 10,000-character topic stays one line that ends in an ellipsis', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  lobbyOf(h).topic = 'words '.repeat(1667).slice(0, 10000);
  const page = await lobbyAs(h);
  const line = await page.evaluate(() => {
    const el = document.getElementById('room-float-topic-text-lobby');
    const style = getComputedStyle(el);
    return { length: el.textContent.length, overflow: style.textOverflow, lines: Math.round(el.clientHeight / parseFloat(style.lineHeight || '16')),
      cut: el.scrollWidth > el.clientWidth };
  });
  assert.deepEqual({ ...line, lines: line.lines <= 1 }, { length: 10000, overflow: 'ellipsis', lines: true, cut: true });
});

test('Room Options: the log pages by 50 with "Load more", an empty rename sends nothing, avatar errors are shown as text', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const log = h.chat.commands.roomLog('lobby');
  for (let i = 0; i < 60; i++) {
    log.push({ id: log.length + 1, action: 'set_room_topic', category: 'channels', severity: 'info', actor_name: 'admin',
      target_user_name: null, target_channel_id: lobbyOf(h).id, target_channel_name: 'Lobby',
      metadata: { topic: `topic ${i}`, previousTopic: null }, created_at: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString() });
  }
  // A room subscription whose tier may rename the room.
  h.chat.state.services.room.push({ id: 'plus', name: 'Plus', canRename: true, roomNameCharLimit: 40 });
  const page = await lobbyAs(h);
  h.chat.commands.push('admin', 'my-room-subscription', { tier: 'plus', color: '#3498db' });
  const rows = () => page.evaluate(() => document.querySelectorAll('#room-options-modal .room-log').length);
  const more = '#room-options-modal .room-logs-more';
  await optionsTab(page, 'logs');
  await page.waitForFunction(() => document.querySelectorAll('#room-options-modal .room-log').length === 50);
  assert.ok(await page.isVisible(more));
  assert.ok((await page.textContent('#room-options-modal .room-log')).includes('topic 59'), 'the newest first');
  await page.click(more);
  await page.waitForFunction(() => document.querySelectorAll('#room-options-modal .room-log').length === 62);
  assert.equal(await page.isVisible(more), false);
  assert.deepEqual(sent(h, 'get-room-logs').map((e) => e.payload.offset ?? 0), [0, 50]);
  assert.equal(await rows(), 62);

  // A blank name sends nothing: the next request the page makes comes with no rename before it.
  await optionsTab(page, 'settings');
  await page.waitForSelector('#room-options-modal .room-options-rename-input');
  await page.fill('#room-options-modal .room-options-rename-input', '   ');
  await page.click('#room-options-modal .room-options-rename-btn');
  await optionsTab(page, 'logs');
  await h.waitForLog(() => sent(h, 'get-room-logs').length === 3);
  assert.equal(sent(h, 'rename-channel').length, 0);

  // The avatar: the server's error as text, a malformed answer as "Upload failed", then a real one.
  await optionsTab(page, 'avatar');
  const status = '#room-options-modal .room-options-avatar .qv-status';
  const upload = async () => {
    await page.setInputFiles('#room-options-modal .room-options-avatar input[type=file]', { name: 'a.png', mimeType: 'image/png', buffer: PNG });
    await page.click('.avatar-crop-full');
  };
  const script = h.chat.state.script;
  for (const [answer, shown] of [
    [{ status: 400, body: { error: '<b>Too big</b>' } }, '<b>Too big</b>'],
    [{ status: 200, raw: '<html>not json' }, 'Upload failed'],
    [{ status: 502, body: {} }, 'Upload failed'],
  ]) {
    script.roomAvatar = answer;
    await upload();
    await page.waitForFunction(([s, text]) => document.querySelector(s)?.textContent === text, [status, shown]);
    assert.equal(await page.evaluate((s) => document.querySelector(s).children.length, status), 0);
  }
  script.roomAvatar = undefined;
  await upload();
  await page.waitForFunction((s) => document.querySelector(s)?.textContent === 'Avatar updated!', status);
  await page.waitForSelector('#room-float-modal-lobby .room-float-icon img');
  for (const [answer, shown] of [
    [{ status: 500, body: { error: 'Storage offline' } }, 'Storage offline'],
    [{ status: 502, raw: '<html>' }, 'Failed to remove avatar'],
  ]) {
    script.removeRoomAvatar = answer;
    await page.click('#room-options-modal .room-options-remove');
    await page.waitForFunction(([s, text]) => document.querySelector(s)?.textContent === text, [status, shown]);
  }
  assert.ok(await page.$('#room-float-modal-lobby .room-float-icon img'), 'a failed removal keeps the avatar');
  assert.deepEqual(h.errors, []);
});

test('two nudges to one room raise one invitation window; another room gets its own', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const main = await h.open({ session: demoSession(h.chat) });
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the main window connected' });
  const nudge = (code) => h.chat.commands.push('demo', 'room-invite-received', { channelCode: code, channelName: code, inviterUsername: 'river' });
  nudge('lobby');
  nudge('lobby');
  nudge('music');
  const made = () => h.hub.callsOf('plugin:webview|create_webview_window').map((c) => c.args.options.label).filter((l) => l.startsWith('roominvite-'));
  await h.hub.waitFor(() => made().includes('roominvite-ping-music'), { what: 'the second room\'s invitation' });
  assert.deepEqual(made(), ['roominvite-ping-lobby', 'roominvite-ping-music']);
  assert.ok(main);
  assert.deepEqual(h.errors, []);
});

// Each row: where other people's words are planted, and where they show. Every entry of the corpus
// goes into every place at once; it must arrive as its own text, with no element made of it.
const PLACES = [
  ['topic', (page) => page.$('#room-float-topic-text-lobby')],
  ['room name', (page) => page.$('#room-float-name-lobby')],
  ['member name', (page, text) => page.waitForFunction((x) => [...document.querySelectorAll('#room-float-sidebar-users-lobby .user-item-name')]
    .find((n) => n.textContent === x), text)],
  ['greeter segment', async (page) => {
    await menuAction(page, 'tools', 'open-greeter');
    return page.waitForSelector('#greeter-modal .greeter-field');
  }],
  ['greeter preview', (page) => page.$('#greeter-modal .greeter-preview .greeter-text'), (text) => text.replaceAll('{{username}}', 'Admin')],
  ['log reason', async (page, text) => {
    await page.click('#greeter-modal .qv-modal-close');
    await optionsTab(page, 'logs');
    return page.waitForFunction((x) => [...document.querySelectorAll('#room-options-modal .room-log')].find((r) => r.textContent.includes(x)), text);
  }],
  ['friend name', async (page, text) => {
    await page.click('#room-options-modal .qv-modal-close');
    await page.click('#room-float-tb-invite-lobby');
    return page.waitForFunction((x) => [...document.querySelectorAll('#room-invite-popup .room-invite-name')].find((n) => n.textContent === x), text);
  }],
];

test('hostile text as topic, room name, member, greeter, log reason, friend and inviter stays text and never runs', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const { state } = h.chat;
  const river = state.users.get('river');
  state.friendships.push({ a: state.users.get('admin').id, b: river.id, status: 'accepted', requester: river.id });
  const peer = await connectAs(h.chat, 'river');
  t.after(() => peer.close());
  const main = await h.open({ label: 'main', session: demoSession(h.chat, 'admin') });
  await h.waitForLog((e) => e.event === 'get-notifications', { what: 'the main window connected' });

  const inert = (handle) => handle.evaluate((el) => {
    for (const e of el.querySelectorAll('*')) for (const type of ['mouseover', 'click', 'load', 'error']) e.dispatchEvent(new Event(type));
    const bad = [...el.querySelectorAll('*')].filter((e) => /^(img|script|svg|iframe|object|a|b|i)$/i.test(e.localName)
      || [...e.attributes].some((a) => /^on/i.test(a.name) || /javascript:/i.test(a.value)));
    return { text: el.textContent, bad: bad.map((e) => e.outerHTML) };
  });

  for (const [n, text] of HOSTILE.entries()) {
    Object.assign(lobbyOf(h), { topic: text, name: text, greeter_config: JSON.stringify({ segments: [{ text, color: '#e74c3c' }], image_url: null }) });
    river.displayName = text;
    h.chat.commands.roomLog('lobby').push({ id: 100 + n, action: 'room_ban_user', category: 'moderation', severity: 'warning',
      actor_name: 'admin', target_user_name: 'river', target_channel_id: lobbyOf(h).id, target_channel_name: 'Lobby',
      metadata: { reason: text }, created_at: new Date().toISOString() });
    peer.emit('request-online-users', { code: 'lobby' });
    const page = await lobbyAs(h);
    for (const [place, find, expect = (x) => x] of PLACES) {
      const handle = await find(page, text);
      assert.ok(handle, `${place} shown (entry ${n})`);
      const seen = await inert(handle);
      assert.ok(seen.text.includes(expect(text)), `${place}: ${JSON.stringify(seen.text)} (entry ${n})`);
      assert.deepEqual(seen.bad, [], `${place} (entry ${n})`);
    }

    // The inviter, in the invitation pop-out the main window opens.
    h.chat.commands.push('admin', 'room-invite-received', { channelCode: 'music', channelName: text, inviterUsername: text });
    const invite = await h.hub.waitFor(() => h.pages.get('roominvite-ping-music'), { what: 'the invitation pop-out' });
    // The page can still show the empty document a new window starts with: the view must be there, and shown.
    await invite.waitForFunction(() => {
      const view = document.getElementById('room-invite-popout-view');
      return !!view && view.style.display !== 'none';
    });
    for (const [place, selector, shown] of [['inviter', '#room-invite-popout-text', `${text} wants you to join their room`],
      ['invited room', '#room-invite-popout-room-name', `#${text}`]]) {
      const seen = await inert(await invite.$(selector));
      assert.equal(seen.text, shown, `${place} (entry ${n})`);
      assert.deepEqual(seen.bad, [], `${place} (entry ${n})`);
    }
    for (const p of [page, invite, main]) assert.equal(await p.evaluate(() => window.__pwned ?? null), null, `entry ${n}`);
    await invite.click('#room-invite-popout-decline');
    await until(() => !h.hub.windows.has('roominvite-ping-music') && !h.pages.has('roominvite-ping-music'),
      { interval: 20, what: 'the invitation closed' });
    await page.close();
  }
  assert.deepEqual(h.errors, []);
});
