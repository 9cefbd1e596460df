// Friends between two real instances under Xvfb with openbox, each with its own HOME and keychain:
// River comes online with a toast window, river removes demo and asks again (demo declines, river takes a
// request back: the other side sees each), demo accepts, a status
// from the picker reaches the friend and survives a reload, and River's profile card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { attach, tempHome, targets, visibleWindows, waitFor, withDesktop } from './support/desktop.mjs';
import { homeOf, js, signIn } from './support/chat-app.mjs';

const WAIT = { timeout: 30000 };

// Where a friend's row is: "online", "offline", "incoming", "outgoing" or null; and its status text.
const row = (page, id) => page.evaluate(js((friendId) => {
  const r = document.querySelector(`.friend-row[data-friend-id="${friendId}"]`);
  if (!r) return null;
  const where = r.closest('#friends-list-online') ? 'online' : r.closest('#friends-list-offline') ? 'offline' : r.dataset.section;
  return { where, status: r.querySelector('.friend-status-text')?.textContent ?? '', dot: r.querySelector('.friend-status-dot').className };
}, id));
const rowIs = (page, id, want, what) => waitFor(async () => {
  const r = await row(page, id);
  return JSON.stringify(r === null ? null : Object.fromEntries(Object.keys(want || {}).map((k) => [k, r[k]]))) === JSON.stringify(want);
}, { ...WAIT, what });
const click = (page, selector) => page.evaluate(js((s) => document.querySelector(s).click(), selector));

