// The main page against the fixture of its contract: containers, ids, head and script order,
// the style-sheet choice of the head's first inline script, and the files the page names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { POPOUT_KINDS } from '../../web/native/host/window-kind.js';
import { pageScriptsOf } from '../../web/native/kind-table.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const html = fs.readFileSync(path.join(root, 'web', 'index.html'), 'utf8');
const fixture = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'web', 'fixtures', 'main-page.json'), 'utf8'));

const parse = (query = '', runScripts) =>
  new JSDOM(html, { url: `http://localhost/index.html${query}`, ...(runScripts ? { runScripts: 'dangerously' } : {}) })
    .window.document;
const doc = parse();

test('the body holds the containers in order, with their classes and hidden state', () => {
  assert.equal(doc.body.className, 'auth-page native-shell chromeless');
  const children = [...doc.body.children].filter((el) => el.tagName !== 'SCRIPT');
  assert.deepEqual(children.map((el) => el.id), fixture.containers.map((c) => c.id));
  for (const [i, c] of fixture.containers.entries()) {
    const el = children[i];
    assert.equal(el.getAttribute('class'), c.class, `${c.id} class`);
    const style = el.getAttribute('style');
    if (c.hidden) assert.match(style || '', /^display:\s*none;?$/, `${c.id} starts hidden`);
    else assert.equal(style, null, `${c.id} has no inline style`);
  }
});

test('every id of the contract exists once, inside its container, in document order', () => {
  const all = [...doc.querySelectorAll('[id]')].map((el) => el.id);
  assert.equal(all.length, fixture.idCount, 'id count');
  assert.equal(new Set(all).size, all.length, 'no duplicate ids');
  const expected = new Set([...fixture.containers.map((c) => c.id), ...Object.values(fixture.ids).flat()]);
  assert.equal(expected.size, fixture.idCount);
  assert.deepEqual([...expected].filter((id) => !all.includes(id)), [], 'missing ids');
  assert.deepEqual(all.filter((id) => !expected.has(id)), [], 'ids outside the contract');

  const inOrder = (container, ids) => {
    const found = [...container.querySelectorAll('[id]')].map((el) => el.id).filter((id) => ids.includes(id));
    assert.deepEqual(found, ids, `ids of ${container.id}`);
  };
  for (const [id, ids] of Object.entries(fixture.ids)) inOrder(doc.getElementById(id), ids);
  for (const { section, ids } of fixture.settingsSections) inOrder(doc.getElementById(section), ids);
});

test('the settings frame: navigation targets, administrator group, section order', () => {
  const modal = doc.getElementById('native-settings-modal');
  const body = doc.getElementById('settings-body');
  const sections = [...body.querySelectorAll('section[id], #admin-mod-panel')].map((el) => el.id);
  assert.deepEqual(sections, fixture.settingsSections.map((s) => s.section));
  for (const item of modal.querySelectorAll('.settings-nav-item')) {
    assert.ok(doc.getElementById(item.dataset.target), `target ${item.dataset.target}`);
  }
  const admin = [...modal.querySelectorAll('.settings-nav-admin')];
  assert.ok(admin.length > 0 && admin.every((el) => el.style.display === 'none'), 'admin group hidden');
  for (const el of doc.getElementById('admin-mod-panel').querySelectorAll('section')) {
    assert.ok(el.classList.contains('admin-settings'), el.id);
  }
  assert.equal(modal.querySelectorAll('.settings-nav-devonly').length, 1);
  assert.equal(doc.getElementById('badges-nav-item').style.display, 'none');
});

