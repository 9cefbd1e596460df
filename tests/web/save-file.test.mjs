// The page-side save: one hidden anchor per file, clicked with its name and gone at once; an object
// address made for a body lives long enough for the download handler, then goes.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { saveBlob, saveUrl } from '../../web/native/ui/save-file.js';

let clicks;
let made;
let revoked;
const urlBefore = { create: URL.createObjectURL, revoke: URL.revokeObjectURL };

beforeEach(() => {
  const win = installDom({ html: '<!doctype html><body></body>' });
  clicks = [];
  made = [];
  revoked = [];
  mock.method(win.HTMLAnchorElement.prototype, 'click', function click() {
    clicks.push({ href: this.href, name: this.download, hidden: this.style.display === 'none', inPage: this.isConnected });
  });
  URL.createObjectURL = (blob) => { made.push(blob); return `blob:http://127.0.0.1/${made.length}`; };
  URL.revokeObjectURL = (url) => revoked.push(url);
});
afterEach(() => {
  mock.restoreAll();
  mock.timers.reset();
  URL.createObjectURL = urlBefore.create;
  URL.revokeObjectURL = urlBefore.revoke;
});

test('saveUrl and saveBlob click one hidden anchor in the page with the name, and leave nothing behind', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const csv = new Blob(['a,b'], { type: 'text/csv' });
  const cases = [
    [() => saveUrl('blob:http://127.0.0.1/5f2c', '5f2c'), { href: 'blob:http://127.0.0.1/5f2c', name: '5f2c' }, 0],
    [() => saveUrl('https://x.example/cat.jpg', 'cat.jpg'), { href: 'https://x.example/cat.jpg', name: 'cat.jpg' }, 0],
    [() => saveBlob(csv, 'trivia-template.csv'), { href: 'blob:http://127.0.0.1/1', name: 'trivia-template.csv' }, 1],
  ];
  for (const [save, want, blobs] of cases) {
    const before = made.length;
    save();
    assert.deepEqual(clicks.at(-1), { ...want, hidden: true, inPage: true });
    assert.equal(made.length - before, blobs);
    assert.equal(document.querySelectorAll('a').length, 0, 'the anchor is gone');
  }
  assert.equal(made[0], csv);
});

test('the object address of a saved body is revoked after a minute, not before', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  saveBlob(new Blob(['{}'], { type: 'application/json' }), 'quelvane-data.json');
  mock.timers.tick(59999);
  assert.deepEqual(revoked, []);
  mock.timers.tick(1);
  assert.deepEqual(revoked, ['blob:http://127.0.0.1/1']);
});
