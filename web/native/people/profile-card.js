// The profile card of the profile pop-out: one user's avatar, status, names, local nickname, patron
// level and card, bio, roles, subscription and join date, with its buttons.
import { coinAmountText, patronOf, patronRank } from '../economy/index.js';
import { crownBadge } from '../net/catalogues.js';
import { clientState, nicknames } from '../state/client-state.js';
import { local } from '../state/storage.js';
import { el } from '../ui/elements.js';
import { byId, hide, show } from '../util/dom.js';
import { hexColour } from '../util/colour.js';
import { fillAvatar } from '../identity/identity.js';
import { capitalise } from '../util/capitalise.js';

const STATUS_TITLES = { online: 'Online', away: 'Away', dnd: 'Do Not Disturb', invisible: 'Offline', offline: 'Offline' };
const RANK_MEDALS = ['🥇', '🥈', '🥉'];

export const card = { profile: null, loading: false, crownTier: '' };

const isOwn = (p) => clientState.me && String(clientState.me.id) === String(p?.id);
export const shownProfileName = (p) => p?.displayName || p?.username || 'User';
const roleList = (p) => (Array.isArray(p?.roles) ? p.roles.filter((r) => r && typeof r === 'object') : []);

function profileAccent(p) {
  return hexColour(p?.subColor) || roleList(p).map((r) => hexColour(r.color)).find(Boolean) || 'var(--accent)';
}

function drawPatron(cardEl, p) {
  const patron = patronOf(p);
  for (const c of [...cardEl.classList]) if (c.startsWith('pat-band-')) cardEl.classList.remove(c);
  const header = cardEl.querySelector('.profile-view-header');
  header?.querySelector('.pv-spark-layer')?.remove();
  if (!patron) return null;
  cardEl.classList.add(`pat-band-${patron.band}`);
  cardEl.style.setProperty('--pat-bg', patron.tier.start);
  cardEl.style.setProperty('--pat-end', patron.tier.end);
  cardEl.style.setProperty('--pat-glow', patron.tier.glow);
  if (patron.band >= 3 && header) header.appendChild(el('div', 'pv-spark-layer'));
  return patron;
}

function levelRow(patron) {
  let row = byId('profile-view-level');
  if (!row) {
    row = el('div', 'profile-view-level');
    row.id = 'profile-view-level';
    byId('profile-view-username')?.after(row);
  }
  row.replaceChildren();
  if (!patron) { hide(row); return; }
  const chip = el('span', `pv-level-chip pv-tier-band-${patron.band}`);
  chip.title = `${patron.tier.name} · Level ${patron.level}`;
  chip.textContent = `${patron.band === 4 ? '👑' : patron.band === 3 ? '⭐' : '✦'} Lv ${patron.level}`;
  row.appendChild(chip);
  show(row);
}

function patronCard(patron, userId) {
  const box = byId('profile-view-gift-section');
  if (!box) return;
  if (!patron) { hide(box); box.replaceChildren(); return; }
  const head = el('div', 'pv-patron-head');
  head.append(el('span', 'pv-patron-title', '🎁 Patron'));
  const rank = patronRank(userId);
  if (rank) head.append(el('span', 'pv-rank-pill', RANK_MEDALS[rank - 1] || `#${rank}`));
  const stars = el('div', 'pv-stars');
  for (let i = 0; i < 5; i++) stars.append(el('span', `pv-star${i < patron.tier.stars ? ' lit' : ''}`, '★'));
  const bar = el('div', 'pv-progress');
  const fillBar = el('div', 'pv-progress-fill');
  fillBar.style.width = `${patron.progress}%`;
  bar.append(fillBar);
  const level = el('div', 'pv-level-line');
  level.append(el('span', 'pv-level', `Level ${patron.level}`), el('span', 'pv-level-max', '/ 100'));
  box.replaceChildren(head, stars, el('div', 'pv-tier-name', patron.tier.name), bar, level,
    el('div', 'pv-amounts', `${coinAmountText(patron.spent)} spent · ${coinAmountText(patron.received)} received`));
  show(box);
}

