// Plugs the administration features into the window: the members directory and role assignment,
// the subscriptions and audit-log windows, the settings window's Admin pages and the managers.
import { provide } from '../core/seams.js';
import { clientState } from '../state/client-state.js';
import { popoutKind } from '../startup/window-kind.js';
import { byId } from '../util/dom.js';
import { hasWindowFactory } from '../windows/window-factory.js';
import { openAuditLogs as openAuditWindow, openMembers, openSubscriptions as openSubsWindow } from '../windows/openers.js';
import { registerPopoutView } from '../home/popout-views.js';
import { openAuditLogs, startAuditLogs } from './audit-logs.js';
import { openSubscriptionsPanel, startSubscriptionsPanel } from './subscriptions-panel.js';
import { load as loadDirectory, openMembersDirectory, startMembersDirectory } from './members-directory.js';
import { bindMemberActions } from './member-actions.js';
import { bindRoleAssign } from './role-assign.js';

const panelViews = { members: () => openMembersDirectory(), subscriptions: () => openSubscriptionsPanel() };

// In a window without the window factory the panels open in the page itself.
const inPageOr = (popout, inPage) => () => (hasWindowFactory() ? popout() : inPage());
export const openSubscriptionsAnywhere = inPageOr(openSubsWindow, openSubscriptionsPanel);
export const openAuditLogsAnywhere = inPageOr(openAuditWindow, openAuditLogs);

export function registerPanelView(kind, open) {
  panelViews[kind] = open;
}

export function startAdmin({ openRoleManager } = {}) {
  startMembersDirectory();
  bindMemberActions();
  bindRoleAssign({ reloadDirectory: () => { if (clientState.me) loadDirectory(false); }, openRoleManager });
  startSubscriptionsPanel();
  startAuditLogs();
  registerPopoutView('auditlogs', openAuditLogs);
  provide({ drawPanelView: (kind) => panelViews[kind]?.() });
  byId('home-link-subscriptions')?.addEventListener('click', () => openSubscriptionsAnywhere());
  byId('home-link-logs')?.addEventListener('click', () => openAuditLogsAnywhere());
  byId('home-members-btn')?.addEventListener('click', () => {
    if (hasWindowFactory() && popoutKind() !== 'members') openMembers();
    else openMembersDirectory();
  });
}
