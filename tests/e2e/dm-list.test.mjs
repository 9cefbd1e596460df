// A conversation pop-out's list laid out by the engine, in Chromium against the local test chat server:
// where the view stands when it opens on unread lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';

const CODE = 'dm-demo-river';

test('a conversation opened on unread lines shows the New Messages marker at the top of the view, before the first unread', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const said = Array.from({ length: 60 }, (_, i) => h.chat.commands.dmSay('river', CODE, `line ${i}`, { quiet: true }));
  const firstUnread = said[30];
  const page = await h.open({ label: `dm-${CODE}`, path: `index.html?popout=dm&code=${CODE}`, session: demoSession(h.chat),
    local: { quelvane_server_active: h.chat.url, zomel_dm_unread: JSON.stringify({ [CODE]: firstUnread.id }) } });
  // Where the marker stands against the list's top edge, once two frames have passed without the view moving.
  const view = () => page.evaluate(async (code) => {
    const list = document.getElementById(`dm-float-messages-${code}`);
    const marker = list?.querySelector('.dm-float-unread-marker');
    if (!marker) return null;
    const read = () => ({ scrollTop: list.scrollTop, offset: marker.getBoundingClientRect().top - list.getBoundingClientRect().top });
    const before = read();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const after = read();
    return { ...after, still: after.scrollTop === before.scrollTop, max: list.scrollHeight - list.clientHeight,
      next: marker.nextElementSibling?.dataset.msgId };
  }, CODE);
  let got = null;
  await page.waitForFunction(() => document.querySelector('.dm-float-unread-marker'));
  for (const deadline = Date.now() + 15000; Date.now() < deadline;) {
    got = await view();
    if (got?.still && got.scrollTop > 0) break;
  }
  assert.equal(got.next, String(firstUnread.id));
  assert.ok(got.scrollTop > 0 && got.scrollTop < got.max, `scrolled to ${got.scrollTop} of ${got.max}`);
  assert.ok(Math.abs(got.offset) < 1, `the marker stands ${got.offset} px below the list's top`);
  assert.deepEqual(h.errors, []);
});
