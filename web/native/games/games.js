// The room games wired in: the room window's share (toolbar buttons, flags, the Game Master view, the
// relay, what the music bar hides, the panels drawn in its page) and the game pop-outs' panels.
import { onHook, provide, seams } from '../core/seams.js';
import { currentWindow } from '../host/framework.js';
import { registerPopoutView } from '../windows/popout-views.js';
import { isGamePopout } from '../net/events/table.js';
import { redrawMusicForGame } from '../music/index.js';
import { channelOf, roomPart } from '../rooms/index.js';
import { clientState } from '../state/client-state.js';
import { popoutKind } from '../host/window-kind.js';
import { dialog } from '../ui/dialog.js';
import { pinButton } from '../ui/pin-button.js';
import { byId } from '../util/dom.js';
import { sameId } from '../util/ids.js';
import { openRoomPanel } from '../windows/openers.js';
import { popoutLabel } from '../windows/popout-options.js';
import { hasWindowFactory, windowByLabel } from '../windows/window-factory.js';
import { dropGameMasterView, setGameMasterView, startGameLines } from './game-lines.js';
import { closeGameOverlays, openGameOverlay, toggleGameOverlay } from './game-overlay.js';
import { mountGamePanel } from './game-panel.js';
import { isRoomManager, withPlayerFacts } from './game-rules.js';
import {
  forgetGamePopout, forwardGameEventAs, onGameEvent, onGameHello, popoutRelay, relaySearchResults, startRelay,
} from './relay.js';

const NTT_LOCKED_TITLE = 'NTT game in progress — only the Game Master, kapitan, or moderators can access controls';
const ntt = new Map();      // code -> { active, gameMasterId, state }
const trivia = new Map();   // code -> { active }
const me = () => clientState.me;
const nttOf = (code) => ntt.get(code) || { active: false, gameMasterId: null, state: null };
const isManager = (code) => isRoomManager(me(), channelOf(code));

// Administrators, level 50, the room's creator, holders of an NTT state, the Game Master.
export function mayControlNtt(code, flags = nttOf(code)) {
  const n = nttOf(code);
  return isManager(code) || !!n.state || sameId(flags.gameMasterId, me()?.id);
}
const gmView = (code) => {
  const n = nttOf(code);
  return n.active && (!!me()?.isAdmin || !!n.state);
};

function award(code) {
  return async ({ userId, username }) => {
    const name = username || 'this player';
    const ok = await dialog({ title: 'Award Point', text: `Award a point to ${name}?\n\nThis will mark their message as the correct NTT answer for the current round.`,
      okLabel: 'Award' });
    if (ok) clientState.socket?.emit('ntt-manual-approve', { code, userId: Number(userId), username });
  };
}

// Toolbar, the music bar's title and up-next line, and the share button follow the game.
function drawNttRoom(code) {
  const n = nttOf(code);
  const btn = roomPart(code, 'tb-ntt');
  if (btn) {
    // Only the lock this game put on is taken off again: the room's own switches may hold it too.
    const locked = n.active && !mayControlNtt(code);
    if (locked) {
      btn.dataset.nttLocked = '1';
      btn.disabled = true;
    } else if (btn.dataset.nttLocked) {
      delete btn.dataset.nttLocked;
      btn.disabled = false;
    }
    btn.title = locked ? NTT_LOCKED_TITLE : 'Name That Tune';
  }
  redrawMusicForGame(code, { ntt: n.active });
  const share = roomPart(code, 'tb-ytmusic');
  if (share) {
    share.classList.toggle('ntt-locked', n.active);
    if (n.active) share.setAttribute('aria-disabled', 'true'); else share.removeAttribute('aria-disabled');
  }
  setGameMasterView(code, gmView(code), award(code));
}

// The game's window, or its panel in the page: without a window framework the toolbar button shows
// and hides the panel there; a window the framework could not make leaves the panel there too.
async function openGame(kind, code) {
  const isManagerHere = () => isManager(code);
  if (!hasWindowFactory()) {
    toggleGameOverlay(kind, code, { isManager: isManagerHere });
    return;
  }
  if (!(await openRoomPanel(kind, code))) openGameOverlay(kind, code, { isManager: isManagerHere });
}

