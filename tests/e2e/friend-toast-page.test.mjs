// The friend toast page in Chromium on a controlled clock: the card from its query (outside text as
// text, pictures only from http(s)), the display time and its floor, the pause under the pointer,
// and closing on a click.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './support/harness.mjs';

let h;
let n = 0;
before(async () => { h = await startHarness(); });
after(() => h.close());

// The page as a toast window of its own label, its clock under the test's control.
async function toast(query) {
  n += 1;
  const label = `toast-1700000000000-${n}`;
  const page = await h.open({ label, path: '__blank.html' });
  // Paused before the page runs: its time moves only when the test says so.
  await page.clock.install({ time: 1700000000000 });
  await page.clock.pauseAt(1700000001000);
  await page.goto(`/toast.html?${new URLSearchParams(query)}`);
  const closes = () => h.hub.callsOf('plugin:window|close', label).length;
  return { page, label, closes };
}
const card = (page) => page.evaluate(() => ({
  name: document.querySelector('.toast-name').textContent,
  sub: document.querySelector('.toast-sub').textContent,
  avatar: document.querySelector('.toast-avatar').textContent,
  img: document.querySelector('.toast-avatar img')?.getAttribute('src') ?? null,
  dot: document.querySelector('.toast-dot').className,
  theme: document.documentElement.getAttribute('data-theme'),
  accent: document.documentElement.style.getPropertyValue('--accent'),
  rgb: document.documentElement.style.getPropertyValue('--accent-rgb'),
  dismiss: document.querySelector('.toast-close').getAttribute('aria-label'),
  markup: document.querySelectorAll('body script:not(:first-of-type), body img[onerror], body svg').length,
}));

test('the card from the query: defaults, the others, the kind, checked styles, outside text as text', async () => {
  const cases = [
    [{}, { name: 'Someone', sub: 'online', avatar: 'S', dot: 'toast-dot', theme: 'daylight' }],
    [{ name: 'River', kind: 'offline', extra: '1', initial: 'r' }, { name: 'River and 1 other', sub: 'offline', avatar: 'R', dot: 'toast-dot offline' }],
    [{ name: 'River', extra: '4', sub: 'is around', theme: 'nord' }, { name: 'River and 4 others', sub: 'is around', theme: 'nord' }],
    [{ name: '<img src=x onerror=alert(1)>', theme: '"><script>' }, { name: '<img src=x onerror=alert(1)>', avatar: '<', theme: 'daylight' }],
    [{ name: 'A', accent: 'red;background:url(x)', accentRgb: '1,2,300' }, { accent: '', rgb: '' }],
    [{ name: 'A', accent: '#12ab', accentRgb: ' 1 , 2 ,3 ' }, { accent: '#12ab', rgb: '1, 2, 3' }],
  ];
  for (const [query, want] of cases) {
    const { page } = await toast(query);
    const got = await card(page);
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, `${JSON.stringify(query)}: ${k}`);
    assert.equal(got.markup, 0);
    assert.equal(got.dismiss, 'Dismiss');
    await page.close();
  }
});

test('pictures load only from http(s); other schemes and failed loads show the initial', async () => {
  for (const avatar of ['javascript:alert(1)', 'data:text/html,<script>alert(1)</script>', 'file:///etc/passwd']) {
    const { page } = await toast({ name: 'River', avatar });
    assert.deepEqual([(await card(page)).img, (await card(page)).avatar], [null, 'R'], avatar);
    await page.close();
  }
  const { page } = await toast({ name: 'River', avatar: `${h.chat.url}/nothing-here.png` });
  await page.waitForFunction(() => !document.querySelector('.toast-avatar img'));
  assert.equal((await card(page)).avatar, 'R');
  await page.close();
  assert.deepEqual(h.errors, []);
});

test('a duration of 1000 still shows the toast 2500 ms; the default is 5000; the window closes 200 ms after', async () => {
  for (const [duration, shownMs] of [['1000', 2500], ['', 5000], ['8000', 8000]]) {
    const { page, closes } = await toast({ name: 'River', duration });
    await page.clock.runFor(shownMs - 1);
    assert.equal(await page.evaluate(() => document.querySelector('.toast-card').classList.contains('removing')), false, duration);
    await page.clock.runFor(1);
    assert.equal(await page.evaluate(() => document.querySelector('.toast-card').classList.contains('removing')), true, duration);
    assert.equal(closes(), 0);
    await page.clock.runFor(200);
    await h.hub.waitFor(() => closes() === 1, { what: 'the window to close' });
    await page.close();
  }
});

test('the pointer on the card pauses the time left (at least 400 ms); a click closes once', async () => {
  const { page } = await toast({ name: 'River', duration: '3000' });
  await page.clock.runFor(2900);
  await page.hover('.toast-card');
  await page.clock.runFor(10000);
  assert.equal(await page.evaluate(() => document.querySelector('.toast-card').classList.contains('removing')), false);
  await page.mouse.move(500, 500);
  await page.clock.runFor(399);
  assert.equal(await page.evaluate(() => document.querySelector('.toast-card').classList.contains('removing')), false);
  await page.clock.runFor(1);
  assert.equal(await page.evaluate(() => document.querySelector('.toast-card').classList.contains('removing')), true);
  await page.close();

  const second = await toast({ name: 'River' });
  // Not a window of the hub: its page stays open after closing, so that a second close would show.
  h.hub.windows.delete(second.label);
  await second.page.click('.toast-close');
  await second.page.click('.toast-card', { force: true });
  assert.equal(await second.page.evaluate(() => document.querySelector('.toast-card').classList.contains('removing')), true);
  await second.page.clock.runFor(199);
  assert.equal(second.closes(), 0);
  await second.page.clock.runFor(2000);
  await h.hub.waitFor(() => second.closes() === 1, { what: 'the window to close' });
  // A round trip through the page: any second close call would have reached the hub by now.
  await second.page.evaluate(() => window.__FRAMEWORK__.core.invoke('plugin:app|version'));
  assert.equal(second.closes(), 1, 'once');
  await second.page.close();
});
