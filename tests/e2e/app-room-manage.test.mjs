// Room management between real instances (each with its own HOME) on the local test server: an
// administrator opens Lobby from the room list, sees its header, topic and members, opens Room
// Options and sets the topic, which the other member sees live and as text; a member without the
// right has no Room Options and cannot change the topic; a friend nudged through the invitation
// pop-up joins Lobby from the invitation pop-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from '../server/server.mjs';
import { attach, targets, waitFor, withDesktop } from './support/desktop.mjs';
import { js, lobbyFromRoomList, signedInApp, xInput, xWindow } from './support/chat-app.mjs';
import { connectAs, nextEvent } from '../web/support/chat-client.mjs';

const HOSTILE = JSON.parse(fs.readFileSync(new URL('../data/hostile-text.json', import.meta.url), 'utf8'));
const part = (name) => `#room-float-${name}-lobby`;

// What a page shows at a selector: its text and whether anything below it is an element.
const shown = (page, selector) => page.evaluate(js((s) => {
  const el = document.querySelector(s);
  return el ? { text: el.textContent, elements: el.querySelectorAll('*').length } : null;
}, selector));

const members = (room) => room.evaluate(`[...document.querySelectorAll('${part('sidebar-users')} .user-item .user-item-name')]
  .map((n) => n.textContent).sort().join(',')`);

