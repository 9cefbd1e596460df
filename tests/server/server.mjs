// The local test chat server: a test peer and the target of scripts/run's demo mode, bound to
// 127.0.0.1 only. Features live in routes/*.mjs; each exports register(ctx).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Server as IoServer } from 'socket.io';
import { createState } from './state.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  res.end(text);
}

// Pages of the application and test pages on loopback may call; nothing else gets CORS headers.
export function isAllowedOrigin(origin) {
  if (origin === 'app://localhost') return true;
  try {
    const u = new URL(origin);
    return (u.protocol === 'http:' || u.protocol === 'https:') &&
      (u.hostname === '127.0.0.1' || u.hostname === 'localhost' || u.hostname === '[::1]') && u.pathname === '/';
  } catch {
    return false;
  }
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', () => resolve(Buffer.alloc(0)));
  });
}

const pathKey = (p) => (p instanceof RegExp ? String(p) : p);

// A second handler for a route would never run (the first match answers), and a string path that an
// earlier pattern matches is just as dead: both are faults of the route files, refused at start.
function checkRoute(routes, method, path, from) {
  for (const r of routes) {
    if (r.method !== '*' && method !== '*' && r.method !== method) continue;
    if (pathKey(r.path) === pathKey(path) || (r.path instanceof RegExp && typeof path === 'string' && r.path.test(path))) {
      throw new Error(`route ${method} ${pathKey(path)} of ${from} is already handled by ${r.method} ${pathKey(r.path)} of ${r.from}`);
    }
  }
}

