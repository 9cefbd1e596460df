// The services shop (ServicesShop): the in-page dialog "room-services-modal" that fills the services
// pop-out, its tabs and duration bar, buying with confirmation, room gifts and highlight switches.
import { provide } from '../core/seams.js';
import { emitTo, hasFramework, listen } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { SERVICES_CHANGED } from '../session/broadcasts.js';
import { popoutKind } from '../host/window-kind.js';
import { loadServices, onCatalogLoaded } from '../net/catalogues.js';
import { clientState, SERVICE_LISTS } from '../state/client-state.js';
import { colourStudioBridge } from '../state/colour-studio-bridge.js';
import { button, el } from '../ui/elements.js';
import { notice } from '../state/notice.js';
import { byId } from '../util/dom.js';
import { readPopoutQuery } from '../windows/popout-query.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { awaitPurchase, confirmPurchase, spendText } from './shop-buy.js';
import { applyDuration } from './shop-cards.js';
import { awaitRoomGift, giftRoomPanel, ROOM_GIFT_KINDS } from './shop-gift-room.js';
import { highlightPanel, SWITCH_BUSY_MS } from './shop-highlights.js';
import { badgePanel, idPanel } from './shop-items.js';
import {
  PLAN_KINDS, priceFor, roomRights, servicesEnabled, SHOP_DURATIONS, shopTabs, spendableCoins, startRoomRights,
} from './shop-model.js';
import { planPanel } from './shop-plans.js';
import { settingsPanel } from './shop-settings.js';
import { crownPanel, roomPanel, userPanel } from './shop-tiers.js';
import { showWallet } from './wallet.js';

const MODAL_ID = 'room-services-modal';
const REDRAW_MS = 50;
const RETARGET = 'quelvane-services-retarget';
const NO_DURATION_BAR = ['settings', 'id'];
const DISABLED_TEXT = 'Subscription services are currently disabled by the server admin.';

const PANELS = { user: userPanel, room: roomPanel, crown: crownPanel, giftroom: giftRoomPanel, badge: badgePanel, id: idPanel,
  highlight: highlightPanel, settings: settingsPanel };
for (const kind of PLAN_KINDS) PANELS[kind.tab] = () => planPanel(kind);

const inOwnPopout = () => popoutKind() === 'services';

// The shop on screen: the room it serves, the tab and months shown.
const shop = {
  room: '', tab: 'user', months: 1, enabled: true, rights: false, bridge: null,
  busy: new Map(),  // "tier|subtype" of a purchase or gift on its way -> the label its button shows
  emit: (event, payload) => {
    const s = clientState.socket;
    if (!s?.connected) { notice('Not connected.', 'error'); return false; }
    s.emit(event, payload);
    return true;
  },
  panelChanged: () => refreshPanel(),
  useHighlight: (tier, b) => useHighlight(tier, b),
  giftRoom: (...args) => giftRoom(...args),
};

export const shopOpen = () => !!byId(MODAL_ID);
const panelHost = () => document.querySelector(`#${MODAL_ID} .svc-panel-host`);

function tellMainWindow() {
  if (inOwnPopout() && hasFramework()) emitTo('main', SERVICES_CHANGED, {});
}

// Buying is off: every buying button reads "Unavailable", those a sub-tab draws later included; the
// buttons that tell a plan's state keep their words, and switching owned highlights still works.
function disableBuying(panel) {
  if (!panel.querySelector('.svc-disabled')) panel.prepend(el('div', 'svc-disabled', DISABLED_TEXT));
  for (const b of panel.querySelectorAll('.svc-pay-btn:not(.svc-state-btn), .is-need')) {
    delete b.dataset.cost;
    b.disabled = true;
    b.textContent = 'Unavailable';
    b.title = '';
  }
}

const busyKey = (b) => `${b.dataset.tier}|${b.dataset.subtype}`;

// Redraws keep a button whose purchase is on its way busy, so it cannot be bought twice.
function refreshPanel() {
  const host = panelHost();
  if (!host) return;
  applyDuration(host, shop.months);
  for (const b of host.querySelectorAll('.svc-pay-btn[data-cost]')) {
    const label = shop.busy.get(busyKey(b));
    if (!label) continue;
    b.disabled = true;
    b.textContent = label;
  }
  if (!shop.enabled) disableBuying(host);
}