test('the head: order of sheets and scripts, inline flag, title and viewport', () => {
  const head = doc.head;
  assert.equal(doc.documentElement.lang, 'en');
  assert.equal(head.querySelector('meta[charset]').getAttribute('charset').toUpperCase(), 'UTF-8');
  assert.equal(head.querySelector('meta[name=viewport]').content, 'width=device-width,initial-scale=1');
  assert.equal(doc.title, 'Quelvane — Sign In');
  assert.equal(head.querySelector('link[rel=icon]').getAttribute('href'), 'images/QIRN.png');
  const seq = [...head.querySelectorAll('link[rel=stylesheet], script')].map((el) =>
    el.tagName === 'SCRIPT' ? (el.getAttribute('src') || 'inline') : el.getAttribute('href'));
  const local = seq.filter((s) => !s.startsWith('https://'));
  assert.deepEqual(local, ['css/style.css', 'inline', ...fixture.headScripts, 'inline']);
  const fonts = head.querySelector('link[href^="https://"][rel=stylesheet]');
  assert.equal(fonts.getAttribute('media'), 'print', 'the font sheet never blocks rendering');
  assert.match(fonts.getAttribute('onload'), /this\.media\s*=\s*'all'/);
  assert.match(fonts.getAttribute('href'), /Share\+Tech\+Mono/);
  assert.match(fonts.getAttribute('href'), /Inter:opsz,wght@14\.\.32,400\.\.800/);
  assert.equal(head.querySelectorAll('link[rel=preconnect]').length, 2);
});

