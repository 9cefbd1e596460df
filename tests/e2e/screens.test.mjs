// The main screens in both themes, at the main window's size and at pop-out sizes: each is checked for
// content that spills out of its window and kept as a screenshot under test-artifacts/screens/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHarness, demoSession, root } from './support/harness.mjs';

const outDir = path.join(root, 'test-artifacts', 'screens');

// Shows one container the way its screen code would, with sample data where the screen has none yet.
async function showOnly(page, id) {
  await page.evaluate((shown) => {
    for (const el of document.body.children) {
      if (el.tagName !== 'SCRIPT' && el.id !== 'tou-modal') el.style.display = el.id === shown ? '' : 'none';
    }
    if (shown === 'home-screen') {
      document.getElementById('home-username').textContent = 'Demo';
      document.getElementById('home-avatar').prepend('D');
      document.getElementById('home-conn-dot').className = 'server-status-dot online';
      document.getElementById('home-server-url').textContent = location.origin;
      document.getElementById('friends-empty').style.display = '';
    }
  }, id);
}

// Elements that stick out of the window sideways or are cut by it: nothing on these screens may.
const overflow = (page) => page.evaluate(() => {
  const w = document.documentElement.clientWidth;
  return [...document.querySelectorAll('body *')].filter((el) => {
    if (!el.getClientRects().length || el.closest('[style*="display: none"], [style*="display:none"]')) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && (r.right > w + 1 || r.left < -1);
  }).map((el) => el.id || el.className).slice(0, 5);
});

async function shoot(page, name) {
  fs.mkdirSync(outDir, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(outDir, `${name}.png`) });
}

for (const theme of ['daylight', 'nord']) {
  test(`sign-in and home cards fit the main window (${theme})`, async (t) => {
    const h = await startHarness();
    t.after(() => h.close());
    const page = await h.open({ local: { zomel_theme: theme } });
    await h.hub.waitForCall('show_main_window');
    for (const [id, name] of [['auth-screen', 'sign-in'], ['home-screen', 'home']]) {
      await showOnly(page, id);
      const card = await page.evaluate((s) => {
        const r = document.querySelector(`#${s} .auth-card`).getBoundingClientRect();
        return { width: Math.ceil(r.width), height: Math.ceil(r.height) };
      }, id);
      assert.ok(card.width >= 360 && card.width <= 420, `${name} card width ${card.width}`);
      assert.ok(card.height >= 420 && card.height <= 784, `${name} card height ${card.height}`);
      await page.setViewportSize(card);
      assert.deepEqual(await overflow(page), [], `${name}: nothing spills out`);
      await shoot(page, `${name}-${theme}`);
    }
    assert.deepEqual(h.errors, []);
  });

  test(`the settings frame at pop-out sizes, wide and narrow (${theme})`, async (t) => {
    const h = await startHarness();
    t.after(() => h.close());
    const page = await h.open({ label: 'settings-self', path: 'index.html?popout=settings&code=self',
      session: demoSession(h.chat), local: { zomel_theme: theme } });
    // The window opens its settings itself once signed in; sizing it before then races that opening.
    await page.waitForFunction(() => getComputedStyle(document.getElementById('native-settings-modal')).display !== 'none');
    for (const [width, height, view] of [[860, 640, 'page'], [680, 460, 'list'], [600, 560, 'list']]) {
      await page.evaluate(() => { document.getElementById('native-settings-modal').style.display = 'none'; });
      await page.setViewportSize({ width, height });
      await showOnly(page, 'native-settings-modal');
      await page.waitForFunction((v) => document.querySelector('.modal-settings').dataset.view === v, view);
      assert.deepEqual(await overflow(page), [], `${width}×${height}: nothing spills out`);
      await shoot(page, `settings-${width}x${height}-${theme}`);
    }
    await page.click('.settings-nav-item[data-target="section-sounds"]');
    await page.waitForFunction(() => document.querySelector('.modal-settings').dataset.view === 'page' &&
      !document.documentElement.classList.contains('sp-vt'));
    await shoot(page, `settings-600x560-sounds-${theme}`);
    assert.deepEqual(h.errors, []);
  });
}
