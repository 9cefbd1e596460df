// Window broadcasts that keep every window alike: the theme, the font size and the encryption
// key's wrap secret after a password change; the services window telling the main window that
// subscriptions or the wallet changed; and every pop-out's notices, shown by the main window's bell.
import { emit, emitTo, hasFramework, listen } from '../host/framework.js';
import { isPopout } from '../host/window-kind.js';
import { keyStore } from '../host/key-store.js';
import { clientState } from '../state/client-state.js';
import { handNoticesTo, noticeFrom } from '../state/notice.js';
import { local } from '../state/storage.js';
import { isRecord } from '../util/records.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { windowTheme } from '../windows/popout-windows.js';

const THEME_CHANGED = 'quelvane-theme-changed';
const FONTSIZE_CHANGED = 'quelvane-fontsize-changed';
export const SERVICES_CHANGED = 'quelvane-services-changed';
const E2E_WRAP_CHANGED = 'quelvane-e2e-wrap-changed';
export const NOTICE_RAISED = 'quelvane-notice-raised';

// Called by the theme switcher of any window.
export function quelvaneBroadcastTheme() {
  return emit(THEME_CHANGED, {
    theme: document.documentElement.getAttribute('data-theme') || 'nord',
    nordAccent: local.get('nord_accent'),
    cloudyAccent: local.get('cloudy_accent'),
  });
}

export function onThemeChanged(payload) {
  const theme = payload?.theme;
  if (!theme) return;
  document.documentElement.setAttribute('data-theme', theme);
  local.set('zomel_theme', theme);
  if (payload.nordAccent) local.set('nord_accent', payload.nordAccent);
  if (payload.cloudyAccent) local.set('cloudy_accent', payload.cloudyAccent);
  for (const btn of document.querySelectorAll('.theme-btn')) btn.classList.toggle('active', btn.dataset.theme === theme);
  for (const name of ['zomelRestoreAccent', 'zomelApplyThemeLabel']) {
    if (typeof window[name] === 'function') {
      try { window[name](theme); } catch (e) { console.error(e); }
    }
  }
  const win = currentWindow();
  if (win) quiet(() => win.setTheme(windowTheme(theme)));
}

export function broadcastFontSize(fontsize) {
  return emit(FONTSIZE_CHANGED, { fontsize: String(fontsize ?? '') });
}

export function onFontSizeChanged(payload) {
  if (payload?.fontsize) document.documentElement.setAttribute('data-fontsize', payload.fontsize);
}

// The key backup was wrapped again with a new password: a window that keeps the old wrap secret
// takes the new one, or its next key sync could not unwrap the backup. A window that keeps none
// goes on asking for the password when it needs it.
export function broadcastWrap(wrap, username) {
  return emit(E2E_WRAP_CHANGED, { wrap, username });
}

export function onWrapChanged(payload) {
  const E2E = keyStore();
  const me = clientState.me?.username;
  if (typeof E2E?.recallWrap !== 'function' || typeof me !== 'string' || !me) return;
  if (typeof payload?.username !== 'string' || payload.username.toLowerCase() !== me.toLowerCase()) return;
  if (typeof payload.wrap !== 'string' || !/^[0-9a-f]{64}$/.test(payload.wrap)) return;
  if (E2E.recallWrap(me)) E2E.rememberWrap(payload.wrap, me);
}

export function onServicesChanged() {
  const s = clientState.socket;
  if (isPopout() || !s?.connected) return;
  s.emit('get-my-subscription');
  s.emit('get-wallet-balance');
}

// Only the main window has the bell: a pop-out's notices go there, to that window alone.
function handNoticesToMain() {
  const from = currentWindow()?.label ?? '';
  handNoticesTo(({ message, type }) => emitTo('main', NOTICE_RAISED, { message, type, from }));
}

// The framework's events come only from pages of the application (no other page or frame is given
// its interface), so whatever arrives here a window of this client raised.
function onNoticeRaised(payload) {
  if (isPopout() || !isRecord(payload) || typeof payload.message !== 'string') return false;
  return noticeFrom(payload.from, payload.message, typeof payload.type === 'string' ? payload.type : undefined);
}

export function startBroadcasts() {
  if (typeof window !== 'undefined') window.quelvaneBroadcastTheme = quelvaneBroadcastTheme;
  if (!hasFramework()) return Promise.resolve();
  if (isPopout()) handNoticesToMain();
  else handNoticesTo(null);
  return Promise.all([
    listen(THEME_CHANGED, (e) => onThemeChanged(e?.payload)),
    listen(FONTSIZE_CHANGED, (e) => onFontSizeChanged(e?.payload)),
    listen(SERVICES_CHANGED, () => onServicesChanged()),
    listen(E2E_WRAP_CHANGED, (e) => onWrapChanged(e?.payload)),
    ...(isPopout() ? [] : [listen(NOTICE_RAISED, (e) => onNoticeRaised(e?.payload))]),
  ]);
}
