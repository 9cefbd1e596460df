// The pages' links to the server's own pages, in Chromium with the framework double: each opens its
// page of the chosen server in the system browser and leaves the document where it is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';

const LINKS = [
  ['#auth-screen [data-open-terms]', '/terms'],
  ['#auth-screen [data-open-privacy]', '/privacy'],
  ['#auth-screen [data-open-refund]', '/refund'],
  ['#auth-screen [data-open-guidelines]', '/guidelines'],
  ['#auth-screen [data-open-account-deletion]', '/account_deletion'],
  ['#home-screen [data-open-terms]', '/terms'],
  ['#home-screen [data-open-privacy]', '/privacy'],
  ['#home-screen [data-open-refund]', '/refund'],
  ['#home-screen [data-open-guidelines]', '/guidelines'],
  ['#home-vusk-link', '/'],
  ['#settings-privacy-link', '/privacy'],
];

test('each server page link opens its page of the server and keeps the document as it is', async (t) => {
  const h = await startHarness();
  t.after(() => h.close());
  const page = await h.open();
  await h.hub.waitForCall('show_main_window');
  const start = await page.evaluate(() => {
    window.__hashChanges = 0;
    window.addEventListener('hashchange', () => { window.__hashChanges += 1; });
    return location.href;
  });
  for (const [selector, path] of LINKS) {
    const opened = h.hub.callsOf('plugin:opener|open_url').length;
    // A click as the user makes it, on a link that may sit in a hidden screen.
    const followed = await page.evaluate((s) => document.querySelector(s).dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true })), selector);
    assert.equal(followed, false, `${selector}: the default is prevented`);
    const call = await h.hub.waitFor(() => h.hub.callsOf('plugin:opener|open_url')[opened], { what: `the page of ${selector}` });
    assert.deepEqual(call.args, { url: `${h.chat.url}${path}` }, selector);
  }
  // A later call through the same channel: every open before it has been recorded.
  await page.evaluate(() => window.__FRAMEWORK__.app.getVersion());
  assert.equal(h.hub.callsOf('plugin:opener|open_url').length, LINKS.length, 'each link opens its page once');
  assert.deepEqual(await page.evaluate(() => [location.href, window.__hashChanges]), [start, 0]);
  assert.deepEqual(h.errors, []);
});
