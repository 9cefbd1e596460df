// HTTP conventions: paths on the server base, the asset-URL rule, the bearer header and JSON bodies.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { api, apiUrl, assetUrl } from '../../web/native/net/api.js';
import { agreedBody, answerOf, apiAt, readJson } from '../../web/native/net/http.js';
import { MessageRenderer } from '../../web/native/messages/renderer.js';
import { ServerPicker } from '../../web/native/net/server-picker.js';

beforeEach(() => {
  installDom();
  ServerPicker.base = 'https://chat.example//';
});

test('asset URLs', () => {
  const cases = [
    ['', ''], [null, ''], [undefined, ''],
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'], ['http://cdn.example/a.png', 'http://cdn.example/a.png'],
    ['/uploads/a.png', 'https://chat.example/uploads/a.png'], ['uploads/a.png', 'https://chat.example/uploads/a.png'],
    ['HTTPS://cdn.example/A.png', 'HTTPS://cdn.example/A.png'], ['Http://cdn.example/a.png', 'Http://cdn.example/a.png'],
    ['javascript:alert(1)', 'https://chat.example/javascript:alert(1)'],
    ['//evil.example/x', 'https://chat.example//evil.example/x'],
  ];
  for (const [v, expected] of cases) assert.equal(assetUrl(v), expected, String(v));
  assert.equal(apiUrl('/api/version'), 'https://chat.example/api/version');
});

test('requests carry the bearer token when asked and stored, and JSON bodies with their type', async () => {
  const seen = [];
  globalThis.fetch = async (url, init) => { seen.push({ url, init }); return { ok: true, json: async () => ({}) }; };
  await api('/api/services', { auth: true });
  sessionStorage.setItem('zomel_token', 'abc');
  await api('/api/services', { auth: true });
  await api('/api/auth/login', { method: 'POST', json: { username: 'demo', password: 'x' } });
  assert.equal(seen[0].init.headers.Authorization, undefined);
  assert.equal(seen[1].init.headers.Authorization, 'Bearer abc');
  assert.equal(seen[2].init.headers.Authorization, undefined, 'sign-in sends no token');
  assert.equal(seen[2].init.headers['Content-Type'], 'application/json');
  assert.equal(seen[2].init.body, '{"username":"demo","password":"x"}');
  assert.equal(seen[2].url, 'https://chat.example/api/auth/login');

  // A page script handed its server and token sends those, never the window's own.
  seen.length = 0;
  await apiAt('http://other.example/api/announcements', { token: 'page-token', auth: true });
  await apiAt('http://other.example/api/announcements', { token: '', auth: true });
  assert.deepEqual(seen.map((s) => [s.url, s.init.headers.Authorization]), [
    ['http://other.example/api/announcements', 'Bearer page-token'], ['http://other.example/api/announcements', undefined]]);
});

test('a page script\'s request: a whole address, the token its host gave (none when empty), answers read or refused', async () => {
  const seen = [];
  const answers = [[200, '{"a":1}'], [403, '{"error":"Not yours"}'], [500, 'not json'], [404, '{"error":""}']];
  globalThis.fetch = async (url, init) => {
    seen.push({ url, init });
    const [status, text] = answers[seen.length - 1];
    return new Response(text, { status });
  };
  sessionStorage.setItem('zomel_token', 'stored');
  assert.deepEqual(await answerOf(await apiAt('https://other.example/api/x', { token: 'given', cache: 'no-store' })),
    { ok: true, status: 200, body: { a: 1 } });
  await assert.rejects(agreedBody(await apiAt('https://other.example/api/x', { method: 'PUT', token: '', json: { n: 1 } })),
    { message: 'Not yours' });
  await assert.rejects(agreedBody(await apiAt('https://other.example/api/x', { token: 'given' })), { message: 'Request failed (500)' });
  await assert.rejects(agreedBody(await apiAt('https://other.example/api/x')), { message: 'Request failed (404)' });
  assert.equal(seen[0].url, 'https://other.example/api/x');
  assert.deepEqual(seen[0].init.headers, { Authorization: 'Bearer given' }, 'the given token, not the stored one');
  assert.equal(seen[0].init.cache, 'no-store');
  assert.deepEqual(seen[1].init.headers, { 'Content-Type': 'application/json' }, 'an empty token sends none');
  assert.equal(seen[1].init.body, '{"n":1}');
  assert.deepEqual(seen[3].init.headers, {});
});

test('a body that does not parse reads as an empty object', async () => {
  assert.deepEqual(await readJson({ json: async () => { throw new SyntaxError('bad'); } }), {});
  assert.deepEqual(await readJson({ json: async () => 'text' }), {});
  assert.deepEqual(await readJson({ json: async () => ({ a: 1 }) }), { a: 1 });
});

test('a file card whose address has an upper-case scheme links to that address, not to a path on the server', () => {
  const box = document.createElement('div');
  box.innerHTML = MessageRenderer('[file:report.pdf](HTTPS://files.example/report.pdf|12 KB)');
  assert.equal(box.querySelector('a.file-attachment').getAttribute('href').toLowerCase(), 'https://files.example/report.pdf');
});
