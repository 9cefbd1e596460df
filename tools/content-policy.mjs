// The content-security policy of each of the application's pages: scripts only from the application
// itself, plus the exact inline scripts and handler attributes the page carries, and of everything
// else a page may reach, only what that page needs.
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

// What each page reaches beyond itself. A key with a query is the policy of that page when its
// address carries the query (the window kind that loads it), in place of the page's own.
//   servers: requests and sockets to the chat servers; players: frames of the outside players,
//   which this build serves from the chat servers (its player page and its stand-ins for the
//   services); fontService: the web-font service's style sheet; workers: the screen crop's timer,
//   a worker from a blob address; segmenter: the call window's background blur, a library run from
//   the blob addresses of the bytes it checked, with its WebAssembly.
export const PAGE_NEEDS = {
  '/index.html': { servers: true, players: true, fontService: true, workers: true },
  '/index.html?popout=dmcall': { servers: true, players: true, fontService: true, workers: true, segmenter: true },
  '/toast.html': {},
  '/auth-notice.html': {},
  '/extlink.html': {},
  '/av-settings.html': {},
  '/sound-card.html': {},
};

const FONT_SERVICE = 'https://fonts.googleapis.com';
// Pictures, sound and video, and the fonts of chat text, come from wherever a message, a profile or
// the server's font list names them.
const MEDIA = ["'self'", 'data:', 'blob:', 'http:', 'https:'];

// A server origin's socket address: ws for http, wss for https.
export const socketOrigin = (origin) => origin.replace(/^http(s?):/i, (_, s) => `ws${s}:`);

// The policy of one page. servers: the chat server origins of the build.
export function contentSecurityPolicy({ fileHashes = [], scripts = [], handlers = [], needs = {}, servers = [] }) {
  const unique = (list) => [...new Set(list)];
  const script = ["'self'", ...(needs.segmenter ? ['blob:', "'wasm-unsafe-eval'"] : []),
    ...(handlers.length ? ["'unsafe-hashes'"] : []), ...unique([...fileHashes, ...scripts, ...handlers])];
  const list = (sources) => (sources.length ? unique(sources).join(' ') : "'none'");
  const connect = needs.servers ? ["'self'", ...servers, ...servers.map(socketOrigin), ...(needs.segmenter ? ['blob:'] : [])] : [];
  const directives = [
    ['script-src', script.join(' ')],
    ['object-src', "'none'"],
    ['base-uri', "'none'"],
    ['default-src', "'self'"],
    ['connect-src', list(connect)],
    ['frame-src', list(needs.players ? servers : [])],
    ['form-action', "'none'"],
    ['img-src', MEDIA.join(' ')],
    ['media-src', MEDIA.join(' ')],
    ['font-src', MEDIA.join(' ')],
    ['style-src', ["'self'", "'unsafe-inline'", ...(needs.fontService ? [FONT_SERVICE] : [])].join(' ')],
    ...(needs.workers ? [['worker-src', "'self' blob:"]] : []),
  ];
  return directives.map(([name, value]) => `${name} ${value}`).join('; ');
}

// Every page's policy: [{ key, query, policy }], the entries with a query first. pages: key -> HTML
// (a build without pages, such as the benchmarks' empty asset table, has no policies).
export function pagePolicies({ pages, fileHashes, servers, needs = PAGE_NEEDS }) {
  const out = [];
  for (const [entry, need] of Object.entries(needs)) {
    const [key, query = ''] = entry.split('?');
    if (!(key in pages)) continue;
    out.push({ key, query, policy: contentSecurityPolicy({ fileHashes, ...inlineHashes(pages[key]), needs: need, servers }) });
  }
  const missing = Object.keys(pages).filter((k) => !out.some((p) => p.key === k));
  if (missing.length) throw new Error(`no policy for ${missing.join(', ')}`);
  return out.sort((a, b) => Number(!a.query) - Number(!b.query));
}
