// The entry sequence of the main window and of pop-outs, the home start and the blank-window guard.
import { seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { session } from '../state/storage.js';
import { askAppVersion, startCheck, startPeriodicCheck } from '../update/update-gate.js';
import { safe } from '../util/safe.js';
import { ServerPicker } from '../net/server-picker.js';
import { isPopout } from '../host/window-kind.js';
import { sleep } from '../util/dom.js';

const BLANK_GUARD_MS = 20000;
const SESSION_WAIT_MS = 1500;

export async function homeStart() {
  if (typeof window.initThemeSwitcher === 'function') safe(window.initThemeSwitcher, 'auth-theme-bar');
  safe(seams.fillRememberedAccounts);
  safe(seams.checkServerStatus);
  const tokenText = session.get('zomel_token');
  const userText = session.get('zomel_user');
  if (!tokenText || !userText) return;
  let user;
  try {
    user = JSON.parse(userText);
  } catch {
    user = undefined;
  }
  if (user && typeof user === 'object') await safe(seams.enterSignedInHome, user);
  // A record this window cannot read says nothing of the main window's session: it decides.
  else await safe(seams.endSession);
}

// Any of the page's containers shown (the terms reader is hidden by its class, not inline).
function hasDrawnView() {
  for (const el of document.body.children) {
    if (el.tagName === 'SCRIPT' || el.id === 'tou-modal') continue;
    if (el.style.display !== 'none') return true;
  }
  return !!seams.hasGiftWindow();
}

export function startBlankWindowGuard() {
  return setTimeout(async () => {
    if (hasDrawnView()) return;
    const win = currentWindow();
    if (!win) return;
    let visible = false;
    try { visible = await win.isVisible(); } catch { /* a failed query counts as "no" */ }
    if (!visible) return;
    console.warn('pop-out drew nothing within 20 s; closing it');
    win.close().catch(() => {});
  }, BLANK_GUARD_MS);
}

export async function runEntry() {
  safe(seams.startMinimisedReporters);
  if (isPopout()) {
    startBlankWindowGuard();
    await ServerPicker.ready;
    await Promise.race([seams.waitForSession(), sleep(SESSION_WAIT_MS)]);
    await homeStart();
    return;
  }
  // Asked while the server is chosen, so that the version check waits for nothing more once it is.
  const version = askAppVersion();
  await ServerPicker.ready;
  await startCheck(version);
  await homeStart();
  startPeriodicCheck();
}
