// Room management between real instances (each with its own HOME) on the local test server: an
// administrator opens Lobby from the room list, sees its header, topic and members, opens Room
// Options and sets the topic, which the other member sees live and as text; a member without the
// right has no Room Options and cannot change the topic; the administrator's user menu on that member
// takes them off the mic from the stage, disables them in the room and offers to re-enable them; a
// friend nudged through the invitation pop-up joins Lobby from the invitation pop-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from '../server/server.mjs';
import { attach, targets, waitFor, withDesktop } from './support/desktop.mjs';
import { buttonLabelled, js, lobbyFromRoomList, signedInApp, xInput, xWindow } from './support/chat-app.mjs';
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

test('an administrator sets the topic from Lobby (demo sees it live as text, may not change it), then takes demo off the mic and disables and re-enables demo from the user menu', async () => {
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
      await a.click('#room-options-modal .qv-modal-close');
      await waitFor(() => roomA.evaluate(`!document.getElementById('room-options-modal')`), { what: 'Room Options closed' });

      // demo takes the mic; the administrator opens the user menu on demo's seat on the stage and takes
      // demo off it: demo's window shows the mic free.
      await waitFor(() => server.commands.voiceMembers('lobby').length === 2, { what: 'both in voice' });
      await waitFor(() => roomD.evaluate(`!document.querySelector('${part('sb-lock')}').disabled`), { what: "demo's lock button" });
      await d.click(part('sb-lock'));
      await waitFor(() => server.commands.micOwner('lobby') === 1, { what: 'demo holds the mic' });
      const seat = `${part('voice-users')} .pod-host[data-user-id="1"]`;
      await waitFor(() => roomA.evaluate(`!!document.querySelector('${seat}')`), { what: "demo's seat at the administrator" });
      await a.click(seat, 3);
      await a.click(await buttonLabelled(roomA, '#user-context-menu', '🚫 Remove from mic'));
      await waitFor(() => server.commands.micOwner('lobby') === null, { what: 'the mic free on the server' });
      assert.deepEqual(server.log.filter((e) => e.event === 'mic-force-remove').map((e) => e.payload),
        [{ code: 'lobby', targetUserId: 1 }]);
      await waitFor(() => roomD.evaluate(`(() => {
        const lock = document.querySelector('${part('sb-lock')}');
        return document.querySelector('${part('voice-users')}').textContent === 'Lock on Mic to use Voice'
          && !lock.disabled && lock.textContent === '🎙️ LOCK';
      })()`), { what: 'the mic free in demo\'s window' });

      // Disabled from the member list's menu, demo gets the overlay; the same menu then offers
      // "Re-enable in Room", which lifts it.
      const row = `${part('sidebar-users')} .user-item[data-user-id="1"]`;
      const overlay = `!!document.querySelector('#room-float-modal-lobby .room-disabled-overlay')
        ?.textContent.includes('You have been disabled in this room')`;
      const moderation = async () => {
        await waitFor(() => roomA.evaluate(`!!document.querySelector('${row}')`), { what: 'demo in the member list' });
        await a.click(row, 3);
        await a.click(await buttonLabelled(roomA, '#user-context-menu', 'Room Moderation ▸'));
        return roomA.evaluate(`[...document.querySelectorAll('#user-context-menu .user-ctx-submenu')]
          .find((s) => s.style.display !== 'none').textContent`);
      };
      const disabledOnServer = () => server.commands.roomAdmin('lobby').disabled.some((r) => r.user_id === 1);
      assert.ok((await moderation()).includes('Disable in Room'));
      await a.click(await buttonLabelled(roomA, '#user-context-menu', 'Disable in Room'));
      await waitFor(() => roomA.evaluate(`document.getElementById('native-dialog-title').textContent === '🚫 Disable User in Room'
        && document.activeElement?.id === 'native-dialog-input'`), { what: 'the disable dialog, its reason focused' });
      await a.type('flooding');
      await a.click('#native-dialog-ok');
      await waitFor(disabledOnServer, { what: 'demo disabled on the server' });
      await waitFor(() => roomD.evaluate(overlay), { what: 'the overlay in demo\'s window' });
      assert.equal(server.commands.roomAdmin('lobby').disabled.find((r) => r.user_id === 1).reason, 'flooding');

      const offered = await moderation();
      assert.ok(offered.includes('Re-enable in Room') && !offered.includes('Disable in Room'), offered);
      const disables = server.log.filter((e) => e.event === 'room-disable-user').length;
      await a.click(await buttonLabelled(roomA, '#user-context-menu', 'Re-enable in Room'));
      await waitFor(() => !disabledOnServer(), { what: 'demo enabled on the server' });
      await waitFor(async () => !(await roomD.evaluate(overlay)), { what: 'the overlay gone from demo\'s window' });
      assert.deepEqual(server.log.filter((e) => e.event === 'room-disable-user').slice(disables).map((e) => e.payload.remove), [true]);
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

      // An invitation of demo's that must be answered (the server's record of it, as the user menu's
      // "Invite to Private Room" leaves it), declined by river: the server hears the no, and demo's
      // main window tells demo who declined which room.
      const lobby = server.state.channels.find((c) => c.code === 'lobby');
      const invitationId = 99;
      server.state.invitations.set(invitationId, { id: invitationId, channelId: lobby.id, from: server.state.users.get('demo').id,
        to: server.state.users.get('river').id });
      server.commands.push('river', 'room-invitation', { id: invitationId, channelId: lobby.id, channelName: lobby.name,
        inviterUsername: 'demo' });
      const asked = await attach(river.app.port, /popout=roominvite&mode=invite/);
      await waitFor(() => asked.evaluate(`document.getElementById('room-invite-popout-view').style.display !== 'none'
        && document.getElementById('room-invite-popout-text').textContent === 'demo invited you to join their private room'`),
      { timeout: 30000, what: 'the invitation to answer' });
      // demo's bell panel is open: the list it asks for on opening is the server's, and the notice comes
      // into it after that answer (one socket keeps the server's order).
      const loads = () => server.log.filter((e) => e.event === 'get-notifications').length;
      const loaded = loads();
      await demo.main.evaluate(`document.getElementById('home-notif-btn').click()`);
      await waitFor(() => loads() > loaded, { what: 'demo\'s bell panel asked for its list' });
      const ra = xInput(display, asked, await xWindow(display, river.app.proc.pid, '^Room Invitation$', asked));
      await ra.click('#room-invite-popout-decline');
      await waitFor(() => server.log.some((e) => e.event === 'respond-room-invitation'), { what: 'the answer at the server' });
      assert.deepEqual(server.log.filter((e) => e.event === 'respond-room-invitation').map((e) => e.payload),
        [{ invitationId, accept: false }]);
      await waitFor(async () => !(await targets(river.app.port)).some((t) => /popout=roominvite/.test(t.url)),
        { what: 'the declined invitation closed' });
      await waitFor(() => demo.main.evaluate(`[...document.querySelectorAll('#notification-center-modal .nc-item-message')]
        .some((e) => e.textContent === 'river declined #Lobby')`), { what: 'demo told of the decline' });
      assert.equal(await roomR.evaluate(`document.getElementById('room-float-modal-lobby')?.style.display`), 'flex',
        'declining opens and closes nothing of river\'s rooms');
      for (const p of [roomD, roomR, listD, invite, asked, demo.main, river.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});
