// The Sounds section's Sound Manager button in the settings pop-out, in Chromium against the local test
// server: every account sees it and gets the sound list; only staff get the upload row and deletes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { demoSession, startHarness } from './support/harness.mjs';

let h;
before(async () => { h = await startHarness(); });
after(() => h.close());

async function soundManagerAs(username) {
  const page = await h.open({ label: `settings-${username}`, path: 'index.html?popout=settings&code=self',
    session: demoSession(h.chat, username) });
  await page.waitForFunction(() => document.getElementById('native-settings-modal')?.style.display === '');
  await page.click('.settings-nav-item[data-target="section-sounds"]');
  await page.click('#open-sound-manager-user-btn');
  await page.waitForFunction(() => document.querySelectorAll('#sound-manager-list .sound-row').length === 2);
  const seen = await page.evaluate(() => ({
    shown: document.getElementById('sound-manager-modal').style.display,
    onTop: (() => {
      const r = document.querySelector('#sound-manager-modal .modal-card').getBoundingClientRect();
      return !!document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('#sound-manager-modal');
    })(),
    sounds: [...document.querySelectorAll('#sound-manager-list .sound-name')].map((e) => e.textContent),
    upload: document.getElementById('sound-upload-row').style.display !== 'none',
    deletes: document.querySelectorAll('#sound-manager-list .sound-del').length,
  }));
  await page.close();
  return seen;
}

test('the Sound Manager opens from the Sounds section for everyone; uploads and deletes only for staff', async () => {
  assert.deepEqual(await soundManagerAs('river'), { shown: 'flex', onTop: true, sounds: ['Chime', 'Knock'], upload: false, deletes: 0 });
  assert.deepEqual(await soundManagerAs('admin'), { shown: 'flex', onTop: true, sounds: ['Chime', 'Knock'], upload: true, deletes: 1 },
    'only the uploaded sound can be deleted');
  assert.deepEqual(h.errors, []);
});
