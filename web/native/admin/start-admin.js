// Plugs the administration features into the window: the members directory and role assignment,
// the subscriptions and audit-log windows, the settings window's Admin pages and the managers.
import { onHook, provide } from '../core/seams.js';
import { openExternal } from '../host/open-external.js';
import { openReports } from '../home/index.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { closeSettings } from '../settings/index.js';
import { clientState } from '../state/client-state.js';
import { ServerPicker } from '../net/server-picker.js';
import { popoutKind } from '../host/window-kind.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';
import { hasWindowFactory } from '../windows/window-factory.js';
import { openAuditLogs as openAuditWindow, openMembers, openSubscriptions as openSubsWindow } from '../windows/openers.js';
import { initAdminSettings, startAdminPanel } from './admin-panel.js';
import { openAuditLogs, startAuditLogs } from './audit-logs.js';
import { startCreateAccount } from './create-account.js';
import { startForceUpdate } from './force-update.js';
import { startGatekeeper } from './gatekeeper.js';
import { bindMemberActions } from './member-actions.js';
import { load as loadDirectory, openMembersDirectory, startMembersDirectory } from './members-directory.js';
import { bindRoleAssign } from './role-assign.js';
import { openRoleManager, rolesUpdated, startRoleManager } from './role-manager.js';
import { openSubscriptionsPanel, startSubscriptionsPanel } from './subscriptions-panel.js';
import { loadTurn, startTurnSection } from './turn-section.js';
import { startManagers } from './managers.js';

const panelViews = { members: () => openMembersDirectory(), subscriptions: () => openSubscriptionsPanel() };

// In a window without the window factory the panels open in the page itself.
const inPageOr = (popout, inPage) => () => (hasWindowFactory() ? popout() : inPage());
export const openSubscriptionsAnywhere = inPageOr(openSubsWindow, openSubscriptionsPanel);
export const openAuditLogsAnywhere = inPageOr(openAuditWindow, openAuditLogs);

// Top-level rooms that are not conversations, for the room pickers of the admin tools.
export const topRooms = () => (Array.isArray(clientState.channels) ? clientState.channels : [])
  .filter((c) => c && !c.is_dm && (c.parent_id === null || c.parent_id === undefined) && typeof c.code === 'string');

async function openManageServices() {
  const page = `${ServerPicker.base}/ManageServices`;
  if (await openExternal(`${page}#token=${encodeURIComponent(token())}`)) return;
  notice(`Could not open the browser. Link: ${page}`, 'error');
}

export function startAdmin() {
  startMembersDirectory();
  bindMemberActions();
  bindRoleAssign({ reloadDirectory: () => { if (clientState.me) loadDirectory(false); }, openRoleManager });
  startSubscriptionsPanel();
  startAuditLogs();
  registerPopoutView('auditlogs', openAuditLogs);
  startAdminPanel({ closeWindow: closeSettings });
  startRoleManager();
  startCreateAccount();
  startGatekeeper();
  startForceUpdate({ rooms: topRooms });
  startTurnSection();
  startManagers({ rooms: topRooms });
  onHook('adminSettingsOpened', (me) => { if (me.isAdmin) loadTurn(); });
  provide({ drawPanelView: (kind) => panelViews[kind]?.(), initAdminSettings });
  onServerEvent('roles-updated', rolesUpdated);
  byId('home-members-btn')?.addEventListener('click', () => {
    if (hasWindowFactory() && popoutKind() !== 'members') openMembers();
    else openMembersDirectory();
  });
  byId('view-all-members-btn')?.addEventListener('click', () => (hasWindowFactory() ? openMembers() : openMembersDirectory()));
  byId('home-link-subscriptions')?.addEventListener('click', () => openSubscriptionsAnywhere());
  byId('home-link-logs')?.addEventListener('click', () => openAuditLogsAnywhere());
  byId('services-manage-subs-btn')?.addEventListener('click', () => openSubscriptionsAnywhere());
  byId('services-manage-items-btn')?.addEventListener('click', openManageServices);
  byId('settings-open-audit-logs-btn')?.addEventListener('click', () => openAuditLogsAnywhere());
  byId('settings-open-reports-btn')?.addEventListener('click', () => openReports());
}
