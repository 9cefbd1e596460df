// The settings window's pages over the real page: page membership, the save bar, the save announcement and the restored page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageWithScripts, click, key } from './support/page-scripts.mjs';
import { nextFrame, timersFired } from './support/wait.mjs';

const open = (opts = {}) => pageWithScripts({ scripts: ['js/settings-pages.js'], ...opts });
const frame = (win) => win.document.getElementById('native-settings-modal');
const item = (win, target) => win.document.querySelector(`.settings-nav-item[data-target="${target}"]`);
const bar = (win) => win.document.querySelector('.sp-user-save');

test('sections without an item belong to the page of the item before them', async () => {
  const win = await open();
  const doc = win.document;
  assert.equal(doc.querySelector('.modal-settings').dataset.pages, '1');
  const pageOf = (id) => doc.getElementById(id).dataset.page;
  const cases = [
    ['section-app', 'section-app'], ['section-font-size', 'section-density'], ['section-emoji-size', 'section-density'],
    ['section-image-mode', 'section-density'], ['section-gifts', 'section-fonts'], ['section-link-previews', 'section-media-perms'],
    ['section-chat-lite', 'section-media-perms'], ['section-remote-control', 'section-media-perms'], ['section-turn', 'section-turn'],
  ];
  for (const [section, page] of cases) assert.equal(pageOf(section), page, section);
  assert.ok(doc.getElementById('section-gifts').classList.contains('sp-unit'));
  assert.equal(doc.getElementById('admin-mod-panel').classList.contains('sp-unit'), false);
  for (const i of doc.querySelectorAll('.settings-nav-item')) {
    assert.equal(i.tabIndex, 0);
    assert.equal(i.getAttribute('role'), 'link');
  }
  assert.equal(frame(win).dataset.page, 'section-app', 'the first visible item’s page at set-up');
});

test('a page shows its units, header and save bar only where plain controls are', async () => {
  const win = await open();
  const doc = win.document;
  const cases = [
    { target: 'section-sounds', save: true, kicker: 'User', title: 'Sounds' },
    { target: 'section-password', save: false, kicker: 'User', title: 'Password' },
    { target: 'section-density', save: true, kicker: 'User', title: 'Layout', units: ['section-density', 'section-font-size', 'section-emoji-size', 'section-image-mode'] },
    { target: 'section-branding', save: false, kicker: 'Admin', title: 'Branding', admin: true },
  ];
  for (const c of cases) {
    click(win, item(win, c.target));
    const current = [...doc.querySelectorAll('.sp-unit.sp-current')].map((u) => u.id);
    assert.deepEqual(current, c.units || [c.target], c.target);
    assert.equal(bar(win).hidden, !c.save, `${c.target} save bar`);
    assert.equal(bar(win).classList.contains('is-on'), c.save);
    assert.equal(doc.querySelector('.sp-head-title').textContent, c.title);
    assert.equal(doc.querySelector('.sp-head-kicker').textContent, c.kicker);
    assert.equal(doc.getElementById('admin-mod-panel').classList.contains('sp-current'), !!c.admin);
    assert.ok(item(win, c.target).classList.contains('active'));
    assert.equal(item(win, c.target).getAttribute('aria-current'), 'page');
    assert.equal(doc.querySelectorAll('.settings-nav-item.active').length, 1);
    assert.equal(win.sessionStorage.getItem('qv_settings_page'), c.target);
  }
  assert.ok(doc.getElementById('section-branding').classList.contains('sp-dup-title'), 'the page title is not shown twice');
  click(win, item(win, 'section-density'));
  assert.equal(doc.getElementById('section-density').classList.contains('sp-dup-title'), true);
  assert.equal(doc.getElementById('section-font-size').classList.contains('sp-dup-title'), false);
});

test('saving blurs the field, announces the page and confirms for two seconds', async (t) => {
  const win = await open();
  const doc = win.document;
  click(win, item(win, 'section-sounds'));
  const seen = [];
  win.addEventListener('settings:save', (e) => seen.push(e.detail));
  const range = doc.getElementById('notif-volume');
  range.focus();
  t.mock.timers.enable({ apis: ['setTimeout'] });
  win.setTimeout = (fn, ms) => setTimeout(fn, ms);  // the page's timer runs on the test's clock
  const btn = doc.getElementById('user-settings-save-btn');
  assert.equal(btn.textContent, 'Save Settings');
  click(win, btn);
  assert.deepEqual(seen.map((d) => d.page), ['section-sounds']);
  assert.notEqual(doc.activeElement, range);
  assert.equal(btn.textContent, 'Saved ✓');
  assert.equal(doc.querySelector('.sp-save-hint').textContent, 'Your settings are saved.');
  t.mock.timers.tick(2000);
  assert.equal(btn.textContent, 'Save Settings');
  assert.equal(doc.querySelector('.sp-save-hint').textContent, 'Saved on this device.');
});

test('opening the window restores the last page of this window, or the first visible one', async () => {
  const cases = [
    { stored: 'section-privacy', page: 'section-privacy' },
    { stored: 'section-badges', page: 'section-app' },   // its item is hidden
    { stored: 'no-such-page', page: 'section-app' },
    { stored: null, page: 'section-app' },
  ];
  for (const c of cases) {
    const win = await open({ session: c.stored ? { qv_settings_page: c.stored } : {} });
    frame(win).style.display = '';
    await nextFrame(win);
    assert.equal(frame(win).dataset.page, c.page, String(c.stored));
    assert.equal(win.document.querySelector('.modal-settings').dataset.view, 'page');
  }
});

test('keyboard: Enter opens and focuses the title, arrows move, a hidden current item hands over', async () => {
  const win = await open();
  const doc = win.document;
  frame(win).style.display = '';
  await nextFrame(win);
  const sounds = item(win, 'section-sounds');
  sounds.focus();
  key(win, sounds, 'ArrowDown');
  assert.equal(doc.activeElement, item(win, 'section-privacy'));
  key(win, doc.activeElement, 'ArrowDown');
  assert.equal(doc.activeElement, item(win, 'section-password'), 'the hidden Badges item is skipped');
  key(win, doc.activeElement, 'ArrowUp');
  key(win, doc.activeElement, 'Enter');
  assert.equal(frame(win).dataset.page, 'section-privacy');
  assert.equal(doc.activeElement, doc.querySelector('.sp-head-title'));
  item(win, 'section-privacy').classList.add('nav-filtered-out');
  item(win, 'section-app').style.display = 'none';
  await timersFired(0);
  assert.equal(frame(win).dataset.page, 'section-profile');
});