test('an administrator sets the topic from Lobby; the other member sees it live as text and may not change it', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ display, open }) => {
      const admin = await signedInApp(open, server, 'admin', 'admin1234');
      const demo = await signedInApp(open, server, 'demo', 'demo1234');
      const { room: roomA, list: listA } = await lobbyFromRoomList(display, admin.app, admin.main);
      const { room: roomD, list: listD } = await lobbyFromRoomList(display, demo.app, demo.main);
      const a = xInput(display, roomA, await xWindow(display, admin.app.proc.pid, '^Lobby', roomA));
      const d = xInput(display, roomD, await xWindow(display, demo.app.proc.pid, '^Lobby', roomD));
      await a.place(0, 0);
      await d.place(820, 0);

      // The header, the topic and both members, for each of them.
      for (const room of [roomA, roomD]) {
        assert.equal((await shown(room, part('name'))).text, 'Lobby');
        assert.equal((await shown(room, part('topic-text'))).text, 'Say hello');
        await waitFor(async () => (await members(room)) === 'Admin,Demo', { what: 'both members listed' });
      }
      assert.equal(await roomA.evaluate(`getComputedStyle(document.querySelector('${part('topic-bar')}')).display !== 'none'`), true);

      // Room Options opens from the owner button and a second click closes it; demo has no such button.
      assert.equal(await roomD.evaluate(`getComputedStyle(document.querySelector('${part('tb-owner')}')).display`), 'none');
      await a.click(part('tb-owner'));
      await waitFor(() => roomA.evaluate(`!!document.querySelector('#room-options-modal .room-options-tab[data-tab="logs"]')`),
        { what: 'Room Options with its Logs tab' });
      await a.click('#room-options-modal .qv-modal-close');
      await waitFor(() => roomA.evaluate(`!document.getElementById('room-options-modal')`), { what: 'Room Options closed' });

      // Set Room Topic from the Rooms menu (behind the rail's menu button in the stage layout),
      // typed for real, saved with Ctrl+Enter.
      const topic = HOSTILE[0];
      if (await roomA.evaluate(`!!document.querySelector('#room-float-modal-lobby.rs-stage-on .rs-menu-btn')`)) {
        await a.click('#room-float-modal-lobby .rs-menu-btn');
      }
      await a.click(`${part('menubar')} .room-menu[data-menu="rooms"] .room-menu-label`);
      await a.click(`${part('menubar')} [data-action="set-topic"]`);
      await waitFor(() => roomA.evaluate(`document.activeElement?.classList.contains('room-topic-input')`), { what: 'the topic dialog' });
      await a.key('ctrl+a', 'BackSpace');
      await roomA.client.Input.insertText({ text: `  ${topic}  ` });
      await a.key('ctrl+Return');
      await waitFor(() => server.state.channels.find((c) => c.code === 'lobby').topic === topic, { what: 'the topic stored' });
      assert.equal(await roomA.evaluate(`!document.getElementById('room-set-topic-modal')`), true, 'the dialog closed on saving');

      // Live for both, in the room and in the room list, as text.
      for (const [room, list] of [[roomA, listA], [roomD, listD]]) {
        await waitFor(async () => (await shown(room, part('topic-text')))?.text === topic, { what: 'the topic live' });
        assert.equal((await shown(room, part('topic-text'))).elements, 0);
        await waitFor(async () => (await shown(list, '.room-list-item[data-code="lobby"] .room-list-topic'))?.text === topic,
          { what: 'the topic in the room list' });
        assert.equal((await shown(list, '.room-list-item[data-code="lobby"] .room-list-topic')).elements, 0);
      }

      // The Logs tab shows the change, the topic as text.
      await a.click(part('tb-owner'));
      await waitFor(() => roomA.evaluate(`!!document.querySelector('#room-options-modal .room-options-tab[data-tab="logs"]')`),
        { what: 'Room Options again' });
      await a.click('#room-options-modal .room-options-tab[data-tab="logs"]');
      const logged = await waitFor(() => roomA.evaluate(js((t) => {
        const row = [...document.querySelectorAll('#room-options-modal .room-log')].find((r) => r.textContent.includes(t));
        return row ? { text: row.textContent, images: row.querySelectorAll('img, script, a').length } : null;
      }, topic)), { what: 'the topic in the log' });
      assert.ok(logged.text.includes('changed the topic'), logged.text);
      assert.equal(logged.images, 0);

      // demo's own change is refused and changes nothing anywhere.
      const peer = await connectAs(server, 'demo');
      try {
        const refusal = nextEvent(peer, 'error-msg');
        peer.emit('set-channel-topic', { code: 'lobby', topic: 'demo was here' });
        assert.equal(await refusal, 'You do not have permission to do that in this room.');
      } finally {
        peer.close();
      }
      assert.equal(server.state.channels.find((c) => c.code === 'lobby').topic, topic);
      assert.equal((await shown(roomD, part('topic-text'))).text, topic);
      for (const p of [roomA, roomD]) assert.equal(await p.evaluate('window.__pwned ?? null'), null);
      for (const p of [roomA, roomD, listA, listD, admin.main, demo.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});

test('demo nudges river through the friend pop-up; river joins Lobby from the invitation pop-out', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ display, open }) => {
      const river = await signedInApp(open, server, 'river', 'river1234');
      const demo = await signedInApp(open, server, 'demo', 'demo1234');
      const { room: roomD, list: listD } = await lobbyFromRoomList(display, demo.app, demo.main);
      const d = xInput(display, roomD, await xWindow(display, demo.app.proc.pid, '^Lobby', roomD));

      // river, online, is listed; "Invite" turns into "Sent ✓" and sends one nudge.
      await waitFor(async () => {
        if (await roomD.evaluate(`!!document.querySelector('#room-invite-popup .room-invite-row')`)) return true;
        await d.click(part('tb-invite'));
        return false;
      }, { what: 'river in the invitation pop-up', interval: 500 });
      const row = await roomD.evaluate(`[...document.querySelectorAll('#room-invite-popup .room-invite-row')]
        .map((r) => r.querySelector('.room-invite-name').textContent)`);
      assert.deepEqual(row, ['River']);
      await d.click('#room-invite-popup .room-invite-btn');
      await waitFor(() => roomD.evaluate(`(() => { const b = document.querySelector('#room-invite-popup .room-invite-btn');
        return b.disabled && b.textContent === 'Sent ✓'; })()`), { what: '"Sent ✓"' });
      assert.equal(server.log.filter((e) => e.event === 'room-invite-friend').length, 1);

      // river's main window opens the invitation pop-out, which joins Lobby and closes.
      const invite = await attach(river.app.port, /popout=roominvite/);
      await waitFor(() => invite.evaluate(`document.getElementById('room-invite-popout-view').style.display !== 'none'
        && document.getElementById('room-invite-popout-accept').textContent === 'Join Room'`), { timeout: 30000, what: 'the invitation' });
      assert.deepEqual(await invite.evaluate(`[document.getElementById('room-invite-popout-text').textContent,
        document.getElementById('room-invite-popout-room-name').textContent]`),
      ['demo wants you to join their room', '#Lobby']);
      // The window's own title, which the window manager shows.
      const r = xInput(display, invite, await xWindow(display, river.app.proc.pid, '^Room Invitation$', invite));
      await r.click('#room-invite-popout-accept');
      const roomR = await attach(river.app.port, /popout=room&code=lobby/);
      await waitFor(() => roomR.evaluate(`document.getElementById('room-float-modal-lobby')?.style.display === 'flex'`),
        { timeout: 30000, what: 'Lobby open for river' });
      await waitFor(async () => !(await targets(river.app.port)).some((t) => /popout=roominvite/.test(t.url)),
        { what: 'the invitation pop-out closed' });
      await waitFor(async () => (await members(roomD)) === 'Demo,River', { what: 'river listed for demo' });
      for (const p of [roomD, roomR, listD, invite, demo.main, river.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});
