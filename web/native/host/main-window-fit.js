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

export async function fitMainWindow() {
  if (isPopout()) return;
  const win = currentWindow();
  if (!win) return;
  await Promise.race([document.fonts ? document.fonts.ready : Promise.resolve(), sleep(1500)]);
  await frame();
  await frame();
  const card = SCREENS.map(byId).find(isShown)?.querySelector('.auth-card');
  if (!card) return;
  const rect = card.getBoundingClientRect();
  if (!rect.width || !rect.height) return;
  const factor = await zoomFactor(win);
  const screenW = Math.floor((screen.availWidth || 1280) * factor);
  const screenH = Math.floor((screen.availHeight || 800) * factor);
  const width = Math.min(Math.ceil(rect.width * factor), screenW - 16);
  const height = Math.min(Math.ceil(rect.height * factor), screenH - 16);
  try { await win.setSize(logicalSize(width, height)); } catch { /* ignored */ }
  try { await win.center(); } catch { /* ignored */ }
}
