// Puts a jsdom window behind the globals the client modules use (document, storage, location, ...).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const mainPage = () => fs.readFileSync(path.join(root, 'web', 'index.html'), 'utf8');

const GLOBALS = ['window', 'document', 'localStorage', 'sessionStorage', 'location', 'getComputedStyle',
  'requestAnimationFrame', 'screen', 'Event', 'KeyboardEvent', 'MouseEvent', 'HTMLElement'];

// html: the markup (the main page by default, without running its scripts); scripts: page scripts
// (paths under web/) run in the window first; globals: further names of the window that the modules
// under test use as globals (MutationObserver, navigator, ...). Returns the window.
export function installDom({ html = mainPage(), url = 'http://127.0.0.1/index.html', scripts = [], globals = [] } = {}) {
  const dom = new JSDOM(html, { url, pretendToBeVisual: true, ...(scripts.length ? { runScripts: 'outside-only' } : {}) });
  const win = dom.window;
  for (const s of scripts) win.eval(fs.readFileSync(path.join(root, 'web', s), 'utf8'));
  for (const name of [...GLOBALS, ...globals]) {
    Object.defineProperty(globalThis, name, { value: name === 'window' ? win : win[name], configurable: true, writable: true });
  }
  return win;
}
