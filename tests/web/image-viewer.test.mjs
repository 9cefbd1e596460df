// The image viewer and the image menu in the main page: zoom, keys and closing; saving through the
// shell's save_image_to_downloads, the page download for local pictures, copying and opening.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { reject } from '../e2e/support/double-hub.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { provide } from '../../web/native/core/seams.js';
import { notifications, resetNotifications } from '../../web/native/state/notifications.js';
import { closeImageViewer, openImageViewer, zoomImageViewer } from '../../web/native/ui/image-viewer.js';
import { closeImageMenu, copyImage, downloadName, openImageMenu, saveImage } from '../../web/native/ui/image-menu.js';
import { wireMessageMedia } from '../../web/native/messages/message-media.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { keepSeams } from './support/seams.mjs';

keepSeams();
const $ = (id) => document.getElementById(id);
let win;
beforeEach(() => {
  win = installDom();
  resetNotifications();
  useFramework(undefined);
});
afterEach(() => {
  closeImageMenu();
  mock.timers.reset();
  mock.restoreAll();
});

const notices = () => notifications.list.map((n) => [n.title, n.message]).reverse();
const key = (k) => document.dispatchEvent(new win.KeyboardEvent('keydown', { key: k, bubbles: true }));

test('the viewer opens above the room windows at 100%, zooms within 0.2 to 5 and closes', async () => {
  provide({ roomsTopZ: () => 10000050 });
  assert.equal(await openImageViewer('https://x.example/a.png'), false, 'no reduced copy without the bitmap decoder');
  const box = $('image-lightbox');
  assert.deepEqual([box.style.display, box.style.zIndex, $('lightbox-img').src, $('lightbox-zoom-level').textContent],
    ['flex', '10000250', 'https://x.example/a.png', '100%']);
  const steps = [['+', '125%'], ['=', '150%'], ['-', '125%'], ['0', '100%']];
  for (const [k, label] of steps) {
    key(k);
    assert.equal($('lightbox-zoom-level').textContent, label, k);
  }
  $('lightbox-zoom-in').click();
  assert.equal($('lightbox-img').style.transform, 'scale(1.25)');
  zoomImageViewer(9);
  assert.equal($('lightbox-zoom-level').textContent, '500%');
  zoomImageViewer(0.01);
  $('lightbox-zoom-out').click();
  assert.equal($('lightbox-zoom-level').textContent, '20%');
  $('lightbox-zoom-reset').click();
  assert.equal($('lightbox-zoom-level').textContent, '100%');

  $('lightbox-img').click();
  assert.equal(box.style.display, 'flex', 'a click on the picture keeps it open');
  $('lightbox-canvas').click();
  assert.equal(box.style.display, 'none', 'the backdrop closes');
  assert.equal($('lightbox-img').hasAttribute('src'), false);

  provide({ roomsTopZ: () => 0 });
  await openImageViewer('https://x.example/b.png');
  assert.equal(box.style.zIndex, '10000209', 'at least above the lowest room window');
  key('Escape');
  assert.equal(box.style.display, 'none');
  key('+');
  assert.equal($('lightbox-zoom-level').textContent, '100%', 'keys do nothing while closed');
  await openImageViewer('https://x.example/c.png');
  $('lightbox-close-btn').click();
  assert.equal(box.style.display, 'none');
  closeImageViewer();
});

test('Save Image asks the shell for an http(s) picture and reports its answer', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  const answers = [
    ['/home/u/Downloads/a.png', ['Success', 'Image saved to your Downloads folder.']],
    [reject('HTTP 404 while downloading'), ['Error', 'Could not save image: HTTP 404 while downloading']],
    [reject(''), ['Error', 'Could not save image: unknown error']],
  ];
  for (const [answer, outcome] of answers) {
    resetNotifications();
    hub.command('save_image_to_downloads', answer);
    await saveImage('https://x.example/a.png?x=1');
    assert.deepEqual(notices(), [['Notice', 'Saving image…'], outcome]);
  }
  assert.deepEqual(hub.callsOf('save_image_to_downloads').map((c) => c.args), Array(3).fill({ url: 'https://x.example/a.png?x=1' }));
});

test('a local picture, or no shell, is saved by a page download named after the address', async () => {
  const clicked = [];
  mock.method(win.HTMLAnchorElement.prototype, 'click', function click() { clicked.push([this.href, this.download]); });
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  await saveImage('blob:http://127.0.0.1/5f2c');
  useFramework(null);
  await saveImage('https://x.example/pics/cat.jpg?size=big');
  assert.deepEqual(clicked, [['blob:http://127.0.0.1/5f2c', '5f2c'], ['https://x.example/pics/cat.jpg?size=big', 'cat.jpg']]);
  assert.deepEqual(hub.callsOf('save_image_to_downloads'), [], 'a local object address never calls the shell');
  assert.deepEqual(notices(), []);
  const names = [['https://x.example/', 'image'], ['data:image/png;base64,AAAA', 'image'], ['not a url', 'image'],
    ['https://x.example/a/b%20c.png#f', 'b%20c.png']];
  for (const [url, name] of names) assert.equal(downloadName(url), name, url);
});

