// The user menu's dialogs: values refused before anything is sent (user names, amounts, display names,
// screenshots), the bounded waits, the two-click revoke, and the report that waits for its uploads.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, press } from './support/dom.mjs';
import { FakeSocket } from './support/fake-socket.mjs';
import { flush, until } from './support/wait.mjs';
import { provide } from '../../web/native/core/seams.js';
import { clientState, resetClientState } from '../../web/native/state/client-state.js';
import { resetNotifications, notifications } from '../../web/native/state/notifications.js';
import {
  balanceChange, checkUsername, currencyAmount, displayNameAccepted, newBalance, screenshotProblem,
} from '../../web/native/people/moderation-rules.js';
import { askDisplayName, askNickname } from '../../web/native/people/moderation-prompts.js';
import { openEditUsername } from '../../web/native/people/moderation-username.js';
import { openAddCurrency, openBalanceEditor } from '../../web/native/people/moderation-coins.js';
import { colourRows, expiryText, openRevokeColours } from '../../web/native/people/moderation-colours.js';
import { openTransferAdmin } from '../../web/native/people/moderation-transfer.js';
import { openReportDialog } from '../../web/native/people/report-dialog.js';
import { keepSeams } from './support/seams.mjs';

keepSeams();
let socket;
const events = () => socket.emitted.map((e) => e.event);
const last = (event) => socket.emitted.filter((e) => e.event === event).pop();
const $ = (sel) => document.querySelector(sel);
const buttonIn = (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent === label);
const type = (input, value) => {
  input.value = value;
  input.dispatchEvent(new Event('input'));
};

beforeEach(() => {
  installDom();
  resetClientState();
  resetNotifications();
  socket = new FakeSocket('http://server', { auth: {} });
  socket.connected = true;
  clientState.socket = socket;
  clientState.me = { id: 1, isAdmin: true, effectiveLevel: 100 };
});
afterEach(() => mock.timers.reset());

const target = { userId: 2, name: 'River', code: 'lobby' };

test('user names: the live check', () => {
  const table = [
    ['', false, '1-26 characters — letters, numbers, spaces, symbols all allowed'],
    ['   ', false, '1-26 characters — letters, numbers, spaces, symbols all allowed'],
    ['a'.repeat(26), true, 'Looks good'],
    ['a'.repeat(27), false, 'Too long — maximum 26 characters'],
    ['riv\ter', false, 'No control characters allowed'],
    ['riv\u007fer', false, 'No control characters allowed'],
    ['river', false, "That's already their username"],
    ['River Song ✨', true, 'Looks good'],
  ];
  for (const [value, ok, text] of table) assert.deepEqual([checkUsername(value, 'river').ok, checkUsername(value, 'river').text], [ok, text], value);
});

test('amounts: whole coins inside each dialog\'s range, else refused', () => {
  const add = [['1', 1], ['2.4', 2], ['1000000', 1000000], ['0', null], ['-5', null], ['1000001', null], ['abc', null], ['', null],
    ['1e9', null], ['0.4', null]];
  for (const [v, want] of add) assert.equal(currencyAmount(v), want, `add ${v}`);
  const edit = [['-5', -5], ['10000000', 10000000], ['-10000000', -10000000], ['0', null], ['10000001', null],
    ['-10000001', null], ['x', null], ['', null], ['0.3', null]];
  for (const [v, want] of edit) assert.equal(balanceChange(v), want, `edit ${v}`);
  assert.equal(newBalance(30, -50), 0);
  assert.equal(newBalance(30, 12), 42);
  assert.deepEqual(['abcd', 'abcde', '🙂🙂🙂🙂', '🙂🙂🙂🙂🙂'].map(displayNameAccepted), [false, true, false, true]);
});

