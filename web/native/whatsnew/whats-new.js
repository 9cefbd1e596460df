// What's New in this client: the main window starts VuskWhatsNew after sign-in and keeps the unread
// count on the triggers; the feed itself shows in the "whatsnew" pop-out, mounted into an element
// made for it; staff reach the server's manager page.
import { provide } from '../core/seams.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { openExternal } from '../host/open-external.js';
import { isStaff } from '../state/user-rights.js';
import { token } from '../net/api.js';
import { onSocketCreated } from '../net/socket.js';
import { ServerPicker } from '../net/server-picker.js';
import { popoutKind, queryParam } from '../host/window-kind.js';
import { clientState } from '../state/client-state.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';
import { openPopout } from '../windows/popout-windows.js';
import { popoutSize } from '../windows/popout-options.js';
import { currentWindow, hasWindowFactory, quiet } from '../windows/window-factory.js';

const module_ = () => (typeof globalThis.VuskWhatsNew === 'object' && globalThis.VuskWhatsNew) || null;

export const WHATS_NEW_TITLE = 'What\'s New';

// The server's manager page, with the session in the fragment; a notice without it when no browser opens.
export async function openManager() {
  if (!isStaff(clientState.me)) return false;
  const page = `${ServerPicker.base}/WhatsNew`;
  if (await openExternal(`${page}#token=${encodeURIComponent(token())}`)) return true;
  notice(`Could not open the browser. Link: ${page}`, 'error');
  return false;
}

export function openWhatsNewWindow(tab = '') {
  return openPopout('whatsnew', 'self', { title: WHATS_NEW_TITLE, size: popoutSize('whatsnew'),
    extraQuery: tab ? `&tab=${encodeURIComponent(tab)}` : '' });
}

const common = () => ({
  apiBase: ServerPicker.base,
  getToken: () => token(),
  platform: 'desktop',
  canManage: isStaff(clientState.me),
  openManager,
  openLink: (url) => openExternal(url),
});

let followingSockets = false;

export function startWhatsNew() {
  const W = module_();
  if (!W || popoutKind()) return;
  W.init({ ...common(), getSocket: () => clientState.socket,
    openWindow: hasWindowFactory() ? (tab) => openWhatsNewWindow(tab) : undefined });
  if (!followingSockets) onSocketCreated(() => module_()?.rebind?.());
  followingSockets = true;
}

// The pop-out's own view: an element of its own, the feed in it, the window closing once it is seen.
export function mountWhatsNewView() {
  const W = module_();
  if (!W || document.getElementById('whats-new-window')) return null;
  const el = document.createElement('div');
  el.id = 'whats-new-window';
  el.className = 'whats-new-window native-content';
  document.body.append(el);
  const win = currentWindow();
  const view = W.mountWindow(el, { ...common(), getSocket: () => clientState.socket, tab: queryParam('tab') || '',
    onClose: () => quiet(() => win?.close()),
    onMinimize: () => quiet(() => win?.minimize()) });
  // The window connects after its view is up: publications are followed from its first socket on.
  onSocketCreated(() => view?.rebind?.());
  return view;
}

function onTriggerClick(e) {
  const t = e.target.closest?.('[data-whats-new-trigger]');
  if (!t) return;
  e.preventDefault();
  module_()?.open(t.getAttribute('data-whats-new-trigger') || '');
}

export function startWhatsNewFeature() {
  provide({ startWhatsNew });
  registerPopoutView('whatsnew', mountWhatsNewView);
  if (typeof document === 'undefined' || popoutKind()) return;
  document.addEventListener('click', onTriggerClick);
  byId('home-link-announcements')?.addEventListener('click', () => openManager());
}
