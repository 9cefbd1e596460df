// The shared helper of the classic page scripts: escaping, the builders, relative time and the
// authorised request, as tables of cases.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { pageTracker } from './support/wait.mjs';
import { pageWithScripts } from './support/page-scripts.mjs';

const pages = pageTracker();
afterEach(() => pages.closeAll());

async function kit({ html = '<!DOCTYPE html><html><body></body></html>', before } = {}) {
  const win = await pageWithScripts({ html, scripts: ['js/page-kit.js'], before });
  pages.keep(win);
  return win;
}

test('escaping, the builders and relative time', async () => {
  const win = await kit();
  const K = win.PageKit;
  for (const [value, want] of [[`<b a="1">'&'</b>`, '&lt;b a=&quot;1&quot;&gt;&#39;&amp;&#39;&lt;/b&gt;'], [null, ''],
    [undefined, ''], [0, '0'], ['plain', 'plain']]) {
    assert.equal(K.escapeHtml(value), want, String(value));
  }

  const e = K.el('p', 'a b', '<i>x</i>');
  assert.deepEqual([e.tagName, e.className, e.textContent, e.children.length], ['P', 'a b', '<i>x</i>', 0], 'text stays text');
  for (const text of [undefined, null]) assert.equal(K.el('span', '', text).textContent, '', String(text));
  assert.equal(K.el('span', '', 5).textContent, '5');
  const b = K.button('go', 'Go', 'Go there');
  assert.deepEqual([b.type, b.className, b.textContent, b.title], ['button', 'go', 'Go', 'Go there']);
  assert.equal(K.button('x', 'X').hasAttribute('title'), false);
  const host = win.document.body;
  const notices = [K.flash(host, 'n-flash', '<b>saved</b>'), K.flash(host, 'n-flash', 'failed', true)];
  assert.deepEqual(notices.map((n) => [n.className, n.textContent, n.parentNode === host]),
    [['n-flash', '<b>saved</b>', true], ['n-flash error', 'failed', true]]);

  const now = Date.parse('2026-05-01T12:00:00Z');
  const ago = (ms) => now - ms;
  const MIN = 60000;
  const DAY = 24 * 60 * MIN;
  const cases = [
    [ago(0), {}, 'just now'], [ago(59999), {}, 'just now'], [now + 5 * MIN, {}, 'just now'], [ago(MIN), {}, '1m ago'],
    [ago(59 * MIN), {}, '59m ago'], [ago(60 * MIN), {}, '1h ago'], [ago(DAY - 1), {}, '23h ago'], [ago(DAY), {}, '1d ago'],
    [ago(30 * DAY - 1), {}, '29d ago'], [ago(30 * DAY), {}, new win.Date(ago(30 * DAY)).toLocaleDateString()],
    [new Date(ago(3 * MIN)).toISOString(), {}, '3m ago'], ['not a time', {}, ''], [NaN, {}, ''], [undefined, {}, ''],
    [ago(5 * MIN), { spaced: true }, '5 min ago'], [ago(3 * 60 * MIN), { spaced: true }, '3 h ago'],
    [ago(400 * DAY), { spaced: true, dateAfterDays: Infinity }, '400 d ago'], [ago(8 * DAY), { dateAfterDays: 7 },
      new win.Date(ago(8 * DAY)).toLocaleDateString()],
  ];
  for (const [value, options, want] of cases) {
    assert.equal(K.relativeTime(value, { now, ...options }), want, `${value} ${JSON.stringify(options)}`);
  }
});

test('the authorised request: token, body, answers and refusals', async () => {
  const win = await kit();
  const K = win.PageKit;
  const sent = [];
  let reply;
  win.fetch = async (url, init) => {
    sent.push({ url, init });
    if (reply instanceof Error) throw reply;
    return { ok: reply.status < 300, status: reply.status, json: async () => { if (reply.text) throw new SyntaxError('not JSON'); return reply.body; } };
  };
  const cases = [
    ['a GET with the token', { token: 'tok' }, { status: 200, body: { a: 1 } },
      { ok: true, status: 200, body: { a: 1 } }, { method: 'GET', auth: 'Bearer tok', type: undefined, body: undefined }],
    ['a POST of JSON', { method: 'POST', token: 'tok', body: { n: 2 } }, { status: 201, body: { id: 'x' } },
      { ok: true, status: 201, body: { id: 'x' } }, { method: 'POST', auth: 'Bearer tok', type: 'application/json', body: '{"n":2}' }],
    ['no token: no header', {}, { status: 200, body: { banners: [] } },
      { ok: true, status: 200, body: { banners: [] } }, { method: 'GET', auth: undefined, type: undefined, body: undefined }],
    ['a refusal with its text', { token: 'tok' }, { status: 403, body: { error: 'Not yours' } },
      { ok: false, status: 403, body: { error: 'Not yours' } }, { method: 'GET', auth: 'Bearer tok', type: undefined, body: undefined }],
    ['an answer that is no JSON object', { token: 'tok' }, { status: 200, body: 'text' },
      { ok: true, status: 200, body: {} }, null],
    ['an answer that is no JSON', { token: 'tok' }, { status: 502, text: true },
      { ok: false, status: 502, body: {} }, null],
  ];
  for (const [name, options, answer, want, init] of cases) {
    sent.length = 0;
    reply = answer;
    assert.deepEqual(JSON.parse(JSON.stringify(await K.request('http://s/api', options))), want, name);
    assert.equal(sent[0].init.cache, 'no-store', name);
    if (init) {
      const i = sent[0].init;
      assert.deepEqual({ method: i.method, auth: i.headers.Authorization, type: i.headers['Content-Type'], body: i.body }, init, name);
    }
  }

  const json = [
    [{ status: 200, body: { a: 1 } }, { a: 1 }], [{ status: 403, body: { error: 'Not yours' } }, 'Not yours'],
    [{ status: 500, body: { error: '' } }, 'Request failed (500)'], [{ status: 404, text: true }, 'Request failed (404)'],
  ];
  for (const [answer, want] of json) {
    reply = answer;
    const got = await K.requestJson('http://s/api', { token: 'tok' }).then((b) => JSON.parse(JSON.stringify(b)), (e) => e.message);
    assert.deepEqual(got, want, JSON.stringify(answer));
  }

  reply = new TypeError('Failed to fetch');
  await assert.rejects(K.request('http://s/api', { token: 'tok' }), /Failed to fetch/);
});