test('screenshots: count, type and size', () => {
  const file = (t, size) => ({ type: t, size });
  assert.equal(screenshotProblem(file('image/png', 10), 3), 'Up to 3 screenshots');
  assert.equal(screenshotProblem(file('image/svg+xml', 10), 0), 'Only images allowed (png, jpg, gif, webp)');
  assert.equal(screenshotProblem(file('image/png', 2.5 * 1024 * 1024), 0), 'Screenshot too large (max 2 MB)');
  assert.equal(screenshotProblem(file('image/webp', 2 * 1024 * 1024), 2), null);
});

test('Edit Username: a 27-character or tab name and a missing password send nothing; answers come back into the dialog', async () => {
  const renamed = [];
  provide({ memberRenamed: (...a) => renamed.push(a) });
  const opening = openEditUsername(target);
  const lookup = last('get-user-profile');
  assert.deepEqual(lookup.payload, { userId: 2, silent: true });
  lookup.ack({ username: 'river' });
  await opening;
  const dlg = $('#elu-dialog');
  assert.ok(Number(dlg.style.zIndex) >= 100000020);
  const [name, password] = dlg.querySelectorAll('input');
  const go = buttonIn(dlg, 'Change Username');
  const hint = dlg.querySelector('.qv-mod-hint');
  assert.equal(name.value, 'river');
  assert.equal(hint.textContent, "That's already their username");
  for (const bad of ['r'.repeat(27), 'new\tname']) {
    type(name, bad);
    password.value = 'admin1234';
    go.click();
    assert.notEqual(hint.textContent, 'Looks good');
  }
  type(name, 'river2');
  password.value = '';
  go.click();
  assert.equal(dlg.querySelector('.qv-mod-error').textContent, 'Password is required.');
  assert.deepEqual(events(), ['get-user-profile']);

  password.value = 'wrong';
  name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  assert.equal(go.textContent, 'Changing…');
  last('admin-rename-username').ack({ error: 'Incorrect password' });
  await flush();
  assert.deepEqual([dlg.querySelector('.qv-mod-error').textContent, password.value, go.textContent, go.disabled],
    ['Incorrect password', '', 'Change Username', false]);
  password.value = 'admin1234';
  go.click();
  assert.deepEqual(last('admin-rename-username').payload, { userId: 2, newUsername: 'river2', password: 'admin1234' });
  last('admin-rename-username').ack({ success: true, username: 'river2', displayName: 'River' });
  await flush();
  assert.equal($('#elu-dialog'), null);
  assert.deepEqual(renamed, [[2, { username: 'river2', displayName: 'River' }]]);
});

test('Edit Username: a silent server leaves the shown name after 1.5 s', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const opening = openEditUsername(target);
  mock.timers.tick(1500);
  await opening;
  assert.equal($('#elu-dialog input').value, 'River');
});

test('Add Currency and the balance editor keep refused amounts in the dialog', async () => {
  openAddCurrency(target);
  let dlg = $('#add-currency-dialog');
  const [amount, note] = dlg.querySelectorAll('input');
  for (const bad of ['0', '1000001', 'x']) {
    amount.value = bad;
    buttonIn(dlg, 'Add Currency').click();
    assert.ok(amount.classList.contains('qv-mod-invalid'), bad);
  }
  assert.deepEqual(events(), []);
  amount.value = '250.6';
  note.value = 'thanks';
  amount.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  assert.deepEqual(last('admin-add-wallet-currency').payload, { userId: 2, amount: 251, note: 'thanks' });
  assert.equal($('#add-currency-dialog'), null);

  const changed = [];
  provide({ memberBalanceChanged: (...a) => changed.push(a) });
  openBalanceEditor(2, 'River', 30);
  dlg = $('#edit-coins-dialog');
  const [change] = dlg.querySelectorAll('input');
  const preview = dlg.querySelector('.qv-mod-preview');
  type(change, '-50');
  assert.equal(preview.textContent, 'New balance: 0 QV');
  type(change, '10000001');
  buttonIn(dlg, 'Apply').click();
  assert.ok(change.classList.contains('qv-mod-invalid'));
  assert.equal(last('admin-add-wallet-currency').payload.currency, undefined, 'nothing sent for the refused change');
  type(change, '12');
  assert.equal(preview.textContent, 'New balance: 42 QV');
  buttonIn(dlg, 'Apply').click();
  assert.deepEqual(last('admin-add-wallet-currency').payload, { userId: 2, currency: 'coins', amount: 12, note: '' });
  last('admin-add-wallet-currency').ack({ error: 'Not allowed' });
  await flush();
  assert.deepEqual([preview.textContent, buttonIn(dlg, 'Apply').disabled], ['Not allowed', false]);
  buttonIn(dlg, 'Apply').click();
  last('admin-add-wallet-currency').ack({ ok: true, qvBalance: 42 });
  await flush();
  assert.equal($('#edit-coins-dialog'), null);
  assert.deepEqual(changed, [[2, 42]]);
});

