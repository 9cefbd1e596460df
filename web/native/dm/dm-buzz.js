// The buzz: sending with its cooldown, acknowledgement and rollback, the buzz line, and the effect of
// a received one (the native window shaken in a pop-out, the window's classes elsewhere).
import { framework } from '../host/framework.js';
import { emitAck } from '../net/ack.js';
import { isConnected } from '../net/socket.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { flashWindow, shakeWindow } from '../windows/popout-windows.js';
import { ask, currentWindow } from '../windows/window-factory.js';
import { appendLine } from './dm-list.js';
import { dmPart, dms, dmState, inDmPopout, isFocusedHere } from './dm-registry.js';
import { isLocked, showUnreadDot } from './dm-window.js';

export const BUZZ_COOLDOWN_MS = 5000;
export const BUZZ_ACK_MS = 6000;
const SENT_CLASS_MS = 500;
const EFFECT_MS = 700;

const buzzRecord = (fromId, fromName) => ({ id: `buzz-${Date.now()}`, user_id: fromId, username: fromName || 'Someone',
  content: '⚡ BUZZ!', is_buzz: true, created_at: new Date().toISOString() });

export async function sendBuzz(code) {
  const st = dmState(code);
  if (isLocked(code) || Date.now() < st.buzzCooldownUntil) return false;
  st.buzzCooldownUntil = Date.now() + BUZZ_COOLDOWN_MS;
  const me = clientState.me || {};
  const line = appendLine(code, buzzRecord(me.id, me.display_name || me.displayName || me.username));
  const button = dmPart(code, 'buzz-btn');
  if (button) {
    button.classList.add('buzz-sent');
    button.disabled = true;
    setTimeout(() => button.classList.remove('buzz-sent'), SENT_CLASS_MS);
  }
  const fail = (reason) => {
    st.buzzCooldownUntil = 0;
    if (button) button.disabled = false;
    line?.remove();
    notice(reason, 'warning');
    return false;
  };
  if (!isConnected()) return fail('Not connected — buzz not sent');
  const { answer, timedOut } = await emitAck(clientState.socket, 'dm-buzz', { code }, BUZZ_ACK_MS);
  if (timedOut) return fail('Buzz timed out — try again');
  if (!answer || typeof answer !== 'object' || answer.ok === false) {
    return fail(answer && typeof answer === 'object' && typeof answer.error === 'string' && answer.error ? answer.error : "Buzz didn't go through — try again");
  }
  setTimeout(() => { if (button) button.disabled = false; }, BUZZ_COOLDOWN_MS);
  return true;
}

function cssShake(el) {
  if (!el) return;
  el.classList.remove('dm-buzz-shake', 'dm-buzz-flash');
  void el.offsetWidth;  // one reflow restarts the animations
  el.classList.add('dm-buzz-shake', 'dm-buzz-flash');
  setTimeout(() => el.classList.remove('dm-buzz-shake', 'dm-buzz-flash'), EFFECT_MS);
}

// In a pop-out the native window moves; the flash stays on the page.
export function buzzEffect(code) {
  const el = dms.windows.get(code);
  const win = inDmPopout() ? currentWindow() : null;
  if (win && typeof win.outerPosition === 'function') {
    if (el) {
      el.classList.remove('dm-buzz-flash');
      void el.offsetWidth;
      el.classList.add('dm-buzz-flash');
      setTimeout(() => el.classList.remove('dm-buzz-flash'), EFFECT_MS);
    }
    shakeWindow(win);
  } else {
    cssShake(el);
  }
}

// A buzz that reached this conversation's pop-out.
export async function receiveBuzzHere(code, fromId, fromName) {
  const win = currentWindow();
  const st = dmState(code);
  if (win && await ask(win, 'isMinimized')) {
    appendLine(code, buzzRecord(fromId, fromName));
    if (!isFocusedHere(code)) {
      st.unreadCount += 1;
      showUnreadDot(code);
    }
    const critical = framework()?.window?.UserAttentionType?.Critical ?? 1;
    try { await win.requestUserAttention(critical); } catch { /* ignored */ }
    return;
  }
  buzzEffect(code);
  appendLine(code, buzzRecord(fromId, fromName));
  if (win) flashWindow(win);
}
