// Links in Chromium with the framework double: clicks on rendered links are caught before the page
// sees them and go through the confirmation (its own window, or the overlay when the window cannot
// be made); the external-link page; the status tooltip; and addresses that are never opened.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';
import { HANG, reject } from './support/double-hub.mjs';

const LINKS = `<div id="t-links" style="position:fixed;top:10px;left:10px;z-index:2147483000;background:#fff">
  <p class="message-content"><a id="msg" class="msg-link" href="https://other.example/path?q=1" target="_blank">other.example</a></p>
  <p><a id="liar" class="msg-link" href="https://evil.example/" target="_blank">paypal.com</a></p>
  <p><a id="js" class="msg-link" href="javascript:window.__pwned=1">click</a>
     <a id="file" class="status-link" href="file:///etc/passwd">file</a>
     <a id="data" class="msg-link" href="data:text/html,<script>parent.__pwned=2</script>">data</a></p>
</div>`;

async function mainPage(h) {
  const page = await h.open({ label: 'main', path: 'index.html' });
  await page.waitForFunction(() => typeof window.StatusLinks?.open === 'function');
  await page.evaluate((html) => {
    document.body.insertAdjacentHTML('beforeend', html);
    window.__clicks = 0;
    document.body.addEventListener('click', () => { window.__clicks += 1; });
  }, LINKS);
  return page;
}

const opened = (h) => h.hub.callsOf('plugin:opener|open_url').map((c) => c.args.url);
const created = (h) => h.hub.callsOf('plugin:webview|create_webview_window');

test('a message link asks in its own window; a failed window gives the overlay, which opens only on the button', async (t) => {
  const h = await startHarness({ openCreatedWindows: false });
  t.after(() => h.close());
  const page = await mainPage(h);
  await page.click('#msg');
  await h.hub.waitFor(() => created(h).length === 1);
  const { options } = created(h)[0].args;
  assert.match(options.url, /^extlink\.html\?url=https%3A%2F%2Fother\.example%2Fpath%3Fq%3D1&src=a\+chat\+message&shown=other\.example/);
  assert.equal(await page.evaluate(() => window.__clicks), 0, 'the page never saw the click');
  assert.deepEqual(opened(h), []);

  // The window cannot be made: the overlay instead.
  h.hub.command('plugin:webview|create_webview_window', reject('no more windows'));
  await page.click('#msg', { button: 'middle' });
  await page.waitForSelector('.ext-link-overlay.visible');
  const shown = await page.evaluate(() => ({
    title: document.getElementById('ext-link-title').textContent,
    host: document.querySelector('.ext-link-host').textContent,
    from: document.querySelector('.ext-link-from').textContent,
    focus: document.activeElement.textContent,
    role: document.querySelector('.ext-link-dialog').getAttribute('role'),
  }));
  assert.deepEqual(shown, { title: 'You’re leaving Quelvane', host: 'other.example', from: 'From a chat message. Links aren’t reviewed.',
    focus: 'Go back', role: 'alertdialog' });
  const focusAfterTabs = [];
  for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    focusAfterTabs.push(await page.evaluate(() => document.activeElement.textContent || document.activeElement.type));
  }
  assert.deepEqual(focusAfterTabs, ['Open link', 'checkbox', 'Copy link', 'checkbox'], 'Tab stays inside the dialog');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.ext-link-overlay', { state: 'detached' });
  assert.deepEqual(opened(h), [], 'Escape opens nothing');

  await page.click('#msg');
  await page.waitForSelector('.ext-link-overlay.visible');
  await page.mouse.click(5, 700);
  await page.waitForSelector('.ext-link-overlay', { state: 'detached' });
  assert.deepEqual(opened(h), [], 'a press on the backdrop opens nothing');

  await page.click('#msg');
  await page.waitForSelector('.ext-link-overlay.visible');
  await page.check('.ext-link-trust input');
  await page.click('.ext-link-open');
  await h.hub.waitFor(() => opened(h).length === 1);
  assert.deepEqual(opened(h), ['https://other.example/path?q=1']);
  const windowsBefore = created(h).length;
  await page.click('#msg');
  await h.hub.waitFor(() => opened(h).length === 2);
  assert.equal(created(h).length, windowsBefore, 'a host trusted for this run opens without asking');

  await page.click('#liar');
  await page.waitForSelector('.ext-link-overlay.visible');
  assert.deepEqual(await page.evaluate(() => ({
    title: document.getElementById('ext-link-title').textContent,
    button: document.querySelector('.ext-link-open').textContent,
    checkbox: !!document.querySelector('.ext-link-trust'),
    warnings: [...document.querySelectorAll('.ext-link-warnings li')].map((li) => [li.className, li.querySelector('b').textContent]),
  })), { title: 'Be careful with this link', button: 'Open anyway', checkbox: false,
    warnings: [['danger', 'Text doesn’t match the destination']] });
  await page.click('.ext-link-back');
  await page.waitForSelector('.ext-link-overlay', { state: 'detached' });
  assert.equal(opened(h).length, 2);
  assert.deepEqual(h.errors, []);
});

