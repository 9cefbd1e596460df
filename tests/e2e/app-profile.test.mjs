// Profile changes and window-spanning state between two real instances under Xvfb with openbox, each
// with its own HOME: demo's new display name in river's member list, conversation header, window
// title and lines; a conversation started from the room's user menu opens focused; going invisible
// closes the room pop-out with its leave.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { connectAs } from '../web/support/chat-client.mjs';
import { js, openLobby, signedInApp, xWindow } from './support/chat-app.mjs';
import { attach, targets, waitFor, withDesktop } from './support/desktop.mjs';

const WAIT = { timeout: 40000 };
const CODE = 'dm-demo-river';
const NEW_NAME = 'Demo Renamed';

const memberName = (room, id) => room.evaluate(js((n) => document.querySelector(
  `#room-float-sidebar-users-lobby .user-item[data-user-id="${n}"] .user-item-name`)?.textContent ?? null, id));

// Every name the conversation window shows for demo: the header and demo's lines.
const dmNames = (dm) => dm.evaluate(js((c) => ({
  header: document.getElementById(`dm-float-name-${c}`)?.textContent ?? null,
  lines: [...document.querySelectorAll(`#dm-float-messages-${c} .dm-float-msg-wrap[data-user-id="1"] .dm-float-msg-name`)]
    .map((el) => el.textContent),
}), CODE));

test('two instances: a new display name everywhere river sees demo; a conversation from the room menu; invisible closes the room', async () => {
  const server = await startServer({ port: 0 });
  // A nickname tier opens the display-name field of Edit Profile.
  server.state.users.get('demo').subTier = 'basic';
  let admin = null;
  try {
    await withDesktop(async ({ display, open }) => {
      const demo = await signedInApp(open, server, 'demo', 'demo1234');
      const river = await signedInApp(open, server, 'river', 'river1234');
      await openLobby(demo.app, demo.main);
      const room = await openLobby(river.app, river.main);
      await waitFor(async () => (await memberName(room, 1)) === 'Demo', { ...WAIT, what: 'demo in river\'s member list' });

      // river opens the conversation from the friends panel.
      await river.main.evaluate(`document.querySelector('.friend-row[data-friend-id="1"] [data-action="message"]').click()`);
      const dm = await attach(river.app.port, /popout=dm&code=dm-demo-river/);
      await waitFor(async () => {
        const n = await dmNames(dm);
        return n.header === 'Demo' && n.lines.length > 0 && n.lines.every((t) => t === 'demo');
      }, { ...WAIT, what: 'the conversation with demo\'s lines' });
      await xWindow(display, river.app.proc.pid, '^Demo$');

      // demo renames in Edit Profile, once its window is connected: it asks for demo's profile then.
      const before = server.log.length;
      await demo.main.evaluate(`document.getElementById('home-edit-profile-btn').click()`);
      const editor = await attach(demo.app.port, /popout=editprofile/);
      await waitFor(() => server.log.slice(before).some((e) => e.event === 'get-user-profile' && e.payload?.userId === 1),
        { ...WAIT, what: 'the Edit Profile window connected' });
      await waitFor(() => editor.evaluate(`(() => { const f = document.getElementById('rename-input');
        return !!f && !f.disabled && f.value === 'Demo'; })()`), { ...WAIT, what: 'the name field' });
      await editor.evaluate(js((name) => {
        document.getElementById('rename-input').value = name;
        document.getElementById('save-rename-btn').click();
      }, NEW_NAME));

      await waitFor(async () => (await memberName(room, 1)) === NEW_NAME, { ...WAIT, what: 'the new name in the member list' });
      await waitFor(async () => {
        const n = await dmNames(dm);
        return n.header === NEW_NAME && n.lines.length > 0 && n.lines.every((t) => t === NEW_NAME);
      }, { ...WAIT, what: 'the new name in the conversation header and lines' });
      await xWindow(display, river.app.proc.pid, `^${NEW_NAME}$`);

      // A member with no conversation yet: "Direct Message" from the room's user menu opens one, focused.
      admin = await connectAs(server, 'admin');
      admin.emit('request-online-users', { code: 'lobby' });
      await waitFor(async () => (await memberName(room, 3)) === 'Admin', { ...WAIT, what: 'admin in the member list' });
      // The pages there are before the click: the new window can be up before a list taken after it.
      const known = new Set((await targets(river.app.port)).map((t) => t.id));
      await room.evaluate(`(() => {
        const row = document.querySelector('#room-float-sidebar-users-lobby .user-item[data-user-id="3"]');
        const r = row.getBoundingClientRect();
        row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.top + 5 }));
        [...document.querySelectorAll('#user-context-menu .user-ctx-item')].find((b) => b.textContent === 'Direct Message').click();
      })()`);
      const target = await waitFor(async () => (await targets(river.app.port))
        .find((t) => t.type === 'page' && /popout=dm&code=/.test(t.url) && !t.url.includes(CODE) && !known.has(t.id)),
      { ...WAIT, what: 'the new conversation window' });
      const fresh = await attach(river.app.port, new RegExp(`^${target.url.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
      await waitFor(() => fresh.evaluate('document.hasFocus()'), { ...WAIT, what: 'the new conversation focused' });

      // Invisible with the room pop-out open: the room is left and its window closes.
      const leftLobby = () => server.log.some((e) => e.event === 'leave-room-modal' && e.payload?.code === 'lobby'
        && server.state.userByToken(e.auth?.token)?.username === 'river');
      assert.equal(leftLobby(), false);
      await river.main.evaluate(`document.getElementById('home-status-dot').click()`);
      await river.main.evaluate(`document.querySelector('.status-option[data-status="invisible"]').click()`);
      await waitFor(() => river.main.evaluate(`document.getElementById('native-dialog').style.display === ''
        && document.getElementById('native-dialog-title').textContent === 'Go invisible?'`), { ...WAIT, what: 'the confirmation' });
      await river.main.evaluate(`document.getElementById('native-dialog-ok').click()`);
      await waitFor(leftLobby, { ...WAIT, what: 'river\'s leave of the Lobby' });
      await waitFor(async () => !(await targets(river.app.port)).some((t) => /popout=room/.test(t.url)),
        { ...WAIT, what: 'the room pop-out closed' });
      for (const p of [fresh, dm, editor, room, demo.main, river.main]) await p.close().catch(() => {});
    });
  } finally {
    admin?.close();
    await server.close();
  }
});
