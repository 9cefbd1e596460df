// What Chromium runs the web client on: the build's dist folder served from loopback with the
// framework test double written into every page, talking to the test hub over one WebSocket per
// page (calls, answers and events), as the application's pages talk over their message channel; and
// an empty page, what a window costs in any engine before a page of ours is in it.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { createHub } from '../../tests/e2e/support/double-hub.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const doubleScript = fs.readFileSync(path.join(here, '../../tests/e2e/support/framework-double.js'), 'utf8');

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml', '.woff2': 'font/woff2',
  '.ttf': 'font/ttf', '.otf': 'font/otf' };

// Runs first in every page, as the real interface does at document creation.
const pageScript = `<script>
${doubleScript}
window.__FRAMEWORK_DOUBLE_LABEL__ = new URLSearchParams(location.search).get('__label') || 'main';
(() => {
  const ws = new WebSocket('ws://' + location.host + '/__bench/channel?label=' +
    encodeURIComponent(window.__FRAMEWORK_DOUBLE_LABEL__));
  const opened = new Promise((resolve) => { ws.onopen = resolve; });
  const pending = new Map();
  let next = 1;
  ws.onmessage = (m) => {
    const d = JSON.parse(m.data);
    if (d.event) return window.__frameworkDoubleDeliver(d.event);
    pending.get(d.id)?.(d.answer);
    pending.delete(d.id);
  };
  window.__frameworkDoubleCall = (msg) => opened.then(() => new Promise((resolve) => {
    const id = next++;
    pending.set(id, resolve);
    ws.send(JSON.stringify({ id, msg }));
  }));
})();
installFrameworkDouble();
</script>`;

// options: { dist, serverUrl, commands, onCreateWindow(label, url) }
export async function startBrowserHost({ dist, serverUrl, commands, onCreateWindow }) {
  let base = '';
  const hub = createHub({
    serverUrl,
    commands,
    onCreateWindow: (label, opts) => {
      const rel = String(opts.url || 'index.html').replace(/^\/+/, '');
      onCreateWindow?.(label, `${base}/${rel}${rel.includes('?') ? '&' : '?'}__label=${encodeURIComponent(label)}`);
    },
  });

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/__bench/blank.html') {
      res.writeHead(200, { 'Content-Type': TYPES['.html'], 'Cache-Control': 'no-store' });
      res.end('<!DOCTYPE html><meta charset="utf-8"><title>blank</title>');
      return;
    }
    const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
    const file = path.join(dist, path.normalize(rel));
    if (!file.startsWith(dist + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const type = TYPES[path.extname(file)] || 'application/octet-stream';
    res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    if (file.endsWith('.html')) {
      res.end(fs.readFileSync(file, 'utf8').replace(/<head>/i, `<head>${pageScript}`));
    } else {
      fs.createReadStream(file).pipe(res);
    }
  });
  const channels = new WebSocketServer({ noServer: true });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname !== '/__bench/channel') return socket.destroy();
    channels.handleUpgrade(req, socket, head, (ws) => {
      const detach = hub.attach({ label: url.searchParams.get('label'), deliver: (event) => ws.send(JSON.stringify({ event })) });
      ws.on('close', detach);
      ws.on('message', async (data) => {
        const { id, msg } = JSON.parse(String(data));
        ws.send(JSON.stringify({ id, answer: await hub.handle(msg) }));
      });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  return {
    url: base,
    hub,
    // A new browser starts with its main window only. The hub outlives each browser, and a label of
    // the last one's windows still listed would make the client bring that window forward instead of
    // opening it, so the window would never appear.
    forgetWindows() {
      for (const label of [...hub.windows.keys()]) if (label !== 'main') hub.windows.delete(label);
    },
    close: () => new Promise((resolve) => {
      for (const ws of channels.clients) ws.terminate();
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}
