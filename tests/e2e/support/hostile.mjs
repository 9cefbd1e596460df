// Support of the hostile-input tests: every command name from the command tables themselves, a
// stand-in for the system's opener that records what it was handed, windows of the running
// application opened on given pages, and what a document's channel brought it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCapabilities } from '../../../tools/capabilities.mjs';
import { hostileScript } from '../../server/routes/hostile.mjs';
import { attach, createWindowExpr, waitFor } from './desktop.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// The native commands, read from the router's own table, and every framework command key of
// the capability table (its other keys are the guarded native commands): a command added to
// either is called too.
export function allCommands() {
  const router = fs.readFileSync(path.join(root, 'src', 'shell', 'router.cpp'), 'utf8');
  const table = router.slice(router.indexOf('kTable = {'), router.indexOf('return kTable;'));
  const native = [...table.matchAll(/^\s*\{"([a-z_]+)",\s*\{(?:true|false)\b/gm)].map((m) => m[1]);
  const framework = [...loadCapabilities(path.join(root, 'config')).keys()].filter((k) => k.startsWith('plugin:'));
  return { native, framework, all: [...native, ...framework] };
}

// A folder with an xdg-open that writes each address it gets to a log: what the opener handed
// to the system. env() is the launch environment that puts it first on the search path.
export function fakeOpener() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-opener-'));
  const log = path.join(dir, 'opened.log');
  fs.writeFileSync(log, '');
  fs.writeFileSync(path.join(dir, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$QV_TEST_OPENED_LOG"\n', { mode: 0o755 });
  return {
    env: () => ({ PATH: `${dir}:${process.env.PATH}`, QV_TEST_OPENED_LOG: log }),
    opened: () => fs.readFileSync(log, 'utf8').split('\n').filter(Boolean),
  };
}

let windowCount = 0;

// Opens a window of the application from its main window and attaches to it. `url` is an
// application page (relative) or a remote address; a marker query tells the window apart.
export async function openWindow(main, port, { label, url }) {
  const n = ++windowCount;
  const marked = `${url}${url.includes('?') ? '&' : '?'}qvw=${n}`;
  const made = await main.evaluate(createWindowExpr(label, { url: marked, title: label, width: 400, height: 300 }));
  if (made !== 'created') throw new Error(`window ${label}: ${made}`);
  const page = await attach(port, new RegExp(`[?&]qvw=${n}(&|$)`));
  await page.client.Page.enable();
  await waitFor(() => page.evaluate('document.readyState === "complete"'), { what: `${label} loaded` });
  return page;
}

// Puts the recorder into the document a page shows now. For a document of the application it
// waits for the framework's own channel first, so that the recorder sits in front of it.
export async function recordChannel(page) {
  return page.evaluate(`(async () => {
    if (window.__FRAMEWORK__) await window.__FRAMEWORK__.core.invoke('plugin:app|version').catch(() => {});
    ${hostileScript}
    return window.__hostile.transport;
  })()`);
}

// Everything the document's channel brought it apart from its own answers (empty without one).
export const foreignMessages = (page) => page.evaluate('window.__hostile ? window.__hostile.foreign() : []');

// Every command, called by hand from the document a page shows now: [{ cmd, reached, reply }].
export async function callEverything(page, cmds) {
  await recordChannel(page);
  return page.evaluate(`window.__hostile.callAll(${JSON.stringify(cmds)})`);
}

export { refusal } from './double-hub.mjs';
