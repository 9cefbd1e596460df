// The settings window: the "settings" pop-out (the page's own modal without the window factory),
// opened from the home dock and drawn afresh at every opening; its close and minimise buttons, the
// navigation's scroll and flash, and the redraws when the server answers a change.
import { seams } from '../core/seams.js';
import { openEditProfile } from '../home/index.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { onServerEvent } from '../net/events/features.js';
import { ServerPicker } from '../net/server-picker.js';
import { popoutKind } from '../host/window-kind.js';
import { loadServices, onCatalogLoaded } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { byId, hide, isShown, show } from '../util/dom.js';
import { safe } from '../util/safe.js';
import { openSettings as openSettingsWindow } from '../windows/openers.js';
import { currentWindow, hasWindowFactory, quiet } from '../windows/window-factory.js';
import { bindAccountData } from './account-data.js';
import { bindAppSection, drawAppSection } from './app-update.js';
import { drawBadges } from './badges.js';
import { bindDesktopApp, drawDesktopApp } from './desktop-app.js';
import { applyDisplayPrefs, drawDisplayPrefs } from './display-prefs.js';
import { bindPassword } from './password.js';
import { bindPrivacy, drawPrivacy } from './privacy.js';
import { bindRecovery, closeRecovery, loadRecoveryStatus } from './recovery.js';
import { bindSearch, clearSearch } from './settings-search.js';
import { bindTwoFactor, closeTwoFactor, loadTwoFactorStatus } from './two-factor.js';

const modal = () => byId('native-settings-modal');
const inSettingsPopout = () => popoutKind() === 'settings';
export const settingsShown = () => isShown(modal());

// Every opening reads every section again, from this device and from the server.
export function showSettings() {
  if (!modal() || !clientState.me) return;
  const server = byId('settings-server-url');
  if (server) server.textContent = `Server: ${ServerPicker.base}`;
  show(modal());
  clearSearch();
  for (const step of [drawDisplayPrefs, seams.initSoundsSection, drawPrivacy, drawBadges, loadTwoFactorStatus,
    loadRecoveryStatus, drawDesktopApp, drawAppSection, seams.initAdminSettings]) safe(step);
  if (inSettingsPopout() && !(clientState.serviceCatalog.badge || []).length) {
    safe(async () => { await loadServices(); drawBadges(); });
  }
}

export function openSettings() {
  if (hasWindowFactory() && !inSettingsPopout()) return openSettingsWindow();
  showSettings();
  return Promise.resolve(null);
}

export function closeSettings() {
  closeTwoFactor();
  closeRecovery();
  if (inSettingsPopout()) {
    quiet(() => currentWindow()?.close());
    return;
  }
  hide(modal());
}

function onNavClick(e) {
  const item = e.target.closest?.('.settings-nav-item[data-target]');
  if (!item) return;
  const section = byId(item.dataset.target);
  if (!section) return;
  for (const i of document.querySelectorAll('#settings-nav .settings-nav-item')) i.classList.toggle('active', i === item);
  try { section.scrollIntoView({ behavior: 'smooth', block: 'start' }); } catch { /* not laid out */ }
  section.classList.remove('settings-flash');
  void section.offsetWidth;  // a new reflow lets the flash play again
  section.classList.add('settings-flash');
}

function bindWindow() {
  byId('home-settings-btn')?.addEventListener('click', () => openSettings());
  byId('close-native-settings-btn')?.addEventListener('click', closeSettings);
  byId('settings-modal-min')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  // The in-page modal closes from its backdrop; the pop-out is all window and has none.
  modal()?.addEventListener('click', (e) => { if (e.target === modal() && !inSettingsPopout()) closeSettings(); });
  byId('settings-nav')?.addEventListener('click', onNavClick);
  byId('settings-edit-profile-btn')?.addEventListener('click', () => openEditProfile());
}

export function startSettings() {
  applyDisplayPrefs();
  registerPopoutView('settings', showSettings);
  bindWindow();
  bindSearch();
  bindPrivacy();
  bindPassword();
  bindTwoFactor();
  bindRecovery();
  bindAccountData();
  bindDesktopApp();
  bindAppSection();
  // An open window shows what the server now holds.
  const whenShown = (fn) => () => { if (settingsShown()) fn(); };
  onServerEvent('user-privacy-setting-updated', whenShown(drawPrivacy));
  onServerEvent('session-info', whenShown(drawPrivacy));
  for (const name of ['badge-display-updated', 'my-badge-subscriptions']) onServerEvent(name, whenShown(drawBadges));
  onCatalogLoaded(whenShown(drawBadges));
}
