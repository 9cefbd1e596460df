// The home header: avatar, name with its colour and fitting, greeting, administrator badge, which
// home controls the user's rights show, and the reports bell.
import { openExternal } from '../host/open-external.js';
import { token } from '../net/api.js';
import { ServerPicker } from '../net/server-picker.js';
import { clientState } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { notice } from '../state/notice.js';
import { MUTED, userColour } from '../util/colour.js';
import { byId, hide, show } from '../util/dom.js';
import { fillAvatar, shapeClass, textEffectClasses } from '../identity/identity.js';
import { atLevel, hasPermission, isStaff, levelOf } from '../state/user-rights.js';
import { drawStatusDot } from './own-status.js';

const GREETING_EVERY_MS = 60000;

export function greetingText(hour, signedIn = true) {
  if (!signedIn) return 'Welcome';
  if (hour >= 5 && hour <= 11) return 'Good Morning';
  if (hour >= 12 && hour <= 16) return 'Good Afternoon';
  if (hour >= 17 && hour <= 20) return 'Good Evening';
  return 'Good Night';
}

let greetingTimer = null;

export function drawGreeting() {
  const el = byId('home-greeting');
  if (el) el.textContent = greetingText(new Date().getHours(), !!clientState.me);
}

export function startGreeting() {
  stopGreeting();
  drawGreeting();
  greetingTimer = setInterval(drawGreeting, GREETING_EVERY_MS);
}

export function stopGreeting() {
  clearInterval(greetingTimer);
  greetingTimer = null;
}

export const canSeeAllMembers = (me) => atLevel(me, 25) || hasPermission(me, 'view_all_members');
export function canViewReports(me) {
  if (typeof me?.canViewReports === 'boolean') return me.canViewReports;
  return isStaff(me) || levelOf(me) >= 50 || hasPermission(me, 'manage_reports');
}

// The reports badge: a non-negative whole count; 0 hides it, above 99 reads "99+".
let reportsCount = 0;

export function setReportsCount(count) {
  const n = Math.floor(Number(count));
  reportsCount = Number.isFinite(n) && n > 0 ? n : 0;
  drawReportsBell();
}

function drawReportsBell() {
  const allowed = canViewReports(clientState.me);
  (allowed ? show : hide)(byId('home-reports-wrap'));
  if (!allowed) reportsCount = 0;
  const badge = byId('home-reports-badge');
  if (badge) {
    badge.textContent = reportsCount > 99 ? '99+' : String(reportsCount);
    (reportsCount > 0 ? show : hide)(badge);
  }
  const button = byId('home-reports-btn');
  if (button) button.title = reportsCount > 0 ? `Reports — ${reportsCount} open` : 'Reports';
}

// The server's report list in the browser, signed in through the token in the fragment; the address
// the user is shown on failure never carries the token.
export async function openReports() {
  if (!canViewReports(clientState.me)) return;
  const page = `${ServerPicker.base}/Reports`;
  if (await openExternal(`${page}#token=${encodeURIComponent(token())}`)) return;
  notice(`Could not open the browser. Link: ${page}`, 'error');
}

// The name shrinks to fit its box: never below 70 % of the style sheet's size.
function fitHeaderName(el = byId('home-username')) {
  if (!el) return;
  el.style.fontSize = '';
  const size = parseFloat(getComputedStyle(el).fontSize) || 0;
  const box = el.clientWidth;
  const textWidth = el.scrollWidth;
  if (!size || !box || textWidth <= box) return;
  el.style.fontSize = `${Math.max(0.7 * size, (size * box) / textWidth - 0.25)}px`;
}

export function drawHeader() {
  const me = clientState.me;
  const name = me?.displayName || me?.username || '';
  const nameEl = byId('home-username');
  if (nameEl) {
    nameEl.className = ['home-username', ...textEffectClasses(me?.role)].join(' ');
    nameEl.textContent = name;
    nameEl.title = name;
    nameEl.style.color = userColour(me) || MUTED;
  }
  (me?.isAdmin ? show : hide)(byId('home-admin-badge'));
  const avatar = byId('home-avatar');
  if (avatar) {
    byId('home-status-dot')?.setAttribute('data-keep', '');
    avatar.className = `home-avatar ${shapeClass(me?.avatarShape || local.get('zomel_avatar_shape'))}`;
    fillAvatar(avatar, { picture: me?.avatar, name: name || '?', colour: userColour(me) });
  }
  drawStatusDot();
  (canSeeAllMembers(me) ? show : hide)(byId('home-members-btn'));
  (isStaff(me) ? show : hide)(byId('home-admin-links'));
  drawReportsBell();
  fitHeaderName(nameEl);
}

let bound = false;

export function bindHeader() {
  if (bound) return;
  bound = true;
  byId('home-reports-btn')?.addEventListener('click', openReports);
  globalThis.addEventListener?.('resize', () => fitHeaderName());
  document.fonts?.ready?.then(() => fitHeaderName()).catch(() => {});
}
