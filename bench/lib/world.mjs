// What every measurement of bench/run runs in: the test chat server on a free port (in place of the
// build's origins), a private X display with its map watcher, the loopback host that serves the
// build to Chromium, and the three subjects started on them.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../tests/server/server.mjs';
import { startDisplay, tempHome } from '../../tests/e2e/support/desktop.mjs';
import { startBrowserHost } from './browser-host.mjs';
import { appSubject, bareSubject, chromiumSubject, setDeadProxy, setServerMapping } from './subjects.mjs';
import { timeline } from './timeline.mjs';
import { startXWatch } from './xwatch.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = path.resolve(root, process.env.QV_BUILD_DIR || 'build');
export const APP_INDEX = 'app://localhost/index.html';
// An empty page of the loopback host, the floor a window of each engine costs.
export const BLANK_PATH = '__bench/blank.html';

// The programs bench/run builds; names: the ones this measurement needs.
export function binaries(names = ['app', 'noassets', 'bare', 'xwatch']) {
  const all = {
    app: path.join(buildDir, 'quelvane'),
    noassets: path.join(buildDir, 'bench', 'quelvane_noassets'),
    bare: path.join(buildDir, 'bench', 'bench_engine'),
    xwatch: path.join(buildDir, 'bench', 'bench_xwatch'),
  };
  const bin = Object.fromEntries(names.map((n) => [n, all[n]]));
  for (const b of Object.values(bin)) if (!fs.existsSync(b)) throw new Error(`${b} is missing: run bench/run, which builds it`);
  return bin;
}

// cleanups: what is started here is pushed on it, to be stopped in reverse order by the caller.
export async function startWorld({ bin, dist = path.join(buildDir, 'dist'), cleanups }) {
  // What each subject's page does first: the chat server sees its version check arrive. It takes a
  // free port; the engines' host rules put it in place of the build's allowed origins.
  const chat = await startServer({ port: 0 });
  cleanups.push(() => chat.close());
  setServerMapping(chat.url);
  const versionChecks = timeline('the version check');
  const push = chat.log.push.bind(chat.log);
  chat.log.push = (e) => {
    if (e.path === '/api/native/version') versionChecks.add({ at: process.hrtime.bigint() });
    return push(e);
  };
  const home = () => {
    const h = tempHome('qv-bench-');
    cleanups.push(() => fs.rmSync(h, { recursive: true, force: true }));
    return h;
  };

  await setDeadProxy();
  const display = await startDisplay();
  cleanups.push(() => display.stop());
  const xwatch = await startXWatch(bin.xwatch, display.display);
  cleanups.push(() => xwatch.stop());
  const shownTimes = timeline('show_main_window');
  const host = await startBrowserHost({
    dist,
    serverUrl: chat.url,
    commands: { show_main_window: () => { shownTimes.add({ at: process.hrtime.bigint() }); return null; } },
    onCreateWindow: (label, url) => host.openWindow?.(label, url),
  });
  cleanups.push(() => host.close());
  const subjects = {
    app: appSubject({ binary: bin.app, xwatch }),
    ...(bin.bare ? { bare: bareSubject({ binary: bin.bare, xwatch }) } : {}),
    chromium: chromiumSubject({ host, shownTimes }),
  };
  const isMainPage = (s) => (s.key === 'chromium' ? (u) => u === `${host.url}/index.html` : (u) => u === APP_INDEX);
  // The blank page's address as a page of each subject names it (Chromium's double resolves it on the host).
  const blankUrl = (s) => (s.key === 'chromium' ? BLANK_PATH : `${host.url}/${BLANK_PATH}`);
  return { chat, display, xwatch, host, subjects, versionChecks, shownTimes, home, isMainPage, blankUrl };
}
