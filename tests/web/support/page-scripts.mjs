// Runs the page's classic feature scripts in a jsdom window, with storage seeded before they start;
// and the modules of the page scripts built from web/native, a copy for each page.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { JSDOM } from 'jsdom';
import { root, mainPage, exposeWindow } from './dom.mjs';

let copies = 0;

// A module of web/native as a newly loaded page has it: a copy of its own, with no state left from an
// earlier page of the test (the modules it imports are shared).
export const pageModule = (rel) => import(`${pathToFileURL(path.join(root, 'web', 'native', rel))}?page=${++copies}`);

const source = (name) => fs.readFileSync(path.join(root, 'web', name), 'utf8');

// options: { html (the main page by default), scripts: ['js/theme-init.js', ...], local, session, before(win),
// start(win) }. start is a page script built from modules (web/native): it runs after the classic
// scripts, with the window behind the globals the modules read, as the page's last script does.
// Resolves once the document is parsed, so scripts that start on DOMContentLoaded have started.
export async function pageWithScripts({ html = mainPage(), scripts = [], local = {}, session = {}, before, start,
  url = 'http://127.0.0.1/index.html' } = {}) {
  const dom = new JSDOM(html, { url, runScripts: 'outside-only', pretendToBeVisual: true });
  const win = dom.window;
  for (const [k, v] of Object.entries(local)) win.localStorage.setItem(k, v);
  for (const [k, v] of Object.entries(session)) win.sessionStorage.setItem(k, v);
  if (before) before(win);
  for (const s of scripts) win.eval(source(s));
  if (start) start(exposeWindow(win));
  if (win.document.readyState === 'loading') {
    await new Promise((resolve) => win.document.addEventListener('DOMContentLoaded', resolve, { once: true }));
  }
  return win;
}

// The scripts a page names, in its order, as paths under web/.
export const scriptsOf = (html) => [...html.matchAll(/<script src="([^"]+)"/g)].map((m) => m[1]);

export const click = (win, el) => el.dispatchEvent(new win.MouseEvent('click', { bubbles: true, cancelable: true }));
export const key = (win, el, k, extra = {}) =>
  el.dispatchEvent(new win.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
