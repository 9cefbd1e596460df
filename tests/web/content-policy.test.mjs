// The pages' content-security policy: what is hashed of inline code, and the policy's shape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { contentSecurityPolicy, inlineHashes } from '../../tools/content-policy.mjs';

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

test('the policy: self, the hashes once each, and unsafe-hashes only for handler attributes', () => {
  assert.equal(contentSecurityPolicy({ fileHashes: ["'sha256-a'"], scripts: ["'sha256-b'", "'sha256-a'"] }),
    "script-src 'self' blob: 'wasm-unsafe-eval' 'sha256-a' 'sha256-b'; object-src 'none'; base-uri 'none'");
  assert.equal(contentSecurityPolicy({ handlers: ["'sha256-c'"] }),
    "script-src 'self' blob: 'wasm-unsafe-eval' 'unsafe-hashes' 'sha256-c'; object-src 'none'; base-uri 'none'");
});
