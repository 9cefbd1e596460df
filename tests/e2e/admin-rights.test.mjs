// Rights in Chromium against the real test server: the client's own modules on a page with the
// main page's dialogs; every refusal is shown where it belongs and the server's state stays as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';
import { solidPng } from '../server/seed/png.mjs';

const MODULES = ['net/server-picker.js', 'state/client-state.js', 'state/notifications.js', 'net/socket.js',
  'net/events/table.js', 'admin/members-directory.js', 'admin/member-actions.js', 'admin/emoji-manager.js', 'admin/admin-panel.js'];
const MARKUP = ['all-members-modal', 'admin-action-modal', 'native-dialog', 'emoji-modal', 'native-settings-modal'];
let h;
before(async () => { h = await startHarness(); });
after(() => h.close());

// A page signed in as username (with `me` changed by patch on this side only), connected.
async function pageAs(username, patch = {}) {
  const token = h.chat.state.issueToken(username);
  const me = { ...h.chat.state.publicUser(h.chat.state.users.get(username)), ...patch };
  const page = await h.open({ path: '__blank.html', framework: false });
  await page.evaluate(async ({ modules, markup, base, token: t, me: m }) => {
    const doc = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
    for (const id of markup) document.body.append(document.importNode(doc.getElementById(id), true));
    const loaded = await Promise.all(modules.map((x) => import(`/__src/${x}`)));
    const [picker, state, notes, socket, table, directory, actions, emoji, panel] = loaded;
    picker.ServerPicker.base = base;
    sessionStorage.setItem('zomel_token', t);
    state.setMe(m);
    table.startEventTable();
    directory.startMembersDirectory();
    actions.bindMemberActions();
    emoji.startEmojiManager();
    panel.startAdminPanel({ closeWindow: () => { window.closedSettings = true; } });
    await socket.connect();
    await new Promise((resolve) => { const s = state.clientState.socket; if (s.connected) resolve(); else s.once('connect', resolve); });
    window.t = { state, notes, directory, emoji, panel };
  }, { modules: MODULES, markup: MARKUP, base: h.chat.url, token, me });
  return page;
}
const notices = (page) => page.evaluate(() => window.t.notes.notifications.list.map((n) => n.message));
const noticeSeen = (page, text) => page.waitForFunction((x) => window.t.notes.notifications.list.some((n) => n.message === x), text, { timeout: 15000 });

test('demo\'s directory shows the refusal and lists nobody', async () => {
  const page = await pageAs('demo');
  await page.evaluate(() => window.t.directory.openMembersDirectory());
  await page.waitForFunction(() => document.getElementById('all-members-list').textContent === 'Permission denied', null, { timeout: 15000 });
  assert.equal(await page.locator('#all-members-list .aml-row').count(), 0);
  await page.close();
});

test('a Moderator sees no Ban on an equal rank, and a forged ban is refused and changes nothing', async () => {
  const page = await pageAs('warden');
  await page.evaluate(() => window.t.directory.openMembersDirectory());
  const keeper = h.chat.state.users.get('keeper').id;
  const sprout = h.chat.state.users.get('sprout').id;
  await page.locator(`.aml-row[data-user-id="${sprout}"] [data-action="Ban"]`).waitFor({ timeout: 15000 });
  assert.equal(await page.locator(`.aml-row[data-user-id="${keeper}"] [data-action="Ban"]`).count(), 0);
  await page.evaluate((id) => window.t.state.clientState.socket.emit('ban-user', { userId: id, reason: 'forged', scrubMessages: false }), keeper);
  await noticeSeen(page, 'Permission denied');
  assert.equal(h.chat.state.users.get('keeper').banned, undefined);
  await page.close();
});

test('an upload the server refuses is reported and stores nothing', async () => {
  // The page believes it may manage emoji; the server knows better.
  const page = await pageAs('warden', { permissions: ['manage_emojis'] });
  const before = h.chat.state.emoji.list.length;
  await page.evaluate(() => window.t.emoji.openEmojiManager());
  await page.setInputFiles('#emoji-bulk-input', { name: 'sneaky.png', mimeType: 'image/png', buffer: solidPng(4, 4, [1, 2, 3]) });
  await noticeSeen(page, 'Permission denied');
  assert.equal(h.chat.state.emoji.list.length, before);
  await page.close();
});

test('a failed setting keeps the settings window open with the server\'s text; the rest is stored', async () => {
  h.chat.commands.failSetting('max_upload_mb', 'Upload limit refused');
  const page = await pageAs('admin');
  await page.evaluate(() => { window.t.panel.initAdminSettings(); });
  await page.evaluate(() => {
    const set = (id, v) => { const f = document.getElementById(id); f.value = v; f.dispatchEvent(new Event('input')); };
    set('max-upload-mb', '500');
    set('max-poll-options', '12');
    document.getElementById('admin-save-btn').click();
  });
  await noticeSeen(page, 'Upload limit refused');
  assert.equal(await page.evaluate(() => window.closedSettings === true), false);
  assert.notEqual(h.chat.state.settings.max_upload_mb, '500');
  assert.equal(h.chat.state.settings.max_poll_options, '12');
  assert.ok(!(await notices(page)).includes('Settings saved.'));
  h.chat.commands.clearFailedSettings();
  await page.close();
});