test('Add Currency and the balance editor left by Cancel or Escape send nothing', () => {
  const ways = [
    ['Cancel', (dlg) => buttonIn(dlg, 'Cancel').click()],
    ['Escape in the amount', (dlg) => dlg.querySelectorAll('input')[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['Escape in the note', (dlg) => dlg.querySelectorAll('input')[1].dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
  ];
  const dialogs = [['add-currency-dialog', () => openAddCurrency(target)], ['edit-coins-dialog', () => openBalanceEditor(2, 'River', 30)]];
  for (const [id, open] of dialogs) {
    for (const [way, leave] of ways) {
      open();
      const dlg = $(`#${id}`);
      type(dlg.querySelectorAll('input')[0], '25');
      leave(dlg);
      assert.deepEqual([$(`#${id}`), events()], [null, []], `${id}: ${way}`);
    }
  }
});

test('the coins dialogs send the note trimmed and cut at 200 characters', () => {
  const table = [['  thanks  ', 'thanks'], ['n'.repeat(200), 'n'.repeat(200)], [` ${'n'.repeat(199)}xy `, `${'n'.repeat(199)}x`], ['', '']];
  for (const [typed, sent] of table) {
    openAddCurrency(target);
    let [amount, note] = $('#add-currency-dialog').querySelectorAll('input');
    amount.value = '5';
    note.value = typed;
    buttonIn($('#add-currency-dialog'), 'Add Currency').click();
    assert.equal(last('admin-add-wallet-currency').payload.note, sent, `add: ${typed.length} characters`);
    openBalanceEditor(2, 'River', 30);
    [amount, note] = $('#edit-coins-dialog').querySelectorAll('input');
    type(amount, '-5');
    note.value = typed;
    buttonIn($('#edit-coins-dialog'), 'Apply').click();
    assert.equal(last('admin-add-wallet-currency').payload.note, sent, `edit: ${typed.length} characters`);
    buttonIn($('#edit-coins-dialog'), 'Cancel').click();
  }
});

test('the balance editor: Apply pressed twice sends once; a closed dialog or an answer without a balance reports no new balance', async () => {
  const changed = [];
  provide({ memberBalanceChanged: (...a) => changed.push(a) });
  openBalanceEditor(2, 'River', 30);
  let dlg = $('#edit-coins-dialog');
  type(dlg.querySelector('input'), '5');
  buttonIn(dlg, 'Apply').click();
  buttonIn(dlg, 'Applying…').click();
  dlg.querySelector('input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  assert.equal(events().length, 1, 'one change on the way');
  last('admin-add-wallet-currency').ack(null);
  await flush();
  assert.deepEqual([dlg.querySelector('.qv-mod-preview').textContent, buttonIn(dlg, 'Apply').disabled],
    ['Could not change the balance.', false], 'an answer that is no record is a failure with its own text');

  buttonIn(dlg, 'Apply').click();
  buttonIn(dlg, 'Cancel').click();
  last('admin-add-wallet-currency').ack({ ok: true, qvBalance: 35 });
  await flush();
  assert.deepEqual(changed, [], 'the member list is not told after the dialog went');

  for (const qvBalance of [undefined, null, '', 'lots']) {
    openBalanceEditor(2, 'River', 30);
    dlg = $('#edit-coins-dialog');
    type(dlg.querySelector('input'), '5');
    buttonIn(dlg, 'Apply').click();
    last('admin-add-wallet-currency').ack({ ok: true, qvBalance });
    await flush();
    assert.equal($('#edit-coins-dialog'), null, `closed on success with balance ${qvBalance}`);
  }
  assert.deepEqual(changed, [], 'no balance in the answer, none passed on');
});

test('display names under 5 characters are not sent; nicknames store and remove', async () => {
  for (const [answer, sent] of [['Rive', false], ['Riverrr', true]]) {
    socket.emitted = [];
    const asking = askDisplayName(target);
    document.getElementById('native-dialog-input').value = answer;
    document.getElementById('native-dialog-ok').click();
    await asking;
    assert.deepEqual(events(), sent ? ['admin-rename-user'] : [], answer);
  }
  const redrawn = [];
  provide({ renderMemberList: (code) => redrawn.push(code) });
  for (const value of ['Riv', '']) {
    const asking = askNickname(target);
    document.getElementById('native-dialog-input').value = value;
    document.getElementById('native-dialog-ok').click();
    await asking;
  }
  assert.equal(localStorage.getItem('zomel_nicknames'), '{}');
});

test('Revoke Color: rows from holdings, two clicks within 3.5 s, bounded waits', async () => {
  const now = Date.parse('2026-05-01T12:00:00Z');
  assert.equal(expiryText(null, now), 'No expiry');
  assert.match(expiryText(new Date(now + 3600000).toISOString(), now), /^Ends within a day · /);
  assert.match(expiryText(new Date(now + 2.2 * 86400000).toISOString(), now), /^3 days left · /);
  const holdings = {
    user: { color: '#3BA7FF', name: 'Ocean', expires_at: null, paused: [{ name: 'Sunset' }] },
    highlights: [{ tier: 'gold', color: 'linear-gradient(red, blue)', name: 'Gold', active: true }],
    rooms: [{ room_id: 10, room_name: 'Lobby', color: '#22CC88', name: 'Mint', expires_at: null }],
  };
  assert.deepEqual(colourRows(holdings, now).map((r) => [r.title, r.sub]), [
    ['Ocean — Name Color', 'No expiry · also removes queued: Sunset'],
    ['Gold — Message Highlight (showing)', 'No expiry'],
    ['Mint — Room Color', '#Lobby · No expiry'],
  ]);

  mock.timers.enable({ apis: ['setTimeout'] });
  openRevokeColours(target);
  const dlg = $('#revoke-color-dialog');
  assert.equal(dlg.querySelector('.revoke-color-list').textContent, 'Loading colors…');
  last('admin-get-user-colors').ack({ success: true, holdings });
  await flush();
  const rows = [...dlg.querySelectorAll('.revoke-color-row')];
  assert.equal(rows.length, 3);
  assert.equal(rows[1].querySelector('.revoke-color-swatch').title, 'No solid color picked');
  assert.equal(buttonIn(dlg, 'Revoke All (3)').disabled, false);

  const revoke = rows[2].querySelector('button');
  revoke.click();
  assert.deepEqual([revoke.textContent, revoke.classList.contains('revoke-color-armed')], ['Confirm', true]);
  mock.timers.tick(3500);
  assert.deepEqual([revoke.textContent, revoke.classList.contains('revoke-color-armed')], ['Revoke', false]);
  revoke.click();
  assert.equal(revoke.textContent, 'Confirm', 'a third click after the pause arms again');
  assert.equal(events().includes('admin-revoke-color'), false);
  revoke.click();
  assert.deepEqual(last('admin-revoke-color').payload, { userId: 2, kind: 'room', roomId: 10 });
  assert.deepEqual([...dlg.querySelectorAll('.revoke-color-row button, .qv-mod-actions button')].filter((b) => b.textContent !== 'Close')
    .map((b) => [b.textContent, b.disabled]), [['Revoke', true], ['Revoke', true], ['Revoking…', true], ['Revoke All (3)', true]]);
  last('admin-revoke-color').ack({ success: true, message: 'Color revoked.', holdings: { user: holdings.user } });
  await flush();
  assert.equal(dlg.querySelectorAll('.revoke-color-row').length, 1);
  assert.equal(dlg.querySelector('.qv-mod-status').textContent, 'Color revoked.');
  assert.equal(notifications.list[0].title, 'Success');

  // No answer within 10 s: reload the list; no answer to the list within 8 s: say so.
  dlg.querySelector('.revoke-color-row button').click();
  dlg.querySelector('.revoke-color-row button').click();
  mock.timers.tick(10000);
  await flush();
  assert.equal(dlg.querySelector('.qv-mod-status').textContent, 'The server did not answer — reloading the list to show what was revoked.');
  assert.equal(socket.emitted.filter((e) => e.event === 'admin-get-user-colors').length, 2);
  mock.timers.tick(8000);
  await flush();
  assert.equal(dlg.querySelector('.revoke-color-list').textContent, 'The server did not respond. Close and try again.');

  socket.connected = false;
  openRevokeColours(target);
  assert.equal($('#revoke-color-dialog .revoke-color-list').textContent, 'Not connected.');
  assert.equal(document.querySelectorAll('#revoke-color-dialog').length, 1, 'a new dialog replaces the open one');
});

test('Transfer Admin needs the password and shows the server\'s refusal', async () => {
  openTransferAdmin(target);
  const dlg = $('#transfer-admin-dialog');
  const password = dlg.querySelector('input');
  buttonIn(dlg, 'Transfer Admin').click();
  assert.equal(dlg.querySelector('.qv-mod-error').textContent, 'Password is required.');
  assert.deepEqual(events(), []);
  password.value = 'nope';
  buttonIn(dlg, 'Transfer Admin').click();
  last('transfer-admin').ack({ error: 'Incorrect password' });
  await flush();
  assert.deepEqual([dlg.querySelector('.qv-mod-error').textContent, password.value], ['Incorrect password', '']);
  press(dlg);
  assert.equal($('#transfer-admin-dialog'), null, 'a click on the backdrop closes it');
});

test('Transfer Admin sends the target and the typed password once, closes on success, and has a text for a bare refusal', async () => {
  openTransferAdmin(target);
  let dlg = $('#transfer-admin-dialog');
  const password = dlg.querySelector('input');
  assert.equal(password.type, 'password', 'the password is not shown');
  password.value = 'hunter2';
  buttonIn(dlg, 'Transfer Admin').click();
  buttonIn(dlg, 'Transferring…').click();
  password.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  assert.deepEqual(socket.emitted.map((e) => [e.event, e.payload]), [['transfer-admin', { userId: 2, password: 'hunter2' }]]);
  last('transfer-admin').ack({ success: false });
  await flush();
  assert.deepEqual([dlg.querySelector('.qv-mod-error').textContent, buttonIn(dlg, 'Transfer Admin').disabled],
    ['Could not transfer admin rights.', false]);
  password.value = 'hunter2';
  password.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  last('transfer-admin').ack({ success: true });
  await flush();
  assert.equal($('#transfer-admin-dialog'), null);

  openTransferAdmin(target);
  dlg = $('#transfer-admin-dialog');
  dlg.querySelector('input').value = 'hunter2';
  buttonIn(dlg, 'Cancel').click();
  assert.equal($('#transfer-admin-dialog'), null);
  assert.equal(events().length, 2, 'Cancel sends nothing');
});

test('report: the fourth screenshot and a 2.5 MB one are refused, the report waits for its uploads', async () => {
  const uploads = [];
  globalThis.fetch = (url, init) => new Promise((resolve) => {
    uploads.push({ url, init, answer: (status, body) => resolve(new Response(JSON.stringify(body), { status })) });
  });
  clientState.channels = [{ code: 'lobby', name: 'Lobby' }];
  const f = openReportDialog('user', { targetUserId: 2, targetUsername: 'River', channelCode: 'lobby' });
  const dlg = $('#report-dialog');
  assert.equal(dlg.querySelector('.qv-mod-title').textContent, '🚩 Report River');
  assert.deepEqual([...dlg.querySelectorAll('option')].map((o) => o.value), ['harassment', 'spam', 'inappropriate', 'impersonation', 'other']);
  const status = dlg.querySelector('.qv-mod-status');
  const submit = buttonIn(dlg, 'Submit Report');
  const png = (n, size = 100) => new File([new Uint8Array(size)], `s${n}.png`, { type: 'image/png' });

  const big = f.addScreenshots([new File([new Uint8Array(2.5 * 1024 * 1024)], 'big.png', { type: 'image/png' })]);
  await big;
  assert.equal(status.textContent, 'Screenshot too large (max 2 MB)');
  assert.equal(uploads.length, 0);

  const batch = f.addScreenshots([png(1), png(2), png(3), png(4)]);
  for (let i = 0; i < 3; i++) {
    await until(() => uploads.length > i, `upload ${i + 1}`);
    assert.equal(submit.textContent, 'Uploading…');
    assert.equal(submit.disabled, true);
    assert.equal(uploads[i].init.body.get('image').name, `s${i + 1}.png`);
    uploads[i].answer(i === 1 ? 500 : 200, i === 1 ? { error: 'Disk full' } : { url: `/uploads/e${i}.png` });
  }
  await until(() => uploads.length > 3, 'the fourth upload');
  uploads[3].answer(200, { url: '/uploads/e3.png' });
  await batch;
  assert.equal(dlg.querySelectorAll('.report-thumb').length, 3);
  assert.equal(submit.textContent, 'Submit Report');
  await f.addScreenshots([png(5)]);
  assert.equal(status.textContent, 'Up to 3 screenshots');
  assert.equal(uploads.length, 4, 'the fourth screenshot was refused without an upload');
  assert.equal(buttonIn(dlg, '📎 Add screenshot').style.display, 'none');

  submit.click();
  await flush();
  assert.equal(document.activeElement, dlg.querySelector('textarea'), 'empty details keep the dialog');
  assert.deepEqual(events(), []);
  dlg.querySelector('textarea').value = '  spam in the lobby  ';
  submit.click();
  await flush();
  assert.deepEqual(last('submit-report').payload, { type: 'user', category: 'harassment', reason: 'spam in the lobby',
    targetUserId: 2, channelCode: 'lobby', evidence: ['/uploads/e0.png', '/uploads/e2.png', '/uploads/e3.png'] });
  assert.equal($('#report-dialog'), null);
  delete globalThis.fetch;
});

test('report headings and categories by type', () => {
  clientState.channels = [{ code: 'lobby', name: 'Lobby' }];
  const table = [
    ['room', { channelCode: 'lobby' }, '🚩 Report #Lobby', 'Reporting: #Lobby', 'inappropriate'],
    ['room', { channelCode: 'gone' }, '🚩 Report Room', 'Reporting: #gone', 'inappropriate'],
    ['user', {}, '🚩 Report User', 'Reporting: User', 'harassment'],
    ['bug', {}, '🚩 Report an Issue', null, 'bug'],
  ];
  for (const [kind, options, heading, line, first] of table) {
    openReportDialog(kind, options);
    const dlg = $('#report-dialog');
    assert.equal(dlg.querySelector('.qv-mod-title').textContent, heading);
    assert.equal(dlg.querySelector('.qv-mod-line')?.textContent ?? null, line);
    assert.equal(dlg.querySelector('option').value, first);
  }
});

test('report: screenshots come in as the user gives them, picked or pasted; the limits on both sides; closing sends nothing', async () => {
  const uploads = [];
  globalThis.fetch = async (url, init) => {
    uploads.push(init.body.get('image').name);
    return new Response(JSON.stringify({ url: `/uploads/${init.body.get('image').name}` }), { status: 200 });
  };
  const file = (name, type, size = 10) => new File([new Uint8Array(size)], name, { type });
  const pick = (dlg, files) => {
    const input = dlg.querySelector('input[type="file"]');
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    input.dispatchEvent(new Event('change'));
  };
  const paste = (files) => {
    const e = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(e, 'clipboardData', { value: { files } });
    document.body.dispatchEvent(e);
    return e;
  };
  try {
    openReportDialog('user', { targetUserId: 2, targetUsername: 'River' });
    let dlg = $('#report-dialog');
    const status = () => dlg.querySelector('.qv-mod-status').textContent;
    const thumbs = () => dlg.querySelectorAll('.report-thumb').length;
    const cases = [
      // [how, files, the problem shown, uploaded]
      ['pick', [file('a.bmp', 'image/bmp')], 'Only images allowed (png, jpg, gif, webp)', []],
      ['pick', [file('b.png', 'image/png', 2 * 1024 * 1024 + 1)], 'Screenshot too large (max 2 MB)', []],
      ['pick', [file('c.png', 'image/png', 2 * 1024 * 1024)], '', ['c.png']],
      ['paste', [file('d.webp', 'image/webp')], '', ['d.webp']],
      ['paste', [file('notes.txt', 'text/plain')], '', []],
      ['pick', [file('e.gif', 'image/gif'), file('f.jpg', 'image/jpeg')], 'Up to 3 screenshots', ['e.gif']],
    ];
    for (const [how, files, problem, uploaded] of cases) {
      uploads.length = 0;
      if (how === 'pick') pick(dlg, files);
      else paste(files);
      await until(() => uploads.length === uploaded.length && dlg.querySelector('button.danger').textContent === 'Submit Report');
      await flush();
      assert.deepEqual(uploads, uploaded, files.map((f) => f.name).join());
      assert.equal(status(), problem, files.map((f) => f.name).join());
    }
    assert.equal(thumbs(), 3);
    assert.equal(paste([file('g.png', 'image/png')]).defaultPrevented, true, 'an image pasted is the dialog\'s');
    assert.equal(paste([file('notes.txt', 'text/plain')]).defaultPrevented, false, 'other pastes are left alone');
    await flush();
    assert.equal(status(), 'Up to 3 screenshots');
    // Removing a thumbnail gives its place back.
    dlg.querySelector('.report-thumb-remove').click();
    assert.equal(thumbs(), 2);
    assert.equal(buttonIn(dlg, '📎 Add screenshot').style.display, '');
    dlg.querySelector('textarea').value = 'rude';
    buttonIn(dlg, 'Submit Report').click();
    await until(() => last('submit-report'));
    assert.deepEqual(last('submit-report').payload.evidence, ['/uploads/d.webp', '/uploads/e.gif']);

    // Cancel, the close button, the backdrop and Escape in the details close without a report; a paste after
    // closing goes nowhere.
    for (const how of ['cancel', 'close', 'backdrop', 'escape']) {
      socket.emitted = [];
      openReportDialog('room', { channelCode: 'lobby' });
      dlg = $('#report-dialog');
      dlg.querySelector('textarea').value = 'spam';
      if (how === 'cancel') buttonIn(dlg, 'Cancel').click();
      else if (how === 'close') dlg.querySelector('.qv-modal-close').click();
      else if (how === 'backdrop') press(dlg);
      else dlg.querySelector('textarea').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      assert.equal($('#report-dialog'), null, how);
      uploads.length = 0;
      paste([file('late.png', 'image/png')]);
      await flush();
      assert.deepEqual([events(), uploads], [[], []], how);
    }
  } finally {
    delete globalThis.fetch;
  }
});
