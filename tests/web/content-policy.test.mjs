// The pages' content-security policies: what is hashed of inline code, and each policy's shape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { contentSecurityPolicy, inlineHashes, pagePolicies } from '../../tools/content-policy.mjs';

const sha = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

test('inline scripts are hashed as written and handler attributes after their escapes', () => {
  const html = `<!DOCTYPE html><html><head><script src="js/a.js"></script>
<script>
  window.x = "é";
</script></head><body><form onsubmit="return false"></form>
<button onclick="go('a', &quot;b&quot;) &amp;&amp; 1" ONMOUSEOVER="x()"></button></body></html>`;
  assert.deepEqual(inlineHashes(html), {
    scripts: [sha('\n  window.x = "é";\n')],
    handlers: [sha('return false'), sha(`go('a', "b") && 1`), sha('x()')],
  });
});

const directives = (policy) => Object.fromEntries(policy.split('; ').map((d) => {
  const [name, ...sources] = d.split(' ');
  return [name, sources.join(' ')];
}));
const SERVERS = ['https://chat.example', 'http://127.0.0.1:47801'];

test('script sources: self, the hashes once each, unsafe-hashes only for handler attributes, blob and wasm only for the segmenter', () => {
  assert.equal(directives(contentSecurityPolicy({ fileHashes: ["'sha256-a'"], scripts: ["'sha256-b'", "'sha256-a'"] }))['script-src'],
    "'self' 'sha256-a' 'sha256-b'");
  assert.equal(directives(contentSecurityPolicy({ handlers: ["'sha256-c'"] }))['script-src'], "'self' 'unsafe-hashes' 'sha256-c'");
  assert.equal(directives(contentSecurityPolicy({ needs: { segmenter: true } }))['script-src'], "'self' blob: 'wasm-unsafe-eval'");
});

test('a page reaches the servers, their sockets and the players only when it needs them; no form goes anywhere', () => {
  const rows = [
    [{}, { 'connect-src': "'none'", 'frame-src': "'none'", 'worker-src': undefined, 'style-src': "'self' 'unsafe-inline'" }],
    [{ servers: true, players: true, fontService: true, workers: true }, {
      'connect-src': "'self' https://chat.example http://127.0.0.1:47801 wss://chat.example ws://127.0.0.1:47801",
      'frame-src': 'https://chat.example http://127.0.0.1:47801',
      'worker-src': "'self' blob:",
      'style-src': "'self' 'unsafe-inline' https://fonts.googleapis.com",
    }],
    [{ servers: true, segmenter: true }, {
      'connect-src': "'self' https://chat.example http://127.0.0.1:47801 wss://chat.example ws://127.0.0.1:47801 blob:",
      'frame-src': "'none'", 'worker-src': undefined, 'style-src': "'self' 'unsafe-inline'",
    }],
  ];
  for (const [needs, expected] of rows) {
    const d = directives(contentSecurityPolicy({ needs, servers: SERVERS }));
    assert.deepEqual(Object.fromEntries(Object.keys(expected).map((k) => [k, d[k]])), expected, JSON.stringify(needs));
    assert.equal(d['form-action'], "'none'");
    assert.equal(d['default-src'], "'self'");
    assert.equal(d['object-src'], "'none'");
    assert.equal(d['img-src'], "'self' data: blob: http: https:");
  }
});

test('every page gets the policy of its own needs and inline code; a page without needs is an error, no pages no policies', () => {
  const pages = { '/a.html': '<script>1</script>', '/b.html': '<p onclick="x()"></p>' };
  const needs = { '/a.html': {}, '/a.html?kind=x': { segmenter: true }, '/b.html': { servers: true } };
  const got = pagePolicies({ pages, fileHashes: [], servers: SERVERS, needs });
  assert.deepEqual(got.map(({ key, query }) => [key, query]), [['/a.html', 'kind=x'], ['/a.html', ''], ['/b.html', '']]);
  assert.ok(got[0].policy.startsWith(`script-src 'self' blob: 'wasm-unsafe-eval' ${sha('1')};`), got[0].policy);
  assert.ok(got[1].policy.startsWith(`script-src 'self' ${sha('1')};`), got[1].policy);
  assert.ok(got[2].policy.startsWith(`script-src 'self' 'unsafe-hashes' ${sha('x()')};`), got[2].policy);
  assert.throws(() => pagePolicies({ pages: { ...pages, '/c.html': '' }, fileHashes: [], servers: SERVERS, needs }), /no policy for \/c\.html/);
  assert.deepEqual(pagePolicies({ pages: {}, fileHashes: [], servers: SERVERS, needs }), []);
});
