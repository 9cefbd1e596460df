// The content-security policy of the application's pages: scripts only from the application
// itself, plus the exact inline scripts and handler attributes its own pages carry.
import crypto from 'node:crypto';
import { JSDOM } from 'jsdom';

export const hashSource = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Hashes of a page's inline scripts and of its inline event-handler attributes, as the engine
// hashes them (the script's text; the attribute's value after the markup's own escapes).
export function inlineHashes(html) {
  const { document } = new JSDOM(html).window;
  const scripts = [];
  const handlers = [];
  for (const s of document.querySelectorAll('script:not([src])')) scripts.push(hashSource(s.textContent));
  for (const el of document.querySelectorAll('*')) {
    for (const a of el.attributes) if (/^on/i.test(a.name)) handlers.push(hashSource(a.value));
  }
  return { scripts, handlers };
}

// The policy: no plug-ins, no <base>, scripts from 'self' and the given hashes. Handler
// hashes need 'unsafe-hashes', which lets exactly those attributes run and nothing else inline.
// blob: and 'wasm-unsafe-eval' let the call window run the segmentation library from the bytes it
// checked against their build-time digests (only the page's own code can make a blob address).
export function contentSecurityPolicy({ fileHashes = [], scripts = [], handlers = [] }) {
  const unique = (list) => [...new Set(list)];
  const sources = ["'self'", 'blob:', "'wasm-unsafe-eval'", ...(handlers.length ? ["'unsafe-hashes'"] : []),
    ...unique([...fileHashes, ...scripts, ...handlers])];
  return `script-src ${sources.join(' ')}; object-src 'none'; base-uri 'none'`;
}
