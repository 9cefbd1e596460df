// Plugs the economy into the client: the wallet, gifts, the services shop, name colours, the
// leaderboard and the access checks, with their events, seams, pop-out views and home buttons.
import { provide, seams } from '../core/seams.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { onServerEvent } from '../net/events/features.js';
import { clientState } from '../state/client-state.js';
import { colourStudioBridge } from '../state/colour-studio-bridge.js';
import { byId } from '../util/dom.js';
import { startAccess } from './access.js';
import { startGifts } from './gift-popout.js';
import { openLeaderboardView, redrawLeaderboard, showLeaderboard } from './leaderboard.js';
import { fetchRankings, onRankingsApplied, startRankings } from './patrons.js';
import { startShop } from './services-shop.js';
import { openWalletView, startWallet } from './wallet.js';

const isMe = (id) => !!clientState.me && id !== undefined && id !== null && String(clientState.me.id) === String(id);

function startNameColours() {
  onServerEvent('my-namecolor', (p) => { colourStudioBridge()?.call('_onMyNameColor', p); });
  onServerEvent('namecolor-gradients', (p) => { globalThis.QVNameGradients?.setAll(p); });
  onServerEvent('user-sub-updated', (p) => {
    globalThis.QVNameGradients?.onSubUpdated(p);
    colourStudioBridge()?.call('_ncOnSubUpdated', p);
    if (isMe(p.userId)) seams.drawHomeHeader();
  });
}

// Member lists of the floating room windows show patron badges and ranks.
function onNewRankings() {
  redrawLeaderboard();
  for (const code of seams.openRoomCodes()) seams.renderMemberList(code);
}

export function startEconomy() {
  provide({ loadRankings: fetchRankings });
  startRankings();
  onRankingsApplied(onNewRankings);
  startWallet();
  startGifts();
  startShop();
  startNameColours();
  startAccess();
  registerPopoutView('wallet', openWalletView);
  registerPopoutView('leaderboard', openLeaderboardView);
  byId('home-leaderboard-btn')?.addEventListener('click', () => showLeaderboard());
}