test('the head script writes each pop-out kind its own sheet, and the main window every sheet, voice and music where rooms show', () => {
  const all = ['css/style.css', ...fixture.roomStyles, ...fixture.headStyles.slice(1)];
  const cases = [
    ['', all], ['?popout=', all],
    ...POPOUT_KINDS.map((kind) => [`?popout=${kind}`, ['css/style.css', `css/kinds/${kind}.css`]]),
    // A kind the client does not know starts every feature, so it keeps every sheet but the rooms' ones.
    ['?popout=Room', fixture.headStyles], ['?popout=nosuch', fixture.headStyles],
  ];
  for (const [query, expected] of cases) {
    const d = parse(query, true);
    const sheets = [...d.head.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href'))
      .filter((h) => !h.startsWith('https://'));
    assert.deepEqual(sheets, expected, `popout query "${query}"`);
    assert.equal(d.defaultView.__liteMode, true);
  }
});

test('the body scripts: the loader, then the main client script as a module; the main window gets every page script in order, only the dark-mode script deferred', () => {
  const scripts = [...doc.body.querySelectorAll('script')];
  assert.deepEqual(scripts.map((s) => s.getAttribute('src')), fixture.bodyScripts);
  assert.deepEqual(scripts.filter((s) => s.type).map((s) => [s.getAttribute('src'), s.type]), [['js/native.js', 'module']]);
  assert.deepEqual(pageScriptsOf('main').map((s) => s.src), fixture.mainWindowScripts);
  assert.deepEqual(pageScriptsOf('main').filter((s) => s.defer).map((s) => s.src), fixture.deferredScripts);
  assert.ok(!html.includes('socket.io'), 'the realtime client is not in the page');
});

// Scripts the build bundles from web/native/, with their entries.
const BUNDLED = {
  'js/native.js': 'main.js',
  'js/page-loader.js': 'page-loader.js',
  'js/status-tip.js': 'links/page.js',
  'js/dm-call.js': 'calls/page.js',
  'js/whats-new.js': 'whatsnew/page.js',
  'js/e2e.js': 'dm/e2e-page.js',
  'js/color-studio.js': 'economy/colour-studio-page.js',
  'js/music-playlists.js': 'music/music-playlists-page.js',
  'js/karaoke-playlists.js': 'music/karaoke-playlists-page.js',
  'js/room-banners.js': 'rooms/room-banners-page.js',
  'js/adult-rooms.js': 'rooms/adult-rooms-page.js',
  'js/room-region.js': 'rooms/room-region-page.js',
  'js/room-stage.js': 'rooms/room-stage-page.js',
  'js/whisper-delete-modal.js': 'rooms/whisper-delete-modal-page.js',
  'js/auth-notice.js': 'auth/auth-notice-page.js',
  'js/gif-settings.js': 'gif/gif-settings-page.js',
  'js/gif-access.js': 'gif/gif-access-page.js',
  'js/screen-crop.js': 'media/screen-crop-page.js',
};

test('every script, sheet and image the page names is a real file', () => {
  const names = [...doc.querySelectorAll('script[src], link[rel=stylesheet][href], link[rel=icon], img[src]')]
    .map((el) => el.getAttribute('src') || el.getAttribute('href')).concat(pageScriptsOf('main').map((s) => s.src))
    .filter((n) => !n.startsWith('https://') && !Object.hasOwn(BUNDLED, n));
  for (const n of new Set(names)) assert.ok(fs.statSync(path.join(root, 'web', n)).size > 0, n);
  for (const [n, entry] of Object.entries(BUNDLED)) assert.ok(fs.existsSync(path.join(root, 'web', 'native', entry)), `${n} has its entry`);
});

test('markup conventions scripts rely on', () => {
  assert.equal(doc.querySelectorAll('[data-framework-drag-region]').length, fixture.dragRegions);
  const toggles = [...doc.querySelectorAll('#auth-screen button[onclick]')].map((b) => b.getAttribute('onclick'));
  assert.deepEqual(toggles, ["togglePassword('login-password', this)", "togglePassword('reg-password', this)",
    "togglePassword('reg-confirm', this)"]);
  for (const id of ['login-form', 'register-form', 'forgot-form', 'totp-form']) {
    const form = doc.getElementById(id);
    assert.equal(form.getAttribute('onsubmit'), 'return false', `${id} cancels its own submission`);
    assert.ok(form.classList.contains(id === 'login-form' ? 'active' : 'hidden'), id);
  }
  for (const input of doc.querySelectorAll('#auth-screen form input[type=text], #auth-screen form input[type=password], #auth-screen form input[type=email], #auth-screen form input[type=number]')) {
    assert.equal(input.getAttribute('placeholder'), ' ', `${input.id} floating label placeholder`);
    assert.equal(input.nextElementSibling?.tagName, 'LABEL', `${input.id} label follows`);
  }
  const themes = [...doc.querySelectorAll('#auth-theme-bar [data-theme]')].map((b) => [b.dataset.theme, b.title]);
  assert.deepEqual(themes, [['nord', 'Dark'], ['daylight', 'Light']]);
  for (const attr of ['data-open-terms', 'data-open-privacy', 'data-open-refund', 'data-open-guidelines', 'data-open-account-deletion']) {
    assert.ok(doc.querySelector(`#auth-screen [${attr}]`), attr);
  }
  assert.ok(doc.querySelector('#home-whats-new-btn[data-whats-new-trigger]'));
  const ctx = [...doc.querySelectorAll('#home-room-ctx [data-action]')].map((b) => [b.dataset.action, b.hasAttribute('data-manage')]);
  assert.deepEqual(ctx, [['join', false], ['rename', true], ['visibility', true], ['delete', true]]);
  assert.ok(doc.getElementById('tou-agree').disabled, 'agree starts disabled');
  for (const id of ['update-gate-screen', 'auth-screen', 'home-screen']) {
    assert.ok(doc.querySelector(`#${id} > .auth-card`), `${id} has its card`);
  }
});

test('the password toggle switches the field and shows what it is doing', () => {
  const page = new JSDOM(html, { url: 'http://localhost/index.html', runScripts: 'outside-only' });
  page.window.eval(fs.readFileSync(path.join(root, 'web', 'js', 'password-toggle.js'), 'utf8'));
  const d = page.window.document;
  const input = d.getElementById('reg-confirm');
  const button = input.parentElement.querySelector('.password-toggle');
  page.window.togglePassword('reg-confirm', button);
  assert.equal(input.type, 'text');
  assert.ok(button.querySelector('.eye-off'), 'a struck-out eye while the password shows');
  assert.equal(button.title, 'Toggle visibility');
  page.window.togglePassword('reg-confirm', button);
  assert.equal(input.type, 'password');
  assert.ok(button.querySelector('.eye-icon') && !button.querySelector('.eye-off'));
  page.window.togglePassword('no-such-field', button);
});

test('the small pages load the shared sheets, the light theme\'s materials last', () => {
  const cases = [
    ['toast.html', ['css/style.css', 'css/native.css', 'css/light-materials.css']],
    ['extlink.html', ['css/style.css', 'css/native.css', 'css/light-materials.css']],
    ['av-settings.html', ['css/style.css', 'css/av-settings.css', 'css/light-materials.css']],
    ['sound-card.html', ['css/style.css', 'css/av-settings.css', 'css/light-materials.css']],
  ];
  for (const [page, sheets] of cases) {
    const d = new JSDOM(fs.readFileSync(path.join(root, 'web', page), 'utf8')).window.document;
    assert.deepEqual([...d.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')), sheets, page);
  }
});
