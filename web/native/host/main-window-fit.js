// Fits the main window to the card of the screen it shows and centres it.
import { currentWindow, logicalSize } from './framework.js';
import { isPopout } from './window-kind.js';
import { byId, isShown, nextFrame as frame, sleep } from '../util/dom.js';

const SCREENS = ['update-gate-screen', 'auth-screen', 'home-screen'];

async function zoomFactor(win) {
  let scale = 1;
  try { scale = Number(await win.scaleFactor()) || 1; } catch { /* counts as 1 */ }
  const f = (globalThis.devicePixelRatio || 1) / scale;
  return f > 1.01 ? Math.min(f, 3) : 1;
}

// A window call whose answer nobody waits for; its failure is ignored.
function send(call) {
  try {
    Promise.resolve(call()).catch(() => {});
  } catch { /* ignored */ }
}

// Resolves once the window's size and place are asked for. The shell takes one page's calls in the
// order they were sent, so a call sent after this one (the show that follows the first fit) finds
// the window sized and centred without waiting for these answers.
export async function fitMainWindow() {
  if (isPopout()) return;
  const win = currentWindow();
  if (!win) return;
  // Asked at once: the answer comes while the page lays itself out.
  const zoom = zoomFactor(win);
  await Promise.race([document.fonts ? document.fonts.ready : Promise.resolve(), sleep(1500)]);
  await frame();
  await frame();
  const card = SCREENS.map(byId).find(isShown)?.querySelector('.auth-card');
  if (!card) return;
  const rect = card.getBoundingClientRect();
  if (!rect.width || !rect.height) return;
  const factor = await zoom;
  const screenW = Math.floor((screen.availWidth || 1280) * factor);
  const screenH = Math.floor((screen.availHeight || 800) * factor);
  const width = Math.min(Math.ceil(rect.width * factor), screenW - 16);
  const height = Math.min(Math.ceil(rect.height * factor), screenH - 16);
  send(() => win.setSize(logicalSize(width, height)));
  send(() => win.center());
}

// The flag face (css/style.css) heads the page's font stacks. Until it has loaded, the engine lays
// out every size and weight of those stacks with a stand-in font that it asks the system's font
// service for, one blocking call each: a good part of the sign-in card's first layout, which stands
// between the version check's answer and the window shown. Loaded while the client starts, the face
// is in before the card is laid out.
export function loadFlagFace() {
  const fonts = globalThis.document?.fonts;
  if (typeof fonts?.load === 'function') fonts.load('1em "Twemoji Country Flags"', '\u{1F1E6}').catch(() => {});
}
