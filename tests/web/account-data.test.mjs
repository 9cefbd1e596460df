// Account & Data in jsdom: export names from the server's header, the export's notices and button, the
// deletion prompt and every kind of answer, and what a deletion does to this window and the others.
import { test, before, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { startPeopleWorld, stopPeopleTimers, signIn, messages, DEMO } from './support/people.mjs';
import { HANG, routeFetch } from './support/fetch-routes.mjs';
import { provide } from '../../web/native/core/seams.js';
import {
  deleteAccount, deletionRefused, exportData, exportFileName, page,
} from '../../web/native/settings/account-data.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { session } from '../../web/native/state/storage.js';
import { flush } from './support/wait.mjs';

before(async () => {
  await startPeopleWorld();
  ServerPicker.base = 'http://chat.test';
});
afterEach(() => { mock.timers.reset(); return stopPeopleTimers(); });

const $ = (id) => document.getElementById(id);

test('export names: the header\'s file name as a plain safe name, else quelvane-data.json', () => {
  const cases = [
    ['attachment; filename="quelvane-data-demo.json"', 'quelvane-data-demo.json'],
    [null, 'quelvane-data.json'],
    ['attachment', 'quelvane-data.json'],
    ['attachment; filename="../../x"', 'x'],
    ['attachment; filename="..\\\\..\\\\evil.json"', 'evil.json'],
    ['attachment; filename=".bashrc"', 'bashrc'],
    ['attachment; filename="/etc/passwd"', 'passwd'],
    ['attachment; filename=plain.json; size=3', 'plain.json'],
    ["attachment; filename*=UTF-8''d%C3%A9j%C3%A0%20vu.json", 'dj vu.json'],
    ['attachment; filename="<script>.json"', 'script.json'],
    ['attachment; filename="...."', 'quelvane-data.json'],
    ['attachment; filename=""', 'quelvane-data.json'],
  ];
  for (const [header, name] of cases) assert.equal(exportFileName(header), name, String(header));
});

test('the export: a saved file and its notices; the server\'s error, a silent server and no network fail', async () => {
  await signIn();
  const saved = [];
  globalThis.URL.createObjectURL = (blob) => { saved.push(blob); return 'blob:http://127.0.0.1/1'; };
  globalThis.URL.revokeObjectURL = () => {};
  let clickedName = null;
  const click = mock.method(window.HTMLAnchorElement.prototype, 'click', function () { clickedName = this.download; });
  const answers = [];
  routeFetch({ '/api/account/export': () => answers.shift() });
  mock.timers.enable({ apis: ['setTimeout'] });
  const cases = [
    [{ raw: '{"a":1}', headers: { 'Content-Disposition': 'attachment; filename="../x.json"' } }, 'Success: Your data was saved to your Downloads folder.', 'x.json'],
    [{ raw: '{}' }, 'Success: Your data was saved to your Downloads folder.', 'quelvane-data.json'],
    [{ status: 500, body: { error: 'Export is unavailable right now.' } }, 'Error: Export is unavailable right now.', null],
    [{ status: 403, raw: 'nope' }, 'Error: Export failed', null],
    [new TypeError('offline'), 'Error: Export failed.', null],
    [HANG, 'Error: Export failed.', null],
  ];
  for (const [answer, last, name] of cases) {
    clickedName = null;
    answers.push(answer);
    const before = messages().length;
    const p = exportData();
    await flush();
    if (answer === HANG) assert.equal($('export-data-btn').disabled, true, 'off while the export runs');
    mock.timers.tick(60000);
    await p;
    assert.deepEqual(messages().slice(before), ['Notice: Preparing your data…', last]);
    assert.equal(clickedName, name);
    assert.equal($('export-data-btn').disabled, false, 'the button comes back in every case');
  }
  assert.equal(saved.length, 2);
  assert.equal(saved[0].type, 'application/json');
  assert.equal(document.querySelectorAll('a[download]').length, 0, 'the link is gone');
  click.mock.restore();
});

test('deletion answers: a refusal is success false or any error; anything else is done', () => {
  const refused = [{ success: false }, { success: false, error: 'Incorrect password.' }, { error: 'Rate limited' },
    { success: true, error: 'but no' }, null, 'text'];
  const done = [{ success: true }, {}, { success: true, error: '' }, { success: true, error: null }];
  for (const a of refused) assert.equal(deletionRefused(a), true, JSON.stringify(a));
  for (const a of done) assert.equal(deletionRefused(a), false, JSON.stringify(a));
});

async function answerPrompt(value) {
  await flush();
  const input = $('native-dialog-input');
  assert.equal($('native-dialog').style.display, '', 'the prompt is shown');
  assert.equal($('native-dialog-title').textContent, 'Delete My Account');
  assert.equal(input.type, 'password');
  assert.equal(input.placeholder, 'Password');
  assert.equal($('native-dialog-ok').textContent, 'Delete Account');
  assert.ok($('native-dialog-ok').classList.contains('danger'));
  if (value === null) $('native-dialog-cancel').click();
  else { input.value = value; $('native-dialog-ok').click(); }
}

test('deletion: cancel and empty send nothing; refusals keep the session; the server\'s text is shown', async () => {
  const { socket } = await signIn();
  const signOut = mock.fn(async () => {});
  provide({ signOut });
  const deletes = () => socket.emitted.filter((e) => e.event === 'self-delete-account');

  let p = deleteAccount();
  await answerPrompt(null);
  await p;
  p = deleteAccount();
  await answerPrompt('');
  await p;
  assert.equal(messages().at(-1), 'Error: Password is required.');
  assert.equal(deletes().length, 0);

  const cases = [
    [{ success: false, error: 'Incorrect password.' }, 'Error: Incorrect password.'],
    [{ error: 'Deletion is paused.' }, 'Error: Deletion is paused.'],
    [{ success: false }, 'Error: Failed to delete account.'],
  ];
  for (const [answer, text] of cases) {
    p = deleteAccount();
    await answerPrompt(' my password ');
    await flush();
    const last = deletes().at(-1);
    assert.deepEqual(last.payload, { password: ' my password ', scrubMessages: false });
    last.ack(answer);
    await p;
    assert.equal(messages().at(-1), text);
    assert.equal(session.get('zomel_token'), 'token-1', 'still signed in');
  }
  socket.connected = false;
  p = deleteAccount();
  await answerPrompt('demo1234');
  await p;
  assert.equal(messages().at(-1), 'Error: Not connected to the server.');
  assert.equal(signOut.mock.callCount(), 0);
});

test('deletion: a server that never answers is a refusal after the 8 s wait', async () => {
  const { socket } = await signIn();
  const signOut = mock.fn(async () => {});
  provide({ signOut });
  mock.timers.enable({ apis: ['setTimeout'] });
  const p = deleteAccount();
  await answerPrompt('demo1234');
  await flush();
  assert.equal(socket.emitted.filter((e) => e.event === 'self-delete-account').length, 1);
  mock.timers.tick(7999);
  await flush();
  assert.notEqual(messages().at(-1), 'Error: No response from server');
  mock.timers.tick(1);
  await p;
  assert.equal(messages().at(-1), 'Error: No response from server');
  assert.equal(signOut.mock.callCount(), 0);
});

test('a deletion signs the whole app out: the key database goes, the session leaves, forced sign-out', async () => {
  const { socket } = await signIn({ ...DEMO, username: 'Demo X' });
  const order = [];
  provide({ signOut: async (o) => { order.push(['signOut', o]); } });
  const reload = mock.method(page, 'reload', () => order.push(['reload']));
  globalThis.indexedDB = { deleteDatabase: (name) => {
    order.push(['deleteDatabase', name]);
    const req = {};
    setImmediate(() => req.onsuccess?.());
    return req;
  } };
  globalThis.QirnChatE2E = { forgetWrap: () => order.push(['forgetWrap']) };
  session.set('zomel_e2e_wrap', 'x');
  const p = deleteAccount();
  await answerPrompt('demo1234');
  await flush();
  socket.emitted.filter((e) => e.event === 'self-delete-account').at(-1).ack({ success: true });
  await p;
  assert.deepEqual(order, [['deleteDatabase', 'zomel_e2e_demo-20-x'], ['forgetWrap'], ['signOut', { forced: true }], ['reload']]);
  assert.equal(session.get('zomel_token'), null);
  assert.equal(session.get('zomel_user'), null);
  reload.mock.restore();
  delete globalThis.indexedDB;
  delete globalThis.QirnChatE2E;
});
