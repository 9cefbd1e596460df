// The bridge the Color Studio script works through: its own functions, run with the client's
// state and helpers as their receiver.
import { seams } from '../core/seams.js';
import { MUTED, userColour } from '../util/colour.js';
import { escapeHtml } from '../util/escape.js';
import { clientState } from './client-state.js';

export function colourStudioBridge(studio = globalThis.QVColorStudio) {
  if (!studio || typeof studio !== 'object') return null;
  const bridge = Object.create(studio);
  Object.assign(bridge, {
    _escapeHtml: escapeHtml,
    _getUserColor: (user) => userColour(user) || MUTED,
    _refreshServicesModal: () => seams.refreshServicesModal(),
    _getMaxFloatModalZ: () => seams.roomsTopZ(),
    _ncOnPerksChanged: () => seams.onPerksChanged(),
    _ncOnMyColorChanged: () => seams.onMyColorChanged(),
  });
  Object.defineProperties(bridge, {
    user: { get: () => clientState.me },
    socket: { get: () => clientState.socket },
    _serviceCatalog: { get: () => clientState.serviceCatalog },
    _mySubscription: { get: () => clientState.subscriptions.user },
  });
  // Calls the studio's function of that name on the bridge; nothing when the studio lacks it.
  bridge.call = (name, ...args) => (typeof studio[name] === 'function' ? studio[name].apply(bridge, args) : undefined);
  return bridge;
}
