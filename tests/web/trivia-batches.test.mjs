// Trivia batches from the panel against the test server: the list, an upload with skipped rows, a server
// error shown as it came, a refused toggle put back, and codes and ids encoded in the paths.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { until } from './support/wait.mjs';
import { startServer } from '../server/server.mjs';
import { ServerPicker } from '../../web/native/net/server-picker.js';
import { mountTrivia } from '../../web/native/games/trivia.js';
import { uploadedText } from '../../web/native/games/trivia-batches.js';

let server;
before(async () => {
  server = await startServer({ port: 0 });
  installDom({ html: '<!doctype html><body></body>' });
  ServerPicker.base = server.url;
  sessionStorage.setItem('zomel_token', server.state.issueToken('admin'));
});
after(() => server.close());

const csv = (rows) => ['question,answers,hint,category', ...rows].join('\n');

test('upload reports stored and skipped rows, the list follows; errors and refusals are shown', async () => {
  const root = document.createElement('div');
  document.body.append(root);
  const panel = mountTrivia(root, { code: 'music', emit() {}, manager: () => true, close() {}, pin: null });
  root.querySelector('.trivia-manage-btn').click();
  await until(() => root.querySelector('.trivia-batches .trivia-empty'), 'the empty list');
  assert.equal(root.querySelector('.trivia-batches').textContent, 'No custom batches yet. Upload one below to get started.');

  const good = Array.from({ length: 12 }, (_, i) => `"Q${i}?","A${i};a${i}",,General`);
  const file = root.querySelector('.trivia-batch-file');
  const choose = (text, name = 'night.csv') => {
    Object.defineProperty(file, 'files', { value: [new File([text], name, { type: 'text/csv' })], configurable: true });
    file.dispatchEvent(new window.Event('change'));
  };
  choose(csv([...good, ',,,', '"No answer?",,,', '"",x,,']));
  root.querySelector('.trivia-batch-name').value = 'Movie <b>Night</b>';
  root.querySelector('.trivia-upload-btn').click();
  const status = root.querySelector('.trivia-upload-status');
  await until(() => status.classList.contains('success'), 'the upload');
  assert.equal(status.textContent, 'Uploaded 12 questions (3 rows skipped)');
  await until(() => root.querySelector('.trivia-batch'), 'the batch row');
  assert.equal(root.querySelector('.trivia-batch-name-text').textContent, 'Movie <b>Night</b>');
  assert.ok(root.querySelector('.trivia-batch-count').textContent.startsWith('12 questions · '));

  choose('not,a,header\nx', 'bad.txt');
  root.querySelector('.trivia-upload-btn').click();
  await until(() => status.classList.contains('error'), 'the refusal');
  assert.equal(status.textContent, 'The first line must be question,answers,hint,category');
  assert.equal(root.querySelector('.trivia-upload-btn').disabled, false);

  server.state.script.triviaBatches = { PATCH: { status: 500, body: { error: 'Database is resting' } } };
  const box = root.querySelector('.trivia-batch-toggle');
  box.checked = false;
  box.dispatchEvent(new window.Event('change'));
  await until(() => !box.disabled && box.checked, 'the toggle put back');
  server.state.script.triviaBatches = null;
  panel.destroy();
  assert.equal(uploadedText(1, [{}]), 'Uploaded 1 question (1 row skipped)');
});

test('the file picker reads "Choose a .csv or .txt file…" on the page, then the chosen file\'s name', () => {
  const root = document.createElement('div');
  document.body.append(root);
  const panel = mountTrivia(root, { code: 'music', emit() {}, manager: () => true, close() {}, pin: null });
  const file = root.querySelector('.trivia-batch-file');
  const picker = file.closest('label');
  assert.ok(picker && file.hidden, 'the field opens from its label');
  const choose = (files) => {
    Object.defineProperty(file, 'files', { value: files, configurable: true });
    file.dispatchEvent(new window.Event('change'));
  };
  assert.equal(picker.textContent, 'Choose a .csv or .txt file…');
  choose([new File(['x'], 'quiz night.csv', { type: 'text/csv' })]);
  assert.equal(picker.textContent, 'quiz night.csv');
  assert.equal(root.querySelector('.trivia-upload-btn').disabled, false);
  choose([]);
  assert.equal(picker.textContent, 'Choose a .csv or .txt file…');
  assert.equal(root.querySelector('.trivia-upload-btn').disabled, true);
  panel.destroy();
});

test('room codes and batch ids are encoded in the paths', async () => {
  const { loadBatches, setBatchEnabled } = await import('../../web/native/games/trivia-batches.js');
  const before = server.log.length;
  await loadBatches('a/b?c');
  await setBatchEnabled('music', '1/../2', true);
  const paths = server.log.slice(before).filter((e) => e.kind === 'http').map((e) => e.path);
  assert.deepEqual(paths, ['/api/rooms/a%2Fb%3Fc/trivia/batches', '/api/rooms/music/trivia/batches/1%2F..%2F2']);
});