async function whileBusy(b, label, wait) {
  const key = busyKey(b);
  shop.busy.set(key, label);
  refreshPanel();
  try {
    return await wait();
  } finally {
    shop.busy.delete(key);
    refreshPanel();
  }
}

function selectTab(tab) {
  const modal = byId(MODAL_ID);
  if (!modal) return;
  const tabs = [...modal.querySelectorAll('.svc-type-tab')].map((b) => b.dataset.tab);
  shop.tab = tabs.includes(tab) ? tab : 'user';
  for (const b of modal.querySelectorAll('.svc-type-tab')) b.classList.toggle('active', b.dataset.tab === shop.tab);
  modal.querySelector('.svc-duration-bar').hidden = NO_DURATION_BAR.includes(shop.tab);
  const host = panelHost();
  host.replaceChildren(PANELS[shop.tab](shop));
  refreshPanel();
  if (shop.tab === 'user') shop.bridge?.call('_ncBindServicesPanel', modal);
}

function chooseMonths(months) {
  shop.months = months;
  for (const p of document.querySelectorAll(`#${MODAL_ID} .svc-pill`)) p.classList.toggle('active', Number(p.dataset.months) === months);
  refreshPanel();
}

export function closeShop() {
  if (inOwnPopout()) { quiet(() => currentWindow()?.close()); return; }
  byId(MODAL_ID)?.remove();
  shop.room = '';
}

function header() {
  const bar = el('div', 'room-services-header');
  if (inOwnPopout()) bar.setAttribute('data-framework-drag-region', '');
  const chip = button('svc-wallet-chip-btn', '🪙 ', { title: 'My Wallet' });
  chip.append(el('span', 'svc-wallet-balance', `${spendableCoins().toLocaleString()} QV`));
  chip.addEventListener('click', () => {
    if (!inOwnPopout()) closeShop();
    showWallet();
  });
  const close = button('room-services-close', '✕', { title: 'Close' });
  close.addEventListener('click', closeShop);
  bar.append(el('div', 'room-services-title', '✨ Services'), chip, close);
  return bar;
}

function durationBar() {
  const bar = el('div', 'svc-duration-bar');
  for (const d of SHOP_DURATIONS) {
    const pill = button(`svc-pill${d.months === shop.months ? ' active' : ''}`, d.label);
    pill.dataset.months = String(d.months);
    if (d.save) pill.append(el('span', 'svc-pill-save', d.save));
    pill.addEventListener('click', () => chooseMonths(d.months));
    bar.append(pill);
  }
  return bar;
}

async function buy(b) {
  const months = Number(b.dataset.months) || 1;
  const price = Number(b.dataset.price) || priceFor(b.dataset.cost, months);
  const { tier, subtype: subType, action, name } = b.dataset;
  const yes = await confirmPurchase({ title: `${action} ${name}?`, text: spendText(price, months), action });
  if (!yes || shop.busy.has(busyKey(b))) return;
  const purchase = { tier, subType, months, roomCode: shop.room || null };
  if (!shop.emit('wallet-buy-subscription', purchase)) return;
  const outcome = await whileBusy(b, 'Processing…', () => awaitPurchase(purchase));
  if (outcome === 'bought') {
    tellMainWindow();
    closeShop();
  }
}

async function giftRoom(kindName, entry, target, b, status) {
  const price = priceFor(entry.cost_qv, shop.months);
  const item = `${entry.name || entry.id} ${ROOM_GIFT_KINDS[kindName].word}`;
  const yes = await confirmPurchase({ title: `Gift ${item} to ${target.name || target.code}?`, text: spendText(price, shop.months),
    action: 'Gift' });
  if (!yes || shop.busy.has(busyKey(b))) return;
  if (!shop.emit(ROOM_GIFT_KINDS[kindName].emit, { roomCode: target.code, tier: entry.id, duration: shop.months,
    channelCode: shop.room || null })) return;
  status.textContent = '🎁 Sending your gift…';
  const text = await whileBusy(b, 'Gifting…', () => awaitRoomGift(kindName, target, entry.id, price));
  const live = document.querySelector(`#${MODAL_ID} .svc-gift-room-status`) || status;
  live.textContent = text;
}

