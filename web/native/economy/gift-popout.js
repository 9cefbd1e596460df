// The gift pop-out's page (read from its query, retargeted by the main window, hidden between
// uses), the five gift shortcuts the menus call, and the refreshes of an open gift window.
import { provide } from '../core/seams.js';
import { hasFramework, listen } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { popoutKind } from '../host/window-kind.js';
import { loadServices, onCatalogLoaded } from '../net/catalogues.js';
import { clientState, emptyServiceCatalog } from '../state/client-state.js';
import { muteGiftCards } from '../ui/gift-popup.js';
import { giftTitle } from '../windows/popout-options.js';
import { readPopoutQuery } from '../windows/popout-query.js';
import { openGiftWindow, precreateGiftWindow } from '../windows/openers.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { buildGiftWindow, gift, giftWindowOpen, normaliseRecord, rebuildSoon } from './gift-window.js';
import { onBalanceShown } from './wallet.js';
import { registerPopoutView } from '../windows/popout-views.js';

const RETARGET = 'quelvane-gift-retarget';

const sameTarget = (a, b) => !!a && !!b && ['kind', 'uid', 'name', 'tier', 'code'].every((k) => a[k] === b[k]);
const catalogueEmpty = () => Object.keys(emptyServiceCatalog())
  .every((k) => !Array.isArray(clientState.serviceCatalog[k]) || !clientState.serviceCatalog[k].length);

function setTitle(kind) {
  const title = giftTitle(kind);
  document.title = title;
  quiet(() => currentWindow()?.setTitle(title));
}

// The main window repeats each retarget for a page that may still be loading: a repeat of the target
// already shown keeps what the user chose since.
function retarget(payload) {
  const record = normaliseRecord(payload, gift.record);
  setTitle(payload?.kind);
  if (giftWindowOpen() && sameTarget(record, gift.record)) {
    gift.record.bal = record.bal;
    return;
  }
  buildGiftWindow(record);
}

async function openGiftView() {
  const q = readPopoutQuery();
  setTitle(q.giftKind);
  const record = normaliseRecord({ kind: q.giftKind, uid: q.targetUserId, name: q.name, tier: q.tier, code: q.room, bal: q.bal });
  if (catalogueEmpty()) await loadServices();
  // A retarget may have come in while the catalogue loaded.
  if (!giftWindowOpen()) buildGiftWindow(record);
}

// A record in use has a target; the hidden window made ahead, or one closed since, has none.
const hiddenForNow = () => !gift.record?.uid;

const shortcut = (kind) => (userId, name, ...rest) => {
  const tier = kind === 'color' ? rest[0] : '';
  const code = kind === 'color' ? rest[1] : rest[0];
  return openGiftWindow({ kind, userId, name, tier: tier ?? '', code: code ?? '' });
};

export function startGifts() {
  provide({
    giftColor: shortcut('color'),
    giftBadge: shortcut('badge'),
    giftCrown: shortcut('crown'),
    giftHighlight: shortcut('highlight'),
    giftNameColor: shortcut('namecolor'),
    prepareGiftWindow: precreateGiftWindow,
    openGiftInPage: (record) => { buildGiftWindow(normaliseRecord(record)); },
    hasGiftWindow: () => giftWindowOpen(),
  });
  onCatalogLoaded(() => rebuildSoon());
  onBalanceShown(() => rebuildSoon({ balanceOnly: true }));
  if (popoutKind() !== 'gift') return;
  muteGiftCards(hiddenForNow);
  registerPopoutView('gift', openGiftView);
  onServerEvent('connect', (p, socket) => { socket.emit('get-wallet-balance'); });
  if (hasFramework()) listen(RETARGET, (e) => retarget(e?.payload));
}
