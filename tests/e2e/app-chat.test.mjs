// Chat between two real instances (demo and river, each with its own HOME) in Lobby on the local
// test server: typing with real X key events, bold text, edits and deletions reaching both, the
// server refusing what it should, hostile markup and link tricks staying text, and a GIF picked while
// quoting a line arriving as a reply.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { waitFor, withDesktop } from './support/desktop.mjs';
import { buttonLabelled, openLobby, signedInApp, xInput, xWindow } from './support/chat-app.mjs';
import { allowListViolations } from '../web/fixtures/hostile-messages.mjs';
import { connectAs } from '../web/support/chat-client.mjs';

const INPUT = '#room-float-input-lobby';
const tool = (attr) => `#room-float-fmt-toolbar-lobby [data-${attr}]`;
const shownIn = (room, id, expr) => room.evaluate(`(() => {
  const el = document.querySelector('#room-float-messages-lobby [data-id="${id}"]');
  return el ? (${expr}) : null;
})()`);

// Each message's chat markup on the server, as demo's composer sent it.
async function sentBy(server, before) {
  return waitFor(() => {
    const m = server.commands.messagesOf('lobby').filter((x) => x.username === 'demo').at(-1);
    return m && m.id > before ? m : null;
  }, { what: 'demo\'s message on the server' });
}
const newest = (server) => server.commands.messagesOf('lobby').at(-1)?.id ?? 0;

// A peer of the test server as river, on a socket of its own, with Lobby open.
async function riverPeer(server) {
  const c = await connectAs(server, 'river');
  const online = new Promise((resolve) => c.once('room-modal-online-users', resolve));
  c.emit('request-online-users', { code: 'lobby' });
  await online;
  return c;
}

