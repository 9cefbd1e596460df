// What other features may use of My Connections: closing its view and choosing its tab. The notification
// centre's own reports open My Connections on its reports tab through the seam `openMyReports`.
export { closeConnectionsView, selectTab } from './connections.js';
