// The profile pop-out: opens on a placeholder from its query, draws the server's answer for its user,
// follows profile changes, nicknames and rankings, and runs the card's buttons.
import { seams } from '../core/seams.js';
import { fetchRankings, onRankingsApplied, startRankings } from '../economy/index.js';
import { onServerEvent } from '../net/events/features.js';
import { popoutKind } from '../host/window-kind.js';
import { nicknames } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { byId, show } from '../util/dom.js';
import { readPopoutQuery } from '../windows/popout-query.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { currentWindow, quiet } from '../windows/window-factory.js';
import { messageFriend } from './friends-panel.js';
import { card, drawProfile, redrawProfile, setNickname, shownProfileName } from './profile-card.js';

const PROFILE_KEYS = ['displayName', 'username', 'avatar', 'avatarShape', 'bio'];
const isProfilePopout = () => popoutKind() === 'profile';
const shownId = () => readPopoutQuery().code;
const sameUser = (id) => id !== undefined && id !== null && String(id) === shownId();

function openProfileView() {
  const q = readPopoutQuery();
  const title = q.name ? `${q.name}’s Profile` : 'Profile';
  document.title = title;
  const heading = document.querySelector('#profile-view-modal .popout-modal-title');
  if (heading) heading.textContent = title;
  show(byId('profile-view-modal'));
  const id = /^\d+$/.test(q.code) ? Number(q.code) : q.code;
  drawProfile({ id, username: q.name, displayName: q.name, avatarShape: 'circle', status: 'online', online: true, bio: '',
    roles: [], subTier: q.subTier, subColor: q.color }, { loading: true, crownTier: q.crown });
  fetchRankings().then((changed) => { if (changed) redrawProfile(); });
}

async function askNickname() {
  const p = card.profile;
  if (!p) return;
  const answer = await dialog({ title: 'Set Nickname', okLabel: 'Save', value: nicknames()[p.id] || '',
    text: `Local nickname for ${shownProfileName(p)} — only visible to you, stored on this device.` });
  if (answer === null) return;
  setNickname(p.id, answer);
  redrawProfile();
}

function bindButtons() {
  byId('profile-view-message-btn')?.addEventListener('click', () => { if (card.profile) messageFriend(card.profile.id); });
  byId('profile-view-edit-btn')?.addEventListener('click', () => seams.openEditProfile());
  byId('profile-view-nick-btn')?.addEventListener('click', askNickname);
  byId('profile-view-close')?.addEventListener('click', () => quiet(() => currentWindow()?.close()));
  byId('profile-view-min')?.addEventListener('click', () => quiet(() => currentWindow()?.minimize()));
  const modal = byId('profile-view-modal');
  modal?.addEventListener('click', (e) => { if (e.target === modal) quiet(() => currentWindow()?.close()); });
}

export function startProfilePopout() {
  if (!isProfilePopout()) return;
  registerPopoutView('profile', openProfileView);
  bindButtons();
  onServerEvent('user-profile', (p) => {
    if (p && typeof p === 'object' && sameUser(p.id)) drawProfile(p, { loading: false });
  });
  onServerEvent('user-profile-changed', (p) => {
    if (!card.profile || !sameUser(p?.userId)) return;
    for (const k of PROFILE_KEYS) if (p[k] !== undefined) card.profile[k] = p[k];
    redrawProfile();
  });
  startRankings();
  onRankingsApplied(redrawProfile);
  globalThis.addEventListener?.('storage', (e) => { if (e.key === 'zomel_nicknames') redrawProfile(); });
}