function rolesSection(p) {
  const list = byId('profile-view-roles');
  if (!list) return;
  const chips = roleList(p).map((r) => {
    const chip = el('span', 'pv-role-chip', String(r.name ?? ''));
    chip.style.setProperty('--role-color', hexColour(r.color) || '#888');
    return chip;
  });
  if (p.subTier) {
    const chip = el('span', 'pv-role-chip pv-sub-chip');
    if (card.crownTier) chip.insertAdjacentHTML('afterbegin', crownBadge(card.crownTier, 'pv-crown-badge-sm'));
    else chip.append('⭐ ');
    chip.append(capitalise(String(p.subTier)));
    chips.push(chip);
  }
  list.replaceChildren(...chips);
  (chips.length ? show : hide)(byId('profile-view-roles-section'));
}

function joinedLine(p) {
  const date = new Date(p.createdAt);
  if (p.isPrivate || !p.createdAt || Number.isNaN(date.getTime())) { hide(byId('profile-view-joined')); return; }
  const t = byId('profile-view-joined-text');
  if (t) t.textContent = `Joined ${date.toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' })}`;
  show(byId('profile-view-joined'));
}

// Draws a profile record; loading shows the name at once and says "Loading…" for the rest.
export function drawProfile(profile, { loading = false, crownTier = card.crownTier } = {}) {
  const p = profile && typeof profile === 'object' ? profile : {};
  Object.assign(card, { profile: p, loading, crownTier });
  const cardEl = document.querySelector('#profile-view-modal .profile-view-card');
  if (!cardEl) return;
  const accent = profileAccent(p);
  cardEl.style.setProperty('--profile-accent', accent);
  const patron = drawPatron(cardEl, p);
  const name = shownProfileName(p);

  const wrap = byId('profile-view-avatar-wrap');
  if (wrap) {
    byId('profile-view-status-dot')?.setAttribute('data-keep', '');
    fillAvatar(wrap, { picture: p.avatar, name, colour: hexColour(p.subColor) });
    wrap.style.borderRadius = p.avatarShape === 'square' ? '18%' : '50%';
  }
  const dot = byId('profile-view-status-dot');
  if (dot) {
    const status = p.online ? (p.status || 'online') : 'offline';
    dot.className = `profile-view-status-dot ${status}`;
    dot.title = STATUS_TITLES[status] || 'Online';
  }
  const own = isOwn(p);
  const nick = own ? '' : nicknames()[p.id];
  const nickEl = byId('profile-view-nickname');
  if (nickEl) {
    nickEl.textContent = nick ? `🏷️ ${nick}` : '';
    (nick ? show : hide)(nickEl);
  }
  const nameEl = byId('profile-view-name');
  if (nameEl) {
    nameEl.replaceChildren(el('span', 'pv-name-text', name));
    nameEl.style.color = accent;
    if (crownTier) nameEl.insertAdjacentHTML('beforeend', crownBadge(crownTier, 'pv-crown-badge'));
  }
  const userEl = byId('profile-view-username');
  if (userEl) userEl.textContent = p.username && p.username !== p.displayName ? `@${p.username}` : '';
  levelRow(patron);

  const buttons = { 'profile-view-message-btn': !own, 'profile-view-nick-btn': !own, 'profile-view-edit-btn': own };
  for (const [id, wanted] of Object.entries(buttons)) (wanted && !loading ? show : hide)(byId(id));
  const nickButton = byId('profile-view-nick-btn');
  if (nickButton) nickButton.textContent = nick ? '✏️ Edit Nickname' : '🏷️ Set Nickname';

  const bio = byId('profile-view-bio');
  const hideAll = () => {
    for (const id of ['profile-view-roles-section', 'profile-view-private-note', 'profile-view-joined']) hide(byId(id));
  };
  if (loading) {
    if (bio) { bio.textContent = 'Loading…'; show(bio); }
    hideAll();
    patronCard(null);
    return;
  }
  joinedLine(p);
  patronCard(patron, p.id);
  if (p.isPrivate) {
    hide(bio);
    hide(byId('profile-view-roles-section'));
    show(byId('profile-view-private-note'));
    return;
  }
  hide(byId('profile-view-private-note'));
  if (bio) {
    bio.textContent = typeof p.bio === 'string' ? p.bio : '';
    (bio.textContent ? show : hide)(bio);
  }
  rolesSection(p);
}

export const redrawProfile = () => { if (card.profile) drawProfile(card.profile, { loading: card.loading }); };

// A local nickname: an empty answer removes it.
export function setNickname(userId, value) {
  const map = nicknames();
  const text = String(value ?? '').trim();
  if (text) map[userId] = text;
  else delete map[userId];
  local.set('zomel_nicknames', JSON.stringify(map));
}