test('Copy Image puts a PNG on the clipboard and says whether it could', async () => {
  const written = [];
  globalThis.ClipboardItem = class { constructor(items) { this.items = items; } };
  const clipboard = { write: async (items) => { written.push(items[0].items); } };
  Object.defineProperty(globalThis, 'navigator', { value: { clipboard }, configurable: true, writable: true });
  const pngBlob = new Blob(['png'], { type: 'image/png' });
  mock.method(globalThis, 'fetch', async (url) => (url.includes('missing') ? new Response('', { status: 404 }) : new Response(pngBlob)));
  await copyImage('https://x.example/a.png');
  await copyImage('https://x.example/missing.png');
  assert.deepEqual(written.map((w) => Object.keys(w)), [['image/png']]);
  assert.deepEqual(notices(), [['Success', 'Image copied.'], ['Error', 'Could not copy image.']]);
  delete globalThis.ClipboardItem;
  delete globalThis.navigator;
});

test('the menu opens at the pointer inside the window, one at a time, and closes on a choice or a click outside', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  provide({ roomsTopZ: () => 10000100 });
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  const menu = openImageMenu(5000, 2, 'https://x.example/a.png');
  assert.deepEqual([...menu.querySelectorAll('button')].map((b) => b.textContent), ['💾 Save Image', '📋 Copy Image', '🔗 Open in New Tab']);
  assert.deepEqual([menu.style.left, menu.style.top, menu.style.zIndex, menu.style.minWidth],
    [`${win.innerWidth - 8}px`, '8px', '10000400', '170px']);
  document.body.click();
  assert.ok(menu.isConnected, 'the opening click does not close it');
  mock.timers.tick(10);
  document.body.click();
  assert.equal(menu.isConnected, false);

  const first = openImageMenu(10, 10, 'https://x.example/a.png');
  const second = openImageMenu(20, 20, 'https://x.example/b.png');
  assert.equal(first.isConnected, false);
  mock.timers.tick(10);
  second.querySelector('button').click();
  assert.equal(second.isConnected, false, 'choosing closes it');
  await hub.waitForCall('save_image_to_downloads');
  assert.deepEqual(hub.callsOf('save_image_to_downloads').map((c) => c.args.url), ['https://x.example/b.png']);
});

test('Open in New Tab opens the server\'s own uploads at once and any other picture through the link check', async () => {
  const { fw, hub } = frameworkDouble();
  useFramework(fw);
  ServerPicker.base = 'https://chat.example';
  const checked = [];
  globalThis.StatusLinks = { open: (url, source) => checked.push([url, source.matches('.msg-link'), source.textContent]) };
  try {
    const cases = [
      // [picture address, opened directly, went through the check]
      ['https://chat.example/uploads/a.png', ['https://chat.example/uploads/a.png'], []],
      ['https://x.example/c.png', [], [['https://x.example/c.png', true, '']]],
      ['https://chat.example/api/avatar.png', [], [['https://chat.example/api/avatar.png', true, '']]],
      ['https://chat.example/uploads/../api/x.png', [], [['https://chat.example/uploads/../api/x.png', true, '']]],
      ['https://chat.example.evil.example/uploads/a.png', [], [['https://chat.example.evil.example/uploads/a.png', true, '']]],
      ['http://chat.example/uploads/a.png', [], [['http://chat.example/uploads/a.png', true, '']]],
    ];
    for (const [url, direct, check] of cases) {
      checked.length = 0;
      const before = hub.callsOf('plugin:opener|open_url').length;
      openImageMenu(20, 20, url).querySelectorAll('button')[2].click();
      // A call through the double after it: whatever the click asked the shell for is recorded by now.
      await fw.core.invoke('is_app_store');
      assert.deepEqual(hub.callsOf('plugin:opener|open_url').slice(before).map((c) => c.args.url), direct, url);
      assert.deepEqual(checked, check, url);
    }
  } finally {
    delete globalThis.StatusLinks;
    ServerPicker.base = '';
  }
});

test('pictures in a message list open the viewer on a click and the menu on a right click', () => {
  const list = document.createElement('div');
  list.innerHTML = '<div class="message-content"><img class="chat-image" src="https://x.example/p.png"><img class="custom-emoji" src="https://x.example/e.png"></div>';
  document.body.appendChild(list);
  wireMessageMedia(list);
  wireMessageMedia(list);
  const [picture, emoji] = list.querySelectorAll('img');
  emoji.click();
  assert.equal($('image-lightbox').style.display, 'none', 'emoji are not pictures');
  picture.click();
  assert.equal($('image-lightbox').style.display, 'flex');
  assert.equal($('lightbox-img').src, 'https://x.example/p.png');
  closeImageViewer();
  const event = new win.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 40 });
  picture.dispatchEvent(event);
  assert.equal(event.defaultPrevented, true);
  assert.equal(document.querySelectorAll('.image-context-menu').length, 1, 'wired once');
});