function roomSide() {
  startGameLines();
  startRelay();
  provide({
    nttActive: (code) => nttOf(code).active,
    nttInCharge: (code) => sameId(nttOf(code).gameMasterId, me()?.id) || isManager(code),
    gameSearchResults: (p) => relaySearchResults(p),
  });
  onGameEvent('ntt-active', (p) => {
    const code = p?.channelCode;
    if (typeof code !== 'string') return;
    const n = { ...nttOf(code), active: !!p.active, gameMasterId: p.gameMasterId ?? null };
    if (!n.active) n.state = null;
    ntt.set(code, n);
    drawNttRoom(code);
  });
  onGameEvent('ntt-state', (p) => {
    const code = p?.channelCode;
    if (typeof code !== 'string') return;
    const n = { ...nttOf(code), state: p.active ? p : null };
    if (p.active) n.active = true;
    ntt.set(code, n);
    drawNttRoom(code);
  });
  onGameEvent('trivia-active', (p) => {
    const code = p?.channelCode;
    if (typeof code !== 'string') return;
    trivia.set(code, { active: !!p.active });
    roomPart(code, 'tb-trivia')?.classList.toggle('trivia-game-on', !!p.active);
  });
  for (const name of ['ntt-state', 'ntt-round-win']) {
    forwardGameEventAs(name, (p) => (p && typeof p === 'object'
      ? { ...p, scores: withPlayerFacts(p.scores, (id) => seams.roomMember(p.channelCode, id)) } : p));
  }
  onGameHello('ntt', (code) => (nttOf(code).active
    ? { event: 'ntt-active', data: { channelCode: code, active: true, gameMasterId: nttOf(code).gameMasterId } } : null));
  onGameHello('trivia', (code) => (trivia.get(code)?.active
    ? { event: 'trivia-active', data: { channelCode: code, active: true } } : null));

  onHook('roomWired', (code, el) => {
    el.querySelector(`#room-float-tb-ntt-${code}`)?.addEventListener('click', () => {
      if (nttOf(code).active && !mayControlNtt(code)) return;
      if (seams.roomToolAllowed(code, 'ntt') === false) return;
      openGame('ntt', code);
    });
    el.querySelector(`#room-float-tb-trivia-${code}`)?.addEventListener('click', () => {
      if (seams.roomToolAllowed(code, 'trivia') !== false) openGame('trivia', code);
    });
  });
  onHook('roomClosed', (code) => {
    closeGameOverlays(code);
    for (const kind of ['ntt', 'trivia']) {
      forgetGamePopout(kind, code);
      windowByLabel(popoutLabel(kind, code)).then((w) => w?.close()).catch(() => {});
    }
    dropGameMasterView(code);
  });
  // Signing out takes the room windows away without closing them.
  onHook('roomDisposed', (code) => closeGameOverlays(code));
}

function closeOwnWindow(relay) {
  relay.bye();
  try { Promise.resolve(currentWindow()?.close()).catch(() => {}); } catch { /* gone */ }
}

// The game pop-out: its panel, fed by the relay.
function openGamePopout() {
  const relay = popoutRelay();
  const { code, kind } = relay;
  const root = byId('game-popout-view');
  if (!root || !code) return;
  root.style.display = '';
  const name = channelOf(code)?.name;
  const title = `${kind === 'ntt' ? 'Name That Tune' : 'Trivia Bot'}${name ? ` — ${name}` : ''}`;
  try { Promise.resolve(currentWindow()?.setTitle(title)).catch(() => {}); } catch { /* no window */ }
  const view = mountGamePanel(kind, root, { code, emit: relay.emit, pin: pinButton(), close: () => closeOwnWindow(relay),
    isManager: () => isManager(code) });
  for (const [event, fn] of Object.entries(view.events)) onGameEvent(event, (p) => { if (p?.channelCode === code) fn(p); });
  relay.start((p) => view.onResults(p));
}

export function startGames() {
  if (isGamePopout()) {
    registerPopoutView(popoutKind(), openGamePopout);
    return;
  }
  roomSide();
}