test('demo and river in Lobby: formatting typed for real, edits and deletions for both, hostile text as text, a GIF as a reply', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ display, open }) => {
      const demo = await signedInApp(open, server, 'demo', 'demo1234');
      const river = await signedInApp(open, server, 'river', 'river1234');
      const roomD = await openLobby(demo.app, demo.main);
      const roomR = await openLobby(river.app, river.main);
      const d = xInput(display, roomD, await xWindow(display, demo.app.proc.pid, '^Lobby', roomD));
      const r = xInput(display, roomR, await xWindow(display, river.app.proc.pid, '^Lobby', roomR));
      await d.place(0, 0);
      await r.place(820, 0);
      await d.click('#room-float-modal-lobby .rs-fmt-btn');
      await d.click(INPUT);

      // Each row: what demo does in the composer, and the markup that reaches the server.
      const typed = [
        ['B, "ab", B, "c"', async () => {
          await d.click(tool('cmd="bold"'));
          await d.type('ab');
          await d.click(tool('cmd="bold"'));
          await d.type('c');
        }, '[b]ab[/b]c'],
        ['a selection and M', async () => {
          await d.type('big');
          await d.key('shift+Home');
          await d.click(tool('size="m"'));
        }, '[size=m]big[/size]'],
        ['an arrow resets the pending format', async () => {
          await d.click(tool('size="s"'));
          await d.click(tool('cmd="bold"'));
          await d.type('ab');
          await d.click(tool('cmd="bold"'));
          await d.key('Left', 'Left');
          await d.click(tool('cmd="italic"'));
          await d.key('End');
          await d.type('c');
        }, '[b]ab[/b][i]c[/i]'],
        ['an empty editor takes the default on focus', async () => {
          await d.click(tool('cmd="italic"'));
          await d.click('#room-float-messages-lobby');
          server.commands.push('demo', 'preferences', { default_room_settings: JSON.stringify({ bold: true, color: '#ff0000' }) });
          await waitFor(() => roomD.evaluate(`document.querySelector('${INPUT}').style.color === 'rgb(255, 0, 0)'`), { what: 'the default taken up' });
          await d.click(INPUT);
          await d.type('x');
        }, '[color=#ff0000][b]x[/b][/color]'],
      ];
      const ids = [];
      for (const [label, act, markup] of typed) {
        const before = newest(server);
        await act();
        await d.key('Return');
        const m = await sentBy(server, before);
        assert.equal(m.content, markup, label);
        ids.push(m.id);
      }
      server.commands.push('demo', 'preferences', { default_room_settings: '{}' });

      // Bold for both.
      for (const room of [roomD, roomR]) {
        await waitFor(() => shownIn(room, ids[0], `el.querySelector('.message-body strong')?.textContent === 'ab'`), { what: 'bold for both' });
        assert.equal(await shownIn(room, ids[1], `el.querySelector('.message-body span').style.fontSize`), '17.55px');
      }

      // An edit reaches both with "(edited)"; an unchanged one sends nothing.
      const menuItem = async (x, id, label) => {
        await x.click(`#room-float-messages-lobby [data-id="${id}"] .message-body`, 3);
        await waitFor(() => roomOf(x).evaluate(`!!document.getElementById('room-msg-ctx')`), { what: 'the message menu' });
        const items = await roomOf(x).evaluate(`[...document.querySelectorAll('#room-msg-ctx button')].map((b) => b.textContent)`);
        if (label) await x.click(`#room-msg-ctx button:nth-child(${items.indexOf(label) + 1})`);
        return items;
      };
      const roomOf = (x) => (x === d ? roomD : roomR);
      assert.deepEqual(await menuItem(d, ids[0], 'Edit'), ['React', 'Quote', 'Copy text', 'Edit', 'Delete']);
      await waitFor(() => roomD.evaluate(`document.activeElement?.classList.contains('room-float-inline-edit')`), { what: 'the inline editor' });
      await d.type(' edited');
      await d.key('Return');
      for (const room of [roomD, roomR]) {
        await waitFor(() => shownIn(room, ids[0], `el.querySelector('.message-body').textContent === 'abc edited' && !!el.querySelector('.message-edited')`),
          { what: 'the edit for both' });
      }
      assert.equal(server.commands.messagesOf('lobby').find((m) => m.id === ids[0]).content, '[b]ab[/b]c edited');
      await menuItem(d, ids[0], 'Edit');
      await waitFor(() => roomD.evaluate(`document.activeElement?.classList.contains('room-float-inline-edit')`), { what: 'the inline editor' });
      await d.key('Return');
      await waitFor(() => shownIn(roomD, ids[0], `!el.classList.contains('room-editing')`), { what: 'the edit ended' });
      const edits = () => server.log.filter((e) => e.event === 'edit-message').length;
      assert.equal(edits(), 1, 'editing to the same text sends nothing');

      // River may not edit it: no Edit item, and the server refuses one sent anyway.
      assert.deepEqual(await menuItem(r, ids[0]), ['React', 'Quote', 'Copy text']);
      await r.key('Escape');
      const peer = await riverPeer(server);
      try {
        const refusal = new Promise((resolve) => peer.once('error-msg', resolve));
        peer.emit('edit-message', { code: 'lobby', messageId: ids[0], content: 'river was here' });
        assert.equal(await refusal, 'You can only edit your own messages.');
      } finally {
        peer.close();
      }
      assert.equal(await shownIn(roomR, ids[0], `el.querySelector('.message-body').textContent`), 'abc edited');

      // A deletion, after the confirmation, goes for both.
      await menuItem(d, ids[1], 'Delete');
      await waitFor(() => roomD.evaluate(`document.getElementById('native-dialog').style.display === ''`), { what: 'the confirmation' });
      assert.deepEqual(await roomD.evaluate(`[document.getElementById('native-dialog-title').textContent,
        document.getElementById('native-dialog-text').textContent, document.getElementById('native-dialog-ok').textContent]`),
      ['Delete Message', 'Delete this message?', 'Delete']);
      await d.click('#native-dialog-ok');
      for (const room of [roomD, roomR]) await waitFor(async () => (await shownIn(room, ids[1], 'true')) === null, { what: 'deleted for both' });

      // Hostile markup and link tricks typed by demo stay text for river.
      const hostile = [
        '<img src=x onerror="window.__pwned=1">',
        '[color=red" onmouseover="window.__pwned=2]coloured[/color]',
        '[click me](javascript:window.__pwned=3) ![pic](javascript:window.__pwned=4)',
        'www.example.com/<script>window.__pwned=5</script>',
        'see https://example.org/"onmouseover="window.__pwned=6 and paypal.com',
        '[font=vibes\' style=x]styled[/font] <a href="javascript:window.__pwned=7">a</a>',
      ];
      const hostileIds = [];
      for (const text of hostile) {
        const before = newest(server);
        await d.click(INPUT);
        await roomD.client.Input.insertText({ text });
        await d.key('Return');
        const m = await sentBy(server, before);
        assert.equal(m.content, text, 'sent as typed');
        hostileIds.push(m.id);
      }
      await waitFor(() => shownIn(roomR, hostileIds.at(-1), 'true'), { what: 'the hostile messages for river' });
      // The allow-list check goes in as source of the evaluated expression: the page may not eval.
      const seen = await roomR.evaluate(`${JSON.stringify(hostileIds)}.map((id) => {
        const el = document.querySelector('#room-float-messages-lobby [data-id="' + id + '"] .message-body');
        for (const e of el.querySelectorAll('*')) for (const type of ['mouseover', 'mouseenter']) e.dispatchEvent(new Event(type, { bubbles: true }));
        return { text: el.textContent, bad: (${allowListViolations})(el),
          links: [...el.querySelectorAll('a')].map((a) => [a.className, a.getAttribute('href')]) };
      })`);
      assert.deepEqual(seen.map((s) => s.bad), hostile.map(() => []));
      assert.equal(seen[0].text, hostile[0]);
      assert.equal(seen[1].text, 'coloured');
      assert.ok(seen[2].text.includes('[click me](javascript:'));
      assert.ok(seen[3].text.includes('<script>window.__pwned=5</script>'));
      assert.ok(seen.flatMap((s) => s.links).every(([cls, href]) => cls === 'msg-link' && /^https?:\/\//.test(href)), JSON.stringify(seen.map((s) => s.links)));
      assert.equal(await roomR.evaluate('window.__pwned ?? null'), null);
      assert.equal(await roomD.evaluate('window.__pwned ?? null'), null);

      // demo quotes river's line and answers with a GIF: it goes out as a reply, river's room shows the
      // quote above it, and demo's quote is used up.
      const beforeQuestion = newest(server);
      await r.click(INPUT);
      await r.type('send me a cat');
      await r.key('Return');
      const question = await waitFor(() => server.commands.messagesOf('lobby').find((m) => m.id > beforeQuestion && m.username === 'river'),
        { what: "river's line" });
      await waitFor(() => shownIn(roomD, question.id, 'true'), { what: "river's line at demo" });
      await menuItem(d, question.id, 'Quote');
      await waitFor(() => roomD.evaluate(`document.getElementById('room-float-reply-bar-lobby').style.display !== 'none'`),
        { what: 'the quote bar' });
      const beforeGif = newest(server);
      await d.click('#room-float-gif-btn-lobby');
      await waitFor(() => roomD.evaluate(`!!document.querySelector('.room-gif-pop .gif-tile:not(.gif-skeleton)')`), { what: 'the GIF tiles' });
      await d.click('.room-gif-pop .gif-tile:not(.gif-skeleton)');
      const gif = await sentBy(server, beforeGif);
      assert.match(gif.content, /\/__gifs\/.+\.gif$/);
      assert.equal(server.log.filter((e) => e.event === 'send-message').at(-1).payload.replyTo, question.id);
      const quote = await waitFor(() => shownIn(roomR, gif.id, `el.querySelector('.message-reply-quote') && [el.querySelector('.message-reply-author')?.textContent,
        el.querySelector('.message-reply-text')?.textContent, el.querySelector('.message-body img')?.src]`), { what: 'the reply quote at river' });
      assert.deepEqual(quote, ['river', 'send me a cat', gif.content]);
      assert.equal(await roomD.evaluate(`document.getElementById('room-float-reply-bar-lobby').style.display`), 'none');

      // demo whispers to river from the member list: river's room shows it as a whisper from demo.
      // Refusing its deletion keeps it for both; "Delete for both" takes it away at river too.
      const riverId = server.state.users.get('river').id;
      await d.click(`#room-float-sidebar-users-lobby .user-item[data-user-id="${riverId}"] .user-item-whisper`);
      await waitFor(() => roomD.evaluate(`document.getElementById('room-float-whisper-bar-lobby').style.display !== 'none'`),
        { what: 'the whisper bar' });
      await d.click(INPUT);
      await d.type('just between us');
      await d.key('Return');
      const whisperAt = (room) => room.evaluate(`(() => {
        const el = [...document.querySelectorAll('#room-float-messages-lobby .message.whisper-message')]
          .find((m) => m.querySelector('.message-body')?.textContent === 'just between us');
        return el ? [el.dataset.id, el.querySelector('.message-whisper-tag')?.textContent] : null;
      })()`);
      const [whisperId, toTag] = await waitFor(() => whisperAt(roomD), { what: 'the whisper at demo' });
      assert.match(toTag, /Whisper to river$/);
      assert.match((await waitFor(() => whisperAt(roomR), { what: 'the whisper at river' }))[1], /Whisper from demo$/);
      const whisperLine = `#room-float-messages-lobby [data-id="${whisperId}"] .message-body`;
      const deleteWhisper = async (answer) => {
        await d.click(whisperLine, 3);
        await d.click(await buttonLabelled(roomD, '#room-msg-ctx', 'Delete whisper'));
        await d.click(await buttonLabelled(roomD, '.wdm-card', answer));
      };
      await deleteWhisper('Cancel');
      await waitFor(() => roomD.evaluate(`!document.querySelector('.wdm-card')`), { what: 'the dialog gone' });
      assert.equal(server.log.filter((e) => e.event === 'delete-whisper').length, 0, 'refused: nothing sent');
      assert.ok(await whisperAt(roomD), 'refused: demo keeps it');
      await deleteWhisper('Delete for both');
      for (const room of [roomD, roomR]) await waitFor(async () => (await whisperAt(room)) === null, { what: 'the whisper gone for both' });
      for (const p of [roomD, roomR, demo.main, river.main]) await p.close();
    });
  } finally {
    await server.close();
  }
});