function useHighlight(tier, b) {
  if (!shop.emit('set-highlight-display', { tier })) return;
  tellMainWindow();
  b.disabled = true;
  b.classList.add('is-busy');
  setTimeout(() => { b.disabled = false; b.classList.remove('is-busy'); }, SWITCH_BUSY_MS);
}

function draw(code, { redraw = false } = {}) {
  if (!redraw) {
    shop.tab = 'user';
    shop.months = 1;
    const s = clientState.socket;
    if (s?.connected) s.emit('get-my-subscription');
  }
  shop.room = code || '';
  shop.enabled = servicesEnabled();
  shop.rights = roomRights(shop.room);
  shop.bridge = colourStudioBridge();
  const overlay = el('div', `room-services-modal${inOwnPopout() ? ' native-content popout-modal-frame' : ''}`);
  overlay.id = MODAL_ID;
  if (!inOwnPopout()) {
    overlay.style.zIndex = aboveRoomWindows(10);
    overlay.addEventListener('click', (e) => { if (e.target === overlay) closeShop(); });
  }
  const box = el('div', 'room-services-box');
  const tabs = el('div', 'svc-type-tabs');
  for (const [tab, label] of shopTabs({ rights: shop.rights })) {
    const t = button('svc-type-tab', label);
    t.dataset.tab = tab;
    t.addEventListener('click', () => selectTab(tab));
    tabs.append(t);
  }
  box.append(header(), tabs, durationBar(), el('div', 'svc-panel-host'));
  box.addEventListener('click', (e) => {
    const pay = e.target.closest?.('.svc-pay-btn[data-cost]');
    if (pay && !pay.disabled && !pay.classList.contains('svc-gift-room-btn')) buy(pay);
  });
  overlay.append(box);
  document.body.append(overlay);
  selectTab(shop.tab);
}

// A second call closes the shop; a redraw keeps its room, tab and months.
function toggleShop(code = '', redraw = false) {
  const open = byId(MODAL_ID);
  if (open) {
    open.remove();
    if (!redraw) { shop.room = ''; return; }
  }
  draw(code, { redraw });
}

let redrawTimer = null;
function redrawShopSoon() {
  if (!shopOpen()) return;
  clearTimeout(redrawTimer);
  redrawTimer = setTimeout(() => { if (shopOpen()) toggleShop(shop.room, true); }, REDRAW_MS);
}

const catalogueEmpty = () => SERVICE_LISTS.every((k) => !(clientState.serviceCatalog[k] || []).length);

async function openServicesView() {
  document.title = 'Services';
  const q = readPopoutQuery();
  if (catalogueEmpty()) await loadServices();
  draw(q.room);
  if (q.tab) selectTab(q.tab);
}

function retargetShop(payload) {
  byId(MODAL_ID)?.remove();
  draw(typeof payload?.code === 'string' ? payload.code : '');
  if (payload?.tab) selectTab(String(payload.tab));
}

const REDRAW_ON = ['my-subscription', 'my-room-subscription', 'my-crown-subscription', 'my-room-crown-subscription',
  'my-id-subscriptions', 'my-highlight-subscriptions', 'my-highlight-subscription', 'my-voicerec-subscription',
  'my-gif-subscription', 'my-badge-subscriptions', 'my-soundfx-subscription', 'server-settings', 'server-setting-changed',
  'badge-display-updated', 'user-highlight-updated'];

export function startShop() {
  startRoomRights();
  provide({
    refreshServicesModal: redrawShopSoon,
    openServicesInPage: (code, tab) => {
      toggleShop(code || '');
      if (shopOpen() && tab) selectTab(tab);
    },
  });
  for (const name of REDRAW_ON) onServerEvent(name, redrawShopSoon);
  onCatalogLoaded(redrawShopSoon);
  if (!inOwnPopout()) return;
  registerPopoutView('services', openServicesView);
  onServerEvent('channels-list', redrawShopSoon);
  if (hasFramework()) listen(RETARGET, (e) => retargetShop(e?.payload));
}
