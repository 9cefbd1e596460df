// Administration between two real instances under Xvfb with openbox: the administrator finds river
// in All Members, makes river a Moderator, raises the emoji limit and uploads an emoji, then bans
// river with a reason (river's instance shows the ban and signs out) and unbans river again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { solidPng } from '../server/seed/png.mjs';
import { attach, targets, tempHome, waitFor, withDesktop } from './support/desktop.mjs';
import { js, signIn } from './support/chat-app.mjs';

const WAIT = { timeout: 30000 };
const click = (page, selector) => page.evaluate(js((s) => { const e = document.querySelector(s); if (!e) return false; e.click(); return true; }, selector));
// A window's socket is up once the server has its start sequence; count before opening, wait after.
const starts = (server) => server.log.filter((l) => l.event === 'get-server-settings').length;
const connected = (server, before, what) => waitFor(() => starts(server) > before, { ...WAIT, what });
const stat = (page, name) => page.evaluate(`document.getElementById('aml-stat-${name}').textContent`);

test('the administrator\'s road: All Members, a role, a limit and an emoji, then a ban with a reason and an unban', async () => {
  const server = await startServer({ port: 0 });
  const riverId = server.state.users.get('river').id;
  try {
    await withDesktop(async ({ open }) => {
      const adminApp = await open(tempHome('qv-admin-'), { server: server.url });
      const riverApp = await open(tempHome('qv-river-'), { server: server.url });
      const admin = await signIn(adminApp, 'admin', 'admin1234');
      const river = await signIn(riverApp, 'river', 'river1234');

      // All Members in its own window: river is found by a search.
      assert.equal(await click(admin, '#home-members-btn'), true);
      const members = await attach(adminApp.port, /popout=members/, WAIT);
      const row = `.aml-row[data-user-id="${riverId}"]`;
      await waitFor(() => members.evaluate(`!!document.querySelector('${row}') && document.getElementById('all-members-modal').style.display !== 'none'`), { ...WAIT, what: 'the directory' });
      const bannedBefore = Number(await stat(members, 'banned'));
      await members.evaluate(`(() => { const s = document.getElementById('all-members-search'); s.value = 'oslo'; s.dispatchEvent(new Event('input')); })()`);
      await waitFor(() => members.evaluate(`[...document.querySelectorAll('#all-members-list .aml-row')].map((r) => r.dataset.userId).join() === '${riverId}'`), { ...WAIT, what: 'river alone' });

      // Assign Role: Moderator, server-wide.
      assert.equal(await click(members, `${row} [data-action="Assign Role"]`), true);
      await waitFor(() => members.evaluate(`!!document.querySelector('#rac-user-list .rac-user.active') && !!document.querySelector('#rac-channel-list [data-scope="server"]')`), { ...WAIT, what: 'river chosen' });
      await click(members, '#rac-channel-list [data-scope="server"]');
      await members.evaluate(`(() => { const s = document.querySelector('.rac-role-select'); s.value = '1'; s.dispatchEvent(new Event('change')); })()`);
      assert.equal(await members.evaluate(`document.getElementById('rac-save-btn').disabled`), false);
      await click(members, '#rac-save-btn');
      await waitFor(() => (server.state.users.get('river').roles || []).some((r) => r.name === 'Moderator'), { ...WAIT, what: 'the role stored' });
      await waitFor(() => river.evaluate(`JSON.parse(sessionStorage.getItem('zomel_user') || '{}').effectiveLevel === 40`), { ...WAIT, what: 'river told of the role' });
      await waitFor(() => members.evaluate(`document.getElementById('role-assign-center-modal').style.display === 'none'`), { ...WAIT, what: 'the centre closed' });

      // The settings window: a higher emoji limit saved, then an emoji uploaded through the manager.
      let before = starts(server);
      await click(admin, '#home-settings-btn');
      let settings = await attach(adminApp.port, /popout=settings/, WAIT);
      await connected(server, before, 'the settings window connected');
      await waitFor(() => settings.evaluate(`document.getElementById('admin-mod-panel').style.display !== 'none' && document.getElementById('max-emoji-kb').value === '256'`), { ...WAIT, what: 'the admin form' });
      await settings.evaluate(`(() => { const f = document.getElementById('max-emoji-kb'); f.value = '512'; f.dispatchEvent(new Event('input')); })()`);
      await click(settings, '#admin-save-btn');
      await waitFor(() => server.state.settings.max_emoji_kb === '512', { ...WAIT, what: 'the limit stored' });
      await waitFor(async () => !(await targets(adminApp.port)).some((t) => /popout=settings/.test(t.url)), { ...WAIT, what: 'the settings window closed' });
      before = starts(server);
      await click(admin, '#home-settings-btn');
      settings = await attach(adminApp.port, /popout=settings/, WAIT);
      await connected(server, before, 'the settings window connected again');
      await waitFor(() => settings.evaluate(`document.getElementById('section-emojis').style.display !== 'none'`), { ...WAIT, what: 'the emoji section' });
      await click(settings, '#open-emoji-manager-btn');
      const png = [...solidPng(8, 8, [20, 200, 90])];
      await settings.evaluate(js((bytes) => {
        const input = document.getElementById('emoji-bulk-input');
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(bytes)], 'Happy_Frog.png', { type: 'image/png' }));
        input.files = dt.files;
        input.dispatchEvent(new Event('change'));
      }, png));
      await waitFor(() => server.state.emoji.list.some((e) => e.name === 'happy_frog'), { ...WAIT, what: 'the emoji stored' });
      await waitFor(() => settings.evaluate(`[...document.querySelectorAll('#custom-emojis-list .emoji-mgr-name')].some((e) => e.textContent === ':happy_frog:')`), { ...WAIT, what: 'the emoji listed' });
      await settings.close();

      // A ban with a reason: river's instance shows it and signs out; the directory counts river banned.
      await members.evaluate(`(() => { const s = document.getElementById('all-members-search'); s.value = ''; s.dispatchEvent(new Event('input')); })()`);
      await waitFor(() => members.evaluate(`!!document.querySelector('${row} [data-action="Ban"]')`), { ...WAIT, what: 'the Ban button' });
      await click(members, `${row} [data-action="Ban"]`);
      await waitFor(() => members.evaluate(`document.getElementById('admin-action-modal').style.display !== 'none'`), { ...WAIT, what: 'the moderation dialog' });
      assert.equal(await members.evaluate(`document.getElementById('admin-action-title').textContent`), 'Ban — River');
      await members.evaluate(`document.getElementById('admin-action-reason').value = 'Too loud in the lobby'`);
      await click(members, '#confirm-admin-action-btn');
      await waitFor(() => server.state.users.get('river').banned?.reason === 'Too loud in the lobby', { ...WAIT, what: 'the ban stored' });
      await waitFor(() => river.evaluate(`document.getElementById('auth-screen').style.display === ''`), { ...WAIT, what: 'river signed out' });
      const banNotice = await attach(riverApp.port, /auth-notice\.html/, WAIT);
      const card = await waitFor(() => banNotice.evaluate(`(() => { const c = document.querySelector('.qvan-card');
        return c ? c.textContent : null; })()`), { ...WAIT, what: 'the ban notice at river' });
      assert.match(card, /Your account has been suspended/);
      assert.match(card, /Too loud in the lobby/);
      await banNotice.close();
      await waitFor(() => members.evaluate(`document.getElementById('aml-stat-banned').textContent === '${bannedBefore + 1}' && !!document.querySelector('${row} .aml-badge.is-banned')`), { ...WAIT,
        what: 'river counted banned' });

      // Unban restores river.
      await click(members, `${row} [data-action="Unban"]`);
      await waitFor(() => !server.state.users.get('river').banned, { ...WAIT, what: 'the ban lifted' });
      await waitFor(() => members.evaluate(`document.getElementById('aml-stat-banned').textContent === '${bannedBefore}' && !document.querySelector('${row} .aml-badge.is-banned')`), { ...WAIT,
        what: 'river no longer banned' });
      await members.close();
    });
  } finally {
    await server.close();
  }
});
