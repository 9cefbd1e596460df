// The home screen's quick actions, the controls of the My Connections window, and the links to the
// server's own pages anywhere in the page.
import { closeConnectionsView, selectTab } from '../connections/index.js';
import { openExternal } from '../host/open-external.js';
import { ServerPicker } from '../net/server-picker.js';
import { byId } from '../util/dom.js';
import { openConnections } from '../windows/openers.js';
import { currentWindow, quiet } from '../windows/window-factory.js';

const SERVER_PAGES = {
  'data-open-privacy': '/privacy',
  'data-open-guidelines': '/guidelines',
  'data-open-account-deletion': '/account_deletion',
  'data-open-terms': '/terms',
  'data-open-refund': '/refund',
};

const openServerPage = (path) => openExternal(`${ServerPicker.base}${path}`);

function onServerPageClick(e) {
  const target = e.target.closest?.(Object.keys(SERVER_PAGES).map((a) => `[${a}]`).join(','));
  if (!target) return;
  e.preventDefault();
  const attr = Object.keys(SERVER_PAGES).find((a) => target.hasAttribute(a));
  openServerPage(SERVER_PAGES[attr]);
}

function bindConnectionsWindow() {
  byId('connections-modal-min')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  byId('connections-modal-close')?.addEventListener('click', closeConnectionsView);
  const modal = byId('connections-modal');
  modal?.addEventListener('click', (e) => { if (e.target === modal) closeConnectionsView(); });
  for (const b of document.querySelectorAll('.connections-tab')) b.addEventListener('click', () => selectTab(b.dataset.tab));
  byId('connections-guidelines-btn')?.addEventListener('click', () => openServerPage('/guidelines'));
}

let bound = false;

export function bindHomeActions() {
  if (bound) return;
  bound = true;
  byId('home-open-connections-btn')?.addEventListener('click', () => openConnections());
  bindConnectionsWindow();
  document.addEventListener('click', onServerPageClick);
}
