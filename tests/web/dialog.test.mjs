// The text escaping and the shared dialog on the real page markup.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { escapeHtml } from '../../web/native/util/escape.js';
import { dialog, plainConfirm, plainPrompt } from '../../web/native/ui/dialog.js';

test('escapeHtml escapes the five markup characters and nothing else', () => {
  const cases = [
    ['<b>"Tom" & \'Jerry\'</b>', '&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;'],
    ['plain text 123 é 😀', 'plain text 123 é 😀'],
    ['&amp;', '&amp;amp;'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected, String(input));
});

test('escaped text stays inside the attribute it is put in', () => {
  const win = installDom({ html: '<!DOCTYPE html><body></body>' });
  for (const evil of ['" onerror="alert(1)', "' onmouseover='alert(1)", 'x"><script>alert(1)</script>']) {
    for (const quote of ['"', "'"]) {
      const box = win.document.createElement('div');
      box.innerHTML = `<img alt=${quote}${escapeHtml(evil)}${quote} src="x.png">`;
      const img = box.firstElementChild;
      assert.equal(box.children.length, 1, evil);
      assert.equal(img.getAttribute('alt'), evil);
      assert.deepEqual(img.getAttributeNames().sort(), ['alt', 'src']);
    }
  }
});

const $ = (id) => document.getElementById(id);
const key = (k) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
const click = (el) => el.dispatchEvent(new MouseEvent('click', { bubbles: true }));

beforeEach(() => installDom());

test('a confirm dialog answers true on OK and Enter, null on Cancel, Escape and the backdrop', async () => {
  const ways = [
    ['OK button', () => click($('native-dialog-ok')), true],
    ['Enter', () => key('Enter'), true],
    ['Cancel button', () => click($('native-dialog-cancel')), null],
    ['Escape', () => key('Escape'), null],
    ['backdrop', () => click($('native-dialog')), null],
  ];
  for (const [how, act, expected] of ways) {
    const p = dialog({ title: 'Log Out', text: 'Sure?', okLabel: 'Log Out', danger: true });
    assert.equal($('native-dialog').style.display, '', `${how}: shown`);
    assert.equal($('native-dialog-ok').textContent, 'Log Out');
    assert.ok($('native-dialog-ok').classList.contains('danger'));
    assert.equal($('native-dialog-input').style.display, 'none', 'no input in a confirm');
    assert.equal(document.activeElement, $('native-dialog-ok'));
    act();
    assert.equal(await p, expected, how);
    assert.equal($('native-dialog').style.display, 'none', `${how}: hidden again`);
  }
});

test('a click on the card itself does not answer', async () => {
  const p = dialog({ text: 'Stay?' });
  let answered = false;
  p.then(() => { answered = true; });
  click($('native-dialog-text'));
  await new Promise(setImmediate);
  assert.equal(answered, false);
  click($('native-dialog-ok'));
  assert.equal(await p, true);
});

test('a prompt answers the trimmed text (a password as typed, then gone from the field), an empty text for blanks, null on cancel', async () => {
  let p = dialog({ title: 'Rename', value: 'old', inputType: 'password', placeholder: 'Name' });
  const input = $('native-dialog-input');
  assert.equal(input.style.display, '');
  assert.equal(input.type, 'password');
  assert.equal(input.value, 'old');
  assert.equal(input.placeholder, 'Name');
  assert.equal(document.activeElement, input);
  input.value = '  pass word  ';
  key('Enter');
  assert.equal(await p, '  pass word  ');
  assert.equal(input.value, '');

  p = dialog({ title: 'Rename', value: 'old' });
  input.value = '  new name  ';
  key('Enter');
  assert.equal(await p, 'new name');

  p = dialog({ value: '' });
  assert.equal($('native-dialog-input').type, 'text');
  input.value = '   ';
  click($('native-dialog-ok'));
  assert.equal(await p, '');

  p = dialog({ value: 'x' });
  key('Escape');
  assert.equal(await p, null);
});

test('an empty text hides its paragraph; OK is the default caption', async () => {
  const p = dialog({ title: 'Only a title' });
  assert.equal($('native-dialog-text').style.display, 'none');
  assert.equal($('native-dialog-ok').textContent, 'OK');
  assert.ok(!$('native-dialog-ok').classList.contains('danger'));
  click($('native-dialog-ok'));
  await p;
});

test('two dialogs in a row are each answered once, with their own answer', async () => {
  const first = dialog({ text: 'first' });
  click($('native-dialog-ok'));
  assert.equal(await first, true);

  const second = dialog({ text: 'second', value: 'typed' });
  const third = dialog({ text: 'third' });  // opened over the second one
  assert.equal(await second, null, 'the replaced dialog is answered cancel');
  key('Enter');
  assert.equal(await third, true);
  // No listener of an earlier dialog is left to answer again.
  const fourth = dialog({ text: 'fourth', value: 'v' });
  click($('native-dialog-cancel'));
  assert.equal(await fourth, null);
});

test('the dialog stacks above room windows and every visible overlay', async () => {
  $('all-members-modal').style.display = '';
  $('all-members-modal').style.zIndex = '20000000';
  $('bans-modal').style.zIndex = '30000000';  // hidden overlays do not count
  let p = dialog({ text: 'on top' });
  assert.equal($('native-dialog').style.zIndex, '20001000');
  key('Escape');
  await p;
  $('all-members-modal').style.display = 'none';
  p = dialog({ text: 'alone' });
  assert.equal($('native-dialog').style.zIndex, String(10000009 + 1000));
  key('Escape');
  await p;
});

test('the plain confirmation and prompt wait for the answer in the same dialog', async () => {
  const yes = plainConfirm('Delete it?');
  assert.equal($('native-dialog-text').textContent, 'Delete it?');
  click($('native-dialog-ok'));
  assert.equal(await yes, true);
  const no = plainConfirm('Delete it?');
  key('Escape');
  assert.equal(await no, false);
  const name = plainPrompt('Name?', 'a');
  $('native-dialog-input').value = 'b';
  click($('native-dialog-ok'));
  assert.equal(await name, 'b');
});
