// What other features may use of My Connections: closing its view and choosing its tab.
export { closeConnectionsView, selectTab } from './connections.js';