test('a right click on a message link opens nothing; javascript:, file: and data: never run nor reach the opener', async (t) => {
  const h = await startHarness({ openCreatedWindows: false });
  t.after(() => h.close());
  const page = await mainPage(h);
  const menuPrevented = await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('contextmenu', (e) => resolve(e.defaultPrevented), { once: true });
    document.getElementById('msg').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  }));
  assert.equal(menuPrevented, true, 'the browser menu is suppressed');
  for (const id of ['#js', '#file', '#data']) {
    await page.click(id);
    await page.click(id, { button: 'middle' });
  }
  await page.evaluate(() => {
    for (const u of ['javascript:window.__pwned=3', 'file:///etc/passwd', 'data:text/html,x', 'JaVaScRiPt:window.__pwned=4']) {
      window.StatusLinks.open(u, document.getElementById('msg'));
    }
  });
  // The window's close is held unanswered, so its page is still there to be asked what ran in it.
  h.hub.command('plugin:window|close', HANG);
  const q = await h.open({ label: 'extlink-1', path: `extlink.html?url=${encodeURIComponent('javascript:window.__pwned=5')}` });
  await h.hub.waitForCall('plugin:window|close', { label: 'extlink-1' });
  assert.deepEqual(await q.evaluate(() => [window.__pwned ?? null, !!document.querySelector('.ext-link-window')]), [null, false]);
  // A call through the double after all of that: whatever the page asked for before it is recorded by now.
  await page.evaluate(() => window.__FRAMEWORK__.core.invoke('is_app_store'));
  assert.deepEqual([opened(h), created(h).length], [[], 0]);
  assert.equal(await page.evaluate(() => document.querySelector('.ext-link-overlay')), null);
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
  assert.equal(page.url().startsWith(h.web.url), true, 'the page stayed where it was');
});

test('the external-link page: built from its query, sized to the dialog, shown; Go back and Open close it', async (t) => {
  const h = await startHarness({ openCreatedWindows: false });
  t.after(() => h.close());
  const query = new URLSearchParams({ url: 'http://files.example:8080/setup.exe', src: 'River’s custom status', shown: 'files.example' });
  const page = await h.open({ label: 'extlink-7', path: `extlink.html?${query}` });
  await h.hub.waitForCall('plugin:window|set_focus', { label: 'extlink-7' });
  const calls = h.hub.calls.filter((c) => c.label === 'extlink-7' && c.cmd.startsWith('plugin:window|')).map((c) => c.cmd.slice(14));
  assert.deepEqual(calls.filter((c) => ['set_size', 'center', 'show', 'set_focus'].includes(c)), ['set_size', 'center', 'show', 'set_focus']);
  const [size] = h.hub.callsOf('plugin:window|set_size', 'extlink-7');
  const height = await page.evaluate(() => Math.ceil(document.querySelector('.ext-link-window').getBoundingClientRect().height));
  assert.equal(size.args.value.width, 460);
  assert.equal(size.args.value.height, height);
  assert.deepEqual(await page.evaluate(() => ({
    warnings: [...document.querySelectorAll('.ext-link-warnings li b')].map((b) => b.textContent),
    from: document.querySelector('.ext-link-from').textContent,
    proto: document.querySelector('.ext-link-proto').textContent,
    drag: document.querySelectorAll('.ext-link-head [data-framework-drag-region]').length > 2,
    focus: document.activeElement.textContent,
  })), { warnings: ['Not secure (HTTP)', 'Unusual port (8080)', 'Downloads a file'], from: 'From River’s custom status. Links aren’t reviewed.',
    proto: 'HTTP', drag: true, focus: 'Go back' });
  await page.mouse.move(230, 30);
  await page.mouse.down();
  await page.mouse.up();
  await h.hub.waitForCall('plugin:window|start_dragging', { label: 'extlink-7' });
  await page.click('.ext-link-open');
  await h.hub.waitForCall('plugin:window|close', { label: 'extlink-7' });
  assert.deepEqual(opened(h), ['http://files.example:8080/setup.exe']);
});

test('a cut-off status shows its full text with links in the tooltip', async (t) => {
  const h = await startHarness({ openCreatedWindows: false });
  t.after(() => h.close());
  const page = await mainPage(h);
  await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', `<ul style="position:fixed;top:300px;left:20px;z-index:2147483000">
    <li class="friend-item"><span class="friend-name">Rio</span>
    <span id="st" class="friend-status-text" style="display:inline-block;width:80px;overflow:hidden;white-space:nowrap">
    listening at tunes.fm/live &lt;b&gt;now&lt;/b&gt; all night long</span></li>
    <li><span id="short" class="friend-status-text">ok</span></li></ul>`));
  await page.hover('#short');
  await page.hover('#st');
  await page.waitForSelector('.status-tip', { state: 'visible' });
  const tip = await page.evaluate(() => {
    const t = document.querySelector('.status-tip');
    return { role: t.getAttribute('role'), head: t.querySelector('.status-tip-head').textContent,
      link: t.querySelector('a.status-link')?.getAttribute('href'), bold: t.querySelectorAll('b').length, text: t.querySelector('.status-tip-body').textContent };
  });
  assert.deepEqual(tip, { role: 'tooltip', head: 'Rio’s status', link: 'https://tunes.fm/live', bold: 0,
    text: 'listening at tunes.fm/live <b>now</b> all night long' });
  await page.keyboard.press('Shift');
  await page.waitForSelector('.status-tip', { state: 'hidden' });
});