test('deleting a batch, resetting the scores and ending the game ask first: refused, nothing is sent or deleted', async (t) => {
  installDom();
  sessionStorage.setItem('zomel_token', server.state.issueToken('admin'));
  const sent = [];
  const root = document.createElement('div');
  document.body.append(root);
  const panel = mountTrivia(root, { code: 'music', emit: (event, data) => sent.push([event, data]), manager: () => true, close() {}, pin: null });
  const dialog = document.getElementById('native-dialog');
  const deletes = () => server.log.filter((e) => e.kind === 'http' && e.method === 'DELETE' && e.path.includes('/trivia/batches/')).length;
  const rows = () => root.querySelectorAll('.trivia-batch').length;
  const answers = [
    ['Cancel', () => document.getElementById('native-dialog-cancel').click(), false],
    ['Escape', () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), false],
    ['a click beside it', () => dialog.click(), false],
    ['OK', () => document.getElementById('native-dialog-ok').click(), true],
  ];
  // [control, the question's title, what a yes sends]
  const controls = [['.trivia-reset-btn', 'Reset Trivia Scores', 'trivia-reset-scores'], ['.trivia-end-btn', 'End Trivia', 'trivia-end']];
  panel.onState({ channelCode: 'music', active: true, scores: {}, currentQuestion: null });
  for (const [how, answer, yes] of answers) {
    await t.test(how, async () => {
      for (const [control, title, event] of controls) {
        sent.length = 0;
        root.querySelector(control).click();
        await until(() => dialog.style.display === '', `the question of ${control}`);
        assert.equal(document.getElementById('native-dialog-title').textContent, title);
        answer();
        await until(() => dialog.style.display === 'none', 'the answer');
        await new Promise(setImmediate);
        assert.deepEqual(sent, yes ? [[event, { code: 'music' }]] : [], `${title}: ${how}`);
      }
      // The batch: upload one, then the bin.
      root.querySelector('.trivia-manage-btn').click();
      await until(() => root.querySelector('.trivia-batches .trivia-empty, .trivia-batches .trivia-batch'), 'the list');
      if (!rows()) {
        const file = root.querySelector('.trivia-batch-file');
        Object.defineProperty(file, 'files', { value: [new File([csv(['"Q?","A",,General'])], 'one.csv', { type: 'text/csv' })], configurable: true });
        file.dispatchEvent(new window.Event('change'));
        root.querySelector('.trivia-upload-btn').click();
        await until(() => rows() === 1, 'the uploaded batch');
      }
      const before = deletes();
      root.querySelector('.trivia-batch-delete').click();
      await until(() => dialog.style.display === '', 'the delete question');
      assert.equal(document.getElementById('native-dialog-title').textContent, 'Delete Batch');
      answer();
      await until(() => dialog.style.display === 'none', 'the answer');
      if (yes) await until(() => deletes() === before + 1 && root.querySelector('.trivia-batches .trivia-empty'), 'the batch gone');
      else await new Promise(setImmediate);
      assert.equal(deletes(), before + (yes ? 1 : 0));
      assert.equal(rows(), yes ? 0 : 1);
      root.querySelector('.trivia-back-btn').click();
    });
  }
  panel.destroy();
});

test('a batch\'s box turns it off and on at the server, a refusal is told in the server\'s words, and a nameless upload takes its file\'s name', async () => {
  const { notifications, resetNotifications } = await import('../../web/native/state/notifications.js');
  resetNotifications();
  const root = document.createElement('div');
  document.body.append(root);
  const panel = mountTrivia(root, { code: 'music', emit() {}, manager: () => true, close() {}, pin: null });
  root.querySelector('.trivia-manage-btn').click();
  await until(() => root.querySelector('.trivia-batches .trivia-empty, .trivia-batches .trivia-batch'), 'the list');
  const file = root.querySelector('.trivia-batch-file');
  Object.defineProperty(file, 'files', { value: [new File([csv(['"Q?","A",,General'])], 'pub quiz.csv', { type: 'text/csv' })], configurable: true });
  file.dispatchEvent(new window.Event('change'));
  root.querySelector('.trivia-batch-name').value = '   ';
  root.querySelector('.trivia-upload-btn').click();
  const rowOf = () => [...root.querySelectorAll('.trivia-batch')].find((r) => r.querySelector('.trivia-batch-name-text').textContent === 'pub quiz.csv');
  await until(rowOf, 'the batch row');
  const stored = server.state.triviaBatches.get('music').find((b) => b.name === 'pub quiz.csv');
  assert.equal(stored.name, 'pub quiz.csv', 'no name of its own: the file\'s');
  assert.equal(root.querySelector('.trivia-upload-status').textContent, 'Uploaded 1 question');

  const row = rowOf();
  const box = row.querySelector('.trivia-batch-toggle');
  for (const checked of [false, true]) {
    box.checked = checked;
    box.dispatchEvent(new window.Event('change'));
    await until(() => stored.enabled === checked && !box.disabled, `the batch ${checked ? 'on' : 'off'} at the server`);
    assert.equal(row.classList.contains('off'), !checked);
  }
  server.state.script.triviaBatches = { PATCH: { status: 500, body: { error: 'Database is resting' } } };
  box.checked = false;
  box.dispatchEvent(new window.Event('change'));
  await until(() => !box.disabled && box.checked, 'the box put back');
  assert.equal(notifications.list[0].message, 'Database is resting');
  assert.equal(stored.enabled, true);
  server.state.script.triviaBatches = { PATCH: { status: 500, body: {} } };
  box.checked = false;
  box.dispatchEvent(new window.Event('change'));
  await until(() => !box.disabled && box.checked && notifications.list.length === 2, 'the box put back again');
  assert.equal(notifications.list[0].message, 'Failed to update batch', 'no words of the server: the client\'s own');
  server.state.script.triviaBatches = null;
  panel.destroy();
});
