// Plugs the administration features into the window: the members directory and role assignment,
// the subscriptions and audit-log windows, the settings window's Admin pages and the managers.
import { provide } from '../core/seams.js';
import { clientState } from '../state/client-state.js';
import { popoutKind } from '../startup/window-kind.js';
import { byId } from '../util/dom.js';
import { hasWindowFactory } from '../windows/window-factory.js';
import { openMembers } from '../windows/openers.js';
import { load as loadDirectory, openMembersDirectory, startMembersDirectory } from './members-directory.js';
import { bindMemberActions } from './member-actions.js';
import { bindRoleAssign } from './role-assign.js';

const panelViews = { members: () => openMembersDirectory() };

export function registerPanelView(kind, open) {
  panelViews[kind] = open;
}

export function startAdmin({ openRoleManager } = {}) {
  startMembersDirectory();
  bindMemberActions();
  bindRoleAssign({ reloadDirectory: () => { if (clientState.me) loadDirectory(false); }, openRoleManager });
  provide({ drawPanelView: (kind) => panelViews[kind]?.() });
  byId('home-members-btn')?.addEventListener('click', () => {
    if (hasWindowFactory() && popoutKind() !== 'members') openMembers();
    else openMembersDirectory();
  });
}
