// Which window this page runs in: the main window, or a pop-out of the kind named by the query.
export const PANEL_KINDS = ['rooms', 'connections', 'addfriend', 'leaderboard', 'wallet', 'settings', 'editprofile',
  'roominvite', 'members', 'services', 'gift', 'profile', 'dmcall', 'subscriptions', 'auditlogs', 'whatsnew'];
// Every kind a pop-out of this page can be: the room, conversation, stream and room-tool windows, then the panels.
export const POPOUT_KINDS = ['dm', 'room', 'cam', 'screen', 'karaoke', 'viewers', 'music', 'ntt', 'trivia', ...PANEL_KINDS];

const query = () => new URLSearchParams(typeof location === 'undefined' ? '' : location.search);

// The "popout" parameter, or null in the main window.
export const popoutKind = () => query().get('popout');
export const isPopout = () => popoutKind() !== null;
export const isPanelPopout = () => PANEL_KINDS.includes(popoutKind());
export const queryParam = (name) => query().get(name);
