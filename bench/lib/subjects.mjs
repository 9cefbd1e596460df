// The three things measured, each started the same way on the same display: this application,
// the bare engine, and Chromium in --app mode. launch() gives { child, port, shown, stop }, where
// shown settles with the monotonic time (ns) at which the main window counted as shown.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { allowedOrigins, freePort, isolatedEnv } from '../../tests/e2e/support/desktop.mjs';
import { stopTree } from './proc.mjs';

export const MAIN_SIZE = [384, 488];
export const POPOUT_SIZE = [480, 640];

// Requests off this machine (the page's web-font stylesheet) go to a proxy where nothing listens,
// so they fail at once in every engine, online or not; loopback never uses a proxy.
let deadProxy = null;
export async function setDeadProxy() {
  deadProxy = `http://127.0.0.1:${await freePort()}`;
}

// The build's allowed origins answer from the test chat server on its free port, in every engine.
let serverRules = null;
export function setServerMapping(serverUrl) {
  const to = new URL(serverUrl).host;
  serverRules = allowedOrigins().map((o) => `MAP ${new URL(o).host} ${to}`).join(', ');
}

// A HOME of its own for everything the process writes, and no engine flags from outside.
// flags: engine switches of the benchmark's own (fake media devices, process-model trials).
function baseEnv(display, home, flags = []) {
  const env = isolatedEnv(display, home);
  env.QTWEBENGINE_CHROMIUM_FLAGS = [`--proxy-server=${deadProxy}`, `--host-resolver-rules="${serverRules}"`, ...flags].join(' ');
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  return env;
}

function started(child, extra) {
  child.stdout?.resume();
  child.stderr?.resume();
  return { child, ...extra, stop: () => stopTree(child) };
}

// A Qt WebEngine program; the main window is the first one of that title and process mapped.
async function launchQt({ binary, args = [], title, display, home, devtools, xwatch, flags }) {
  const port = devtools ? await freePort() : null;
  const env = baseEnv(display, home, flags);
  if (port) env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  const t0 = process.hrtime.bigint();
  // The same moment on the wall clock, which the page's performance.timeOrigin is on.
  const wall0 = performance.timeOrigin + performance.now();
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const shown = xwatch.first((m) => m.pid === child.pid && m.name === title, t0).then((m) => m.at);
  return started(child, { t0, wall0, port, shown });
}

export function appSubject({ binary, xwatch }) {
  return {
    key: 'app',
    launch: ({ display, home, devtools, flags }) => launchQt({ binary, title: 'Quelvane', display, home, devtools, xwatch, flags }),
  };
}

// urls: the pages of its windows, the first one the main window.
export function bareSubject({ binary, xwatch }) {
  return {
    key: 'bare',
    launch: ({ display, home, devtools, urls = [] }) =>
      launchQt({ binary, args: urls, title: 'bench-engine', display, home, devtools, xwatch }),
  };
}

// host: the browser host (its hub answers the double); the main window counts as shown when its
// page asks for show_main_window, as the application's page does. Windows the page creates open
// as further --app windows of the same browser.
export function chromiumSubject({ host, shownTimes }) {
  let current = null;
  const flags = (dir, port, size, url, more = []) => [...more,
    `--user-data-dir=${dir}`, '--no-first-run', '--no-default-browser-check', '--disable-sync',
    '--disable-component-update', '--disable-background-networking', '--password-store=basic',
    `--proxy-server=${deadProxy}`, `--host-resolver-rules=${serverRules}`,
    `--window-size=${size.join(',')}`, ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ...(port ? [`--remote-debugging-port=${port}`] : []), `--app=${url}`,
  ];
  host.openWindow = (label, url) => {
    if (!current) return;
    const extra = spawn('/usr/bin/chromium', flags(current.dir, null, POPOUT_SIZE, url),
      { env: current.env, stdio: 'ignore' });
    extra.on('error', () => {});
  };
  return {
    key: 'chromium',
    async launch({ display, home, devtools, flags: more = [] }) {
      const port = devtools ? await freePort() : null;
      const env = baseEnv(display, home);
      const dir = path.join(home, 'chromium-profile');
      host.forgetWindows();
      const t0 = process.hrtime.bigint();
      const child = spawn('/usr/bin/chromium', flags(dir, port, MAIN_SIZE, `${host.url}/index.html`, more),
        { env, stdio: ['ignore', 'pipe', 'pipe'] });
      current = { dir, env };
      const shown = shownTimes.after(t0);
      const launched = started(child, { t0, port, shown });
      const stop = launched.stop;
      launched.stop = async () => { current = null; await stop(); };
      return launched;
    },
  };
}