test('two instances: presence with a toast, removing and asking again, a status that survives a reload, a profile card', async () => {
  const server = await startServer({ port: 0 });
  try {
    await withDesktop(async ({ display, open }) => {
      const demoApp = await open(tempHome('qv-demo-'), { server: server.url });
      const riverApp = await open(tempHome('qv-river-'), { server: server.url });
      const demo = await signIn(demoApp, 'demo', 'demo1234');
      await rowIs(demo, 2, { where: 'offline' }, 'River offline');

      // River signs in: the row moves online and the main window shows a toast, or on a low-end machine the notice.
      const lowEnd = await demo.evaluate(`document.documentElement.classList.contains('low-end')`);
      const badgeBefore = Number(await demo.evaluate(`document.getElementById('home-notif-badge').textContent`)) || 0;
      const river = await signIn(riverApp, 'river', 'river1234');
      await rowIs(demo, 2, { where: 'online', status: 'listening' }, 'River online');
      if (lowEnd) {
        await waitFor(async () => Number(await demo.evaluate(`document.getElementById('home-notif-badge').textContent`)) > badgeBefore,
          { ...WAIT, what: 'the notice' });
        assert.ok(!(await targets(demoApp.port)).some((t) => /toast\.html/.test(t.url)), 'no toast window in low-end mode');
      } else {
        const target = await waitFor(async () => (await targets(demoApp.port)).find((t) => /toast\.html/.test(t.url)),
          { ...WAIT, what: 'the toast window' });
        assert.equal(new URL(target.url).searchParams.get('name'), 'River');
        await waitFor(() => visibleWindows(display, 'Notification'), { ...WAIT, what: 'the toast on screen' });
        const toastPage = await attach(demoApp.port, /toast\.html/);
        await waitFor(() => toastPage.evaluate(`document.querySelector('.toast-name')?.textContent === 'River'`), { ...WAIT, what: 'the card' });
        await toastPage.close();
      }
      await rowIs(river, 1, { where: 'online' }, 'demo online for river');

      // river removes demo: both panels lose the friend.
      await click(river, '.friend-row[data-friend-id="1"] [data-action="remove"]');
      await waitFor(() => river.evaluate(`document.getElementById('native-dialog').style.display === ''`), { ...WAIT, what: 'the confirmation' });
      await click(river, '#native-dialog-ok');
      await rowIs(river, 1, null, 'demo gone for river');
      await rowIs(demo, 2, null, 'River gone for demo');

      // river asks again from the Add Friend window: demo declines, and river's request goes too; river asks once
      // more and takes it back there, and demo's goes; the third time demo accepts.
      await click(river, '#home-open-addfriend-btn');
      const add = await attach(riverApp.port, /popout=addfriend/);
      await waitFor(() => add.evaluate(`document.getElementById('add-friend-modal').style.display === ''`), { ...WAIT, what: 'Add Friend' });
      const result = (label) => `[...document.querySelectorAll('.add-friend-btn')].find((b) => b.textContent === ${JSON.stringify(label)})`;
      const ask = async () => {
        await add.evaluate(`${result('Add')}.click()`);
        assert.equal(await add.evaluate(`document.querySelector('.add-friend-btn').textContent`), 'Cancel Request');
        await rowIs(demo, 2, { where: 'incoming' }, 'the request at demo');
        await rowIs(river, 1, { where: 'outgoing' }, 'the request at river');
      };
      const search = async () => {
        await add.evaluate(`(() => { const f = document.getElementById('add-friend-search-input'); f.value = 'demo';
          f.dispatchEvent(new Event('input')); })()`);
        await waitFor(() => add.evaluate(`!!${result('Add')}`), { ...WAIT, what: 'the search result' });
      };
      await search();
      await ask();
      await click(demo, '.friend-row[data-friend-id="2"] [data-action="decline"]');
      await rowIs(demo, 2, null, 'declined: gone for demo');
      await rowIs(river, 1, null, 'declined: gone for river too');
      await search();
      await ask();
      await add.evaluate(`${result('Cancel Request')}.click()`);
      assert.equal(await add.evaluate(`document.querySelector('.add-friend-btn').textContent`), 'Add');
      await rowIs(demo, 2, null, 'taken back: gone for demo');
      assert.equal(await demo.evaluate(`document.getElementById('friends-pending-badge').style.display`), 'none');
      await ask();
      await add.close();
      assert.equal(await demo.evaluate(`document.getElementById('friends-pending-badge').textContent`), '1');
      await rowIs(river, 1, { where: 'outgoing' }, 'the request at river');
      await click(demo, '.friend-row[data-friend-id="2"] [data-action="accept"]');
      await rowIs(demo, 2, { where: 'online' }, 'River a friend again');
      await rowIs(river, 1, { where: 'online' }, 'demo a friend again');

      // A status from the picker reaches river and survives demo's reload.
      await click(demo, '#home-status-dot');
      await demo.evaluate(`document.getElementById('status-text-input').value = 'Out for coffee'`);
      await click(demo, '.status-option[data-status="dnd"]');
      await rowIs(river, 1, { where: 'online', status: 'Out for coffee', dot: 'friend-status-dot dnd' }, 'the status at river');
      await demo.client.Page.reload();
      await homeOf(demo, 'demo');
      await waitFor(() => demo.evaluate(`document.querySelector('.friend-row-self .friend-status-text')?.textContent === 'Out for coffee' &&
        document.getElementById('home-status-dot').classList.contains('dnd')`), { ...WAIT, what: 'the own status after the reload' });
      await rowIs(river, 1, { where: 'online', status: 'Out for coffee' }, 'the status at river after the reload');

      // River's card.
      await demo.evaluate(`new window.__FRAMEWORK__.webviewWindow.WebviewWindow('profile-2',
        { url: 'index.html?popout=profile&code=2&name=River', title: 'River’s Profile', width: 360, height: 580 })`);
      const card = await attach(demoApp.port, /popout=profile/);
      const drawn = await waitFor(() => card.evaluate(`(() => {
        const t = (id) => document.getElementById(id).textContent;
        return t('profile-view-bio') === 'Plays bass in the lobby.' &&
          { name: document.querySelector('.pv-name-text').textContent, username: t('profile-view-username'),
            joined: t('profile-view-joined-text'), message: document.getElementById('profile-view-message-btn').style.display,
            dot: document.getElementById('profile-view-status-dot').title };
      })()`), { ...WAIT, what: 'River\'s card' });
      assert.deepEqual({ ...drawn, joined: /^Joined .*2024$/.test(drawn.joined) },
        { name: 'River', username: '@river', joined: true, message: '', dot: 'Online' });
      for (const p of [card, demo, river]) await p.close();
    });
  } finally {
    await server.close();
  }
});
