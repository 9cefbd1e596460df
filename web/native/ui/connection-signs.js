// The signs of the connection: the home screen's indicator and the banners of open room windows.
import { provide, seams } from '../core/seams.js';
import { byId } from '../util/dom.js';

function setIndicatorTitle(title) {
  const conn = byId('home-conn');
  if (conn) conn.title = title;
}

export function setIndicator(state, title) {
  const dot = byId('home-conn-dot');
  if (dot) dot.className = state ? `server-status-dot ${state}` : 'server-status-dot';
  setIndicatorTitle(title);
}

const BANNERS = {
  lost: { icon: '⚠', text: 'Connection lost — attempting to reconnect…' },
  reconnecting: { icon: '⟳', text: 'Reconnecting…' },
  restored: { icon: '✓', text: 'Back online — connection restored' },
};
const RESTORED_MS = 3200;
const HIDE_MS = 200;

// The state room windows opened later show as well: null, "lost" or "reconnecting".
let bannerState = null;
let bannerText = '';
const timers = new WeakMap();  // banner element -> { restore, hide }

function clearTimers(el) {
  const t = timers.get(el);
  if (t) { clearTimeout(t.restore); clearTimeout(t.hide); }
  timers.delete(el);
}

function hideBanner(el) {
  clearTimers(el);
  el.classList.add('room-float-conn-banner--hiding');
  timers.set(el, { hide: setTimeout(() => { el.style.display = 'none'; timers.delete(el); }, HIDE_MS) });
}

function showOn(el, state, text) {
  clearTimers(el);
  el.className = `room-float-conn-banner room-float-conn-banner--${state}`;
  const icon = el.querySelector('.room-float-conn-banner-icon');
  if (icon) icon.textContent = BANNERS[state].icon;
  const label = el.querySelector('.room-float-conn-banner-text');
  if (label) label.textContent = text || BANNERS[state].text;
  el.style.display = '';
  if (state === 'restored') timers.set(el, { restore: setTimeout(() => hideBanner(el), RESTORED_MS) });
}

const bannerOf = (code) => byId(`room-float-conn-banner-${code}`);

function showConnBanner(state, text) {
  bannerState = state === 'restored' ? null : state;
  bannerText = text || '';
  for (const code of seams.openRoomCodes()) {
    const el = bannerOf(code);
    if (el) showOn(el, state, text);
  }
}

// A room window that opens later takes the banner that is up.
export function applyConnBanner(code) {
  const el = bannerOf(code);
  if (el && bannerState) showOn(el, bannerState, bannerText);
}

// The connection sits below the screens it signs on, so it reaches them through these seams.
export function startConnectionSigns() {
  provide({ connectionIndicator: setIndicator, connectionTitle: setIndicatorTitle, connectionBanner: showConnBanner });
}