// options: { port = 0, seed = true }
export async function startServer(options = {}) {
  const routes = [];  // { method, path (string or RegExp), handler, from }
  let registering = '';  // who registers: the route file whose register() runs, later a test
  const connectionHandlers = [];
  const middlewares = [];  // io handshake checks: (socket) => error text or null
  const eventHandlers = new Map();  // socket event -> { handler: (socket, payload) => ack value, from }
  const eventFilters = [];  // (socket, event, payload) => null | { skip: true } | { delayMs }
  const log = [];  // { kind: 'http' | 'socket', method, path, event, headers, body, at }
  const state = createState({ seed: options.seed !== false });

  const ctx = {
    state,
    log,
    // Registers an HTTP handler: handler({ req, res, url, body, json, params }) may return an
    // object { status, body, headers } or write to res itself and return undefined.
    route(method, pathOrRe, handler) {
      checkRoute(routes, method, pathOrRe, registering);
      routes.push({ method, path: pathOrRe, handler, from: registering });
    },
    // The bearer check of HTTP routes: { user, token } when the request carries a live session token.
    bearer(req) {
      const token = (/^Bearer (.+)$/.exec(req.headers.authorization || '') || [])[1];
      const user = token ? state.userByToken(token) : null;
      return user ? { user, token } : null;
    },
    onConnection(fn) { connectionHandlers.push(fn); },
    onHandshake(fn) { middlewares.push(fn); },
    // Registers the one handler of a socket event (a second would replace it, by file order, so it
    // throws); its (awaited) return value answers the acknowledgement when the client asked for one.
    // Filters may hold an event back or delay it.
    onEvent(name, handler) {
      const had = eventHandlers.get(name);
      if (had) throw new Error(`socket event "${name}" of ${registering} is already handled by ${had.from}`);
      eventHandlers.set(name, { handler, from: registering });
    },
    onEventFilter(fn) { eventFilters.push(fn); },
    // Commands that route modules offer to tests (drop, refuse, ...).
    commands: {},
    // Whether the demo data are seeded.
    seeded: options.seed !== false,
    io: null,
    url: '',
  };

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const origin = req.headers.origin;
    const cors = origin && isAllowedOrigin(origin) ? {
      'Access-Control-Allow-Origin': origin,
      'Access-Control-Allow-Credentials': 'true',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
      'Access-Control-Max-Age': '600',
      Vary: 'Origin',
    } : {};
    for (const [k, v] of Object.entries(cors)) res.setHeader(k, v);
    if (req.method === 'OPTIONS') { res.writeHead(204); res.end(); return; }
    if (url.pathname.startsWith('/socket.io/')) return;  // handled by Socket.IO

    const raw = await readBody(req);
    let json;
    try { json = raw.length ? JSON.parse(raw.toString('utf8')) : undefined; } catch { json = undefined; }
    log.push({ kind: 'http', method: req.method, path: url.pathname, query: url.search,
      headers: { ...req.headers }, body: raw.toString('utf8'), at: Date.now() });

    for (const r of routes) {
      if (r.method !== '*' && r.method !== req.method) continue;
      let params = null;
      if (typeof r.path === 'string') { if (r.path !== url.pathname) continue; params = {}; }
      else { const m = r.path.exec(url.pathname); if (!m) continue; params = m.groups || {}; }
      try {
        const out = await r.handler({ req, res, url, body: raw, json, params, ctx });
        if (out === undefined || res.writableEnded || res.headersSent) return;
        if (out === 'hang') return;  // never answer
        const { status = 200, body = {}, headers = {}, raw: rawBody } = out;
        if (rawBody !== undefined) {
          res.writeHead(status, headers);
          res.end(rawBody);
        } else {
          sendJson(res, status, body, headers);
        }
      } catch (e) {
        sendJson(res, 500, { error: String(e && e.message || e) });
      }
      return;
    }
    sendJson(res, 404, { error: 'Not found' });
  });
  // Idle connections stay until the client lets go: a server that closes them itself can do so
  // just as a client in the same busy process sends its next request on one, which then fails.
  server.keepAliveTimeout = 0;

  const io = new IoServer(server, {
    transports: ['websocket'],
    cors: { origin: (origin, cb) => cb(null, !origin || isAllowedOrigin(origin)), credentials: true },
    allowRequest: (req, cb) => cb(null, !req.headers.origin || isAllowedOrigin(req.headers.origin)),
  });
  ctx.io = io;
  io.use((socket, next) => {
    for (const check of middlewares) {
      const error = check(socket);
      if (error) {
        log.push({ kind: 'socket', event: 'refused', auth: socket.handshake.auth, error, at: Date.now() });
        return next(new Error(error));
      }
    }
    next();
  });
  io.on('connection', (socket) => {
    log.push({ kind: 'socket', event: 'connection', sid: socket.id, auth: socket.handshake.auth, at: Date.now() });
    socket.onAny(async (event, ...args) => {
      const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
      const payload = args[0];
      log.push({ kind: 'socket', event, payload, sid: socket.id, auth: socket.handshake.auth, ack: !!ack, at: Date.now() });
      let delayMs = 0;
      for (const filter of eventFilters) {
        const verdict = filter(socket, event, payload);
        if (verdict?.skip) return;
        if (verdict?.delayMs) delayMs = Math.max(delayMs, verdict.delayMs);
      }
      if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
      const handler = eventHandlers.get(event)?.handler;
      let answer;
      try {
        answer = handler ? await handler(socket, payload, ctx) : undefined;
      } catch (e) {
        answer = { success: false, error: String(e && e.message || e) };
      }
      if (ack && socket.connected) ack(answer === undefined ? { success: true } : answer);
    });
    socket.on('disconnect', (reason) => {
      log.push({ kind: 'socket', event: 'disconnect', reason, sid: socket.id, auth: socket.handshake.auth, at: Date.now() });
    });
    for (const fn of connectionHandlers) fn(socket);
  });

  const routeDir = path.join(here, 'routes');
  const files = fs.readdirSync(routeDir).filter((f) => f.endsWith('.mjs')).sort();
  for (const f of files) {
    const mod = await import(pathToFileURL(path.join(routeDir, f)).href);
    registering = `routes/${f}`;
    if (typeof mod.register === 'function') await mod.register(ctx);
  }
  registering = 'a test';

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, '127.0.0.1', resolve);
  });
  const port = server.address().port;
  ctx.url = `http://127.0.0.1:${port}`;

  return {
    port,
    url: ctx.url,
    state,
    log,
    io,
    ctx,
    commands: ctx.commands,
    async close() {
      io.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
