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
  return exposeWindow(win, globals);
}

// Puts a jsdom window behind the globals the client modules use, and the further names given; returns it.
export function exposeWindow(win, globals = []) {
  for (const name of [...GLOBALS, ...globals]) {
    Object.defineProperty(globalThis, name, { value: name === 'window' ? win : win[name], configurable: true, writable: true });
  }
  return win;
}

// A press of a mouse button on el as a user's: pointer and mouse down and up, then the click (the
// primary button) or the context menu (the secondary one). jsdom has no PointerEvent: the pointer
// events are mouse events of those names. Returns the last event, to read defaultPrevented.
export function press(el, { button = 0, clientX = 0, clientY = 0 } = {}) {
  const win = el.ownerDocument.defaultView;
  const at = { bubbles: true, cancelable: true, composed: true, button, buttons: button === 2 ? 2 : 1, clientX, clientY };
  el.dispatchEvent(new win.MouseEvent('pointerdown', at));
  el.dispatchEvent(new win.MouseEvent('mousedown', at));
  if (button === 2) {
    const menu = new win.MouseEvent('contextmenu', at);
    el.dispatchEvent(menu);
    el.dispatchEvent(new win.MouseEvent('pointerup', { ...at, buttons: 0 }));
    el.dispatchEvent(new win.MouseEvent('mouseup', { ...at, buttons: 0 }));
    return menu;
  }
  el.dispatchEvent(new win.MouseEvent('pointerup', { ...at, buttons: 0 }));
  el.dispatchEvent(new win.MouseEvent('mouseup', { ...at, buttons: 0 }));
  const click = new win.MouseEvent('click', { ...at, buttons: 0 });
  el.dispatchEvent(click);
  return click;
}
