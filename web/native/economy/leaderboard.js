// The leaderboard: the server's top patrons with medal, avatar, totals and patron tier, in its own
// pop-out or as an overlay of the main page; redrawn in place when new rankings come in.
import { seams } from '../core/seams.js';
import { fillAvatar, shownName } from '../identity/identity.js';
import { popoutKind } from '../host/window-kind.js';
import { button, el } from '../ui/elements.js';
import { openLeaderboard } from '../windows/openers.js';
import { currentWindow, hasWindowFactory, quiet } from '../windows/window-factory.js';
import { aboveRoomWindows } from '../ui/stacking.js';
import { coinAmountText, medalOf, PATRON_TIERS, patronTier, rankings } from './patrons.js';

const MODAL_ID = 'leaderboard-modal';
const STAR_COUNT = 70;
const SHAPE_RADIUS = { square: '6px', hexagon: '30%' };

const inOwnPopout = () => popoutKind() === 'leaderboard';

function legend() {
  const box = el('div', 'lb-legend');
  for (const t of PATRON_TIERS) {
    const item = el('span', 'lb-legend-item');
    const dot = el('span', 'lb-legend-dot');
    dot.style.background = `linear-gradient(135deg, ${t.start}, ${t.end})`;
    item.append(dot, el('span', 'lb-legend-name', t.name));
    box.append(item);
  }
  return box;
}

function starfield() {
  const box = el('div', 'lb-stars');
  box.setAttribute('aria-hidden', 'true');
  for (let i = 0; i < STAR_COUNT; i++) {
    const s = el('span', 'lb-star');
    const size = 1 + Math.random() * 2;
    Object.assign(s.style, { left: `${Math.random() * 100}%`, top: `${Math.random() * 100}%`, width: `${size}px`, height: `${size}px`,
      animationDelay: `${Math.random() * 4}s`, animationDuration: `${2 + Math.random() * 3}s` });
    box.append(s);
  }
  return box;
}

function tierBadge(p) {
  const t = patronTier(p.rank_points ?? p.total_qv, p.rank_deduction);
  const badge = el('div', 'lb-tier');
  badge.style.setProperty('--lb-tier-start', t.tier.start);
  badge.style.setProperty('--lb-tier-end', t.tier.end);
  badge.style.setProperty('--lb-tier-glow', t.tier.glow);
  const stars = el('div', 'lb-tier-stars');
  for (let i = 0; i < 5; i++) stars.append(el('span', `lb-tier-star${i < t.tier.stars ? ' lit' : ''}`, '★'));
  const bar = el('div', 'lb-tier-bar');
  const fill = el('div', 'lb-tier-fill');
  fill.style.width = `${t.progress}%`;
  bar.append(fill);
  badge.append(stars, el('div', 'lb-tier-name', t.tier.name), bar, el('div', 'lb-tier-level', `Lv.${t.level}`));
  return badge;
}

function patronRow(p, rank) {
  const medal = medalOf(rank);
  const row = el('div', `lb-row${rank <= 3 ? ' lb-row--top3' : ''}`);
  row.dataset.userId = String(p.user_id ?? '');
  const place = el('div', 'lb-rank', medal.icon || `#${rank}`);
  const avatar = el('div', 'lb-avatar');
  avatar.style.borderRadius = SHAPE_RADIUS[p.avatar_shape] || '50%';
  avatar.style.setProperty('--lb-medal', medal.start);
  const name = shownName(p);
  fillAvatar(avatar, { picture: p.avatar, name, colour: `linear-gradient(135deg, ${medal.start}, ${medal.end})` });
  const who = el('div', 'lb-who');
  who.append(el('div', 'lb-name', name), el('div', 'lb-total', `${coinAmountText(p.total_qv)} total`),
    el('div', 'lb-parts', `${coinAmountText(p.total_spent)} spent · ${coinAmountText(p.total_received)} received`));
  row.append(place, avatar, who, tierBadge(p));
  return row;
}

function fillList(list) {
  const patrons = rankings.patrons;
  if (!patrons.length) {
    list.replaceChildren(el('div', 'lb-empty', 'No patrons yet — be the first! 🎁'));
    return;
  }
  const frag = document.createDocumentFragment();
  patrons.forEach((p, i) => frag.append(patronRow(p, i + 1)));
  list.replaceChildren(frag);
}

export function closeLeaderboard() {
  if (inOwnPopout()) { quiet(() => currentWindow()?.close()); return; }
  document.getElementById(MODAL_ID)?.remove();
}

export function drawLeaderboard() {
  document.getElementById(MODAL_ID)?.remove();
  const overlay = el('div', `lb-overlay${inOwnPopout() ? ' native-content popout-modal-frame' : ''}`);
  overlay.id = MODAL_ID;
  if (!inOwnPopout()) overlay.style.zIndex = aboveRoomWindows(10);
  const win = el('div', 'lb-window');
  const header = el('div', 'lb-header');
  header.setAttribute('data-framework-drag-region', '');
  const min = button('lb-btn lb-min', '–', { title: 'Minimize' });
  min.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  const close = button('lb-btn lb-close', '×', { title: 'Close' });
  close.addEventListener('click', closeLeaderboard);
  header.append(el('span', 'lb-logo', '🏆'), el('span', 'lb-title', 'Leaderboard'), legend(), min, close);
  const column = el('div', 'lb-column');
  const list = el('div', 'lb-list');
  column.append(el('div', 'lb-column-title', '🎁 Top Patrons'), list);
  win.append(starfield(), header, column,
    el('div', 'lb-footer', 'Rankings update in real time · Ranks drop 1 tier after 30 days of inactivity.'));
  overlay.append(win);
  overlay.addEventListener('click', (e) => { if (e.target === overlay) closeLeaderboard(); });
  fillList(list);
  document.body.append(overlay);
  return overlay;
}

// New rankings: an open leaderboard keeps where it was scrolled to.
export function redrawLeaderboard() {
  const list = document.querySelector(`#${MODAL_ID} .lb-list`);
  if (!list) return;
  const scroller = list.closest('.lb-column');
  const top = scroller ? scroller.scrollTop : 0;
  fillList(list);
  if (scroller) scroller.scrollTop = top;
}

// The home button: the pop-out where windows can be made, else the overlay of this page.
export function showLeaderboard() {
  if (hasWindowFactory() && !inOwnPopout()) return openLeaderboard();
  drawLeaderboard();
  seams.loadRankings();
  return null;
}

export function openLeaderboardView() {
  document.title = 'Leaderboard';
  drawLeaderboard();
  seams.loadRankings();
}
