// The window factory: creates framework windows with the zoom scaling and the macOS title bar applied,
// and looks windows up by label.
import { currentWindow, framework } from '../host/framework.js';
import { machine } from '../host/machine.js';
import { local } from '../state/storage.js';
import { availableScreen, macTitleBar, scaleWindowOptions, zoomFactor } from './popout-options.js';

const webview = () => framework()?.webviewWindow || null;

export const hasWindowFactory = () => typeof webview()?.WebviewWindow === 'function';

let factor = 1;

// The page zoom against the window's scale, at start and after every resize.
async function refreshZoomFactor() {
  let scale = 1;
  try { scale = Number(await currentWindow()?.scaleFactor()) || 1; } catch { /* counts as 1 */ }
  factor = zoomFactor(globalThis.devicePixelRatio || 1, scale);
  return factor;
}
export const currentZoomFactor = () => factor;

export function trackZoomFactor() {
  refreshZoomFactor();
  globalThis.addEventListener?.('resize', () => { refreshZoomFactor(); });
}

// Options as the framework gets them; exported for tests.
export function finalWindowOptions(options, { zoom = factor, platform = machine.platform, screen = availableScreen() } = {}) {
  const scaled = scaleWindowOptions(options, zoom, screen);
  const titled = macTitleBar(scaled, platform, (kind) => local.get(`qv-mac-tl-y:${kind}`));
  return { ...titled, backgroundThrottling: 'disabled' };
}

// Creates a window; resolves with its handle, or null (logged with failText) when it could not be made.
export function createWindow(label, options, failText = 'popout window failed to open') {
  const Ctor = webview()?.WebviewWindow;
  if (typeof Ctor !== 'function') return Promise.resolve(null);
  return new Promise((resolve) => {
    let win;
    try {
      win = new Ctor(label, finalWindowOptions(options));
    } catch (e) {
      console.error(failText, e);
      resolve(null);
      return;
    }
    win.once('framework://created', () => resolve(win));
    win.once('framework://error', (e) => {
      console.error(failText, e?.payload ?? e);
      resolve(null);
    });
  });
}

export async function windowByLabel(label) {
  try { return (await webview()?.getByLabel(label)) || null; } catch { return null; }
}

export async function allWindows() {
  try { return (await framework()?.window?.getAllWindows()) || []; } catch { return []; }
}

export { currentWindow };

const quiet = async (fn) => { try { return await fn(); } catch { return undefined; } };

// Unminimise, show and focus; each step's failure is ignored.
export async function bringForward(win) {
  if (!win) return;
  await quiet(() => win.unminimize());
  await quiet(() => win.show());
  await quiet(() => win.setFocus());
}

// A failed window query counts as "no".
export const ask = async (win, query) => !!(await quiet(() => win[query]()));
export { quiet };
