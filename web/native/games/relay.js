// The game relay: a game pop-out has no socket of its own for its game; the window that shows the room
// emits for it and forwards the game's server events to it, over two window events. A panel drawn in
// the room's page (where no game window could be made) is fed the same way, without the window events.
import { emit, hasFramework, listen, currentWindow } from '../host/framework.js';
import { onServerEvent } from '../net/events/features.js';
import { GAME_EVENTS, isGamePopout } from '../net/events/table.js';
import { claimSearch, releaseSearch, searchOwner } from '../music/index.js';
import { hasRoomWindow, isRoomVisible, roomPart } from '../rooms/index.js';
import { clientState } from '../state/client-state.js';
import { popoutKind, queryParam } from '../host/window-kind.js';

const SECOND_HELLO_MS = 600;
const RELAY_SEARCH = 'ntt-relay';

const kindOfEvent = (name) => (String(name).startsWith('ntt-') ? 'ntt' : 'trivia');

// Whether a pop-out of that kind may have the room window emit that event.
export function allowedEmit(kind, event) {
  if (typeof event !== 'string') return false;
  if (kind === 'ntt' && event === 'music-search') return true;
  return (kind === 'ntt' || kind === 'trivia') && event.startsWith(`${kind}-`) && event.length > kind.length + 1;
}

const hellos = { ntt: new Set(), trivia: new Set() };
// The panels drawn in this page where no game window could be made: kind -> code -> (event, data).
const inPage = { ntt: new Map(), trivia: new Map() };
const handlers = new Map();        // event name -> [fn(payload, { relayed })]
const helloHooks = { ntt: () => null, trivia: () => null };  // kind -> (code) payload to forward at hello
const forwardAs = new Map();  // event name -> (payload) what the pop-out is sent of it
const TOOLBAR = { ntt: 'tb-ntt', trivia: 'tb-trivia' };

const hasGamePopout = (kind, code) => hellos[kind]?.has(code) || false;

function runLocal(name, payload, extra) {
  for (const fn of handlers.get(name) || []) {
    try { fn(payload, extra); } catch (e) { console.error(e); }
  }
}

function forward(kind, code, event, data) {
  if (hasGamePopout(kind, code)) emit('game-panel-event', { code, kind, event, data });
  inPage[kind]?.get(code)?.(event, data);
}

// A game's server event: handled here, then forwarded to the room's game pop-out when it said hello.
// In a game pop-out the same handler is fed from the relay.
export function onGameEvent(name, fn) {
  if (!handlers.has(name)) {
    handlers.set(name, []);
    if (!isGamePopout()) {
      onServerEvent(name, (p) => {
        runLocal(name, p, { relayed: false });
        const code = p?.channelCode;
        if (typeof code === 'string') forward(kindOfEvent(name), code, name, forwardAs.has(name) ? forwardAs.get(name)(p) : p);
      });
    }
  }
  handlers.get(name).push(fn);
}

// What a pop-out gets at once after its hello (the game's active flag when it runs).
export function onGameHello(kind, fn) {
  helloHooks[kind] = fn;
}

// What the room window knows and the pop-out does not, added to an event on its way there.
export function forwardGameEventAs(name, fn) {
  forwardAs.set(name, fn);
}

const shown = (code) => hasRoomWindow(code) && isRoomVisible(code);

// What a game's panel asks the room to send: only its game's events (and, for NTT, the music search,
// whose answer then goes to the panel), with the room's code.
export function emitForPanel(kind, code, event, data) {
  if (!allowedEmit(kind, event)) return;
  if (event === 'music-search') claimSearch(code, RELAY_SEARCH);
  clientState.socket?.emit(event, data && typeof data === 'object' ? { ...data, code } : { code });
}

// A panel drawn in this page gets the game's events as a pop-out would, from the start (the game's
// active flag at once); the returned function takes it away again.
export function attachPanel(kind, code, onEvent) {
  inPage[kind].set(code, onEvent);
  roomPart(code, TOOLBAR[kind])?.classList.add('active');
  const first = helloHooks[kind](code);
  if (first) onEvent(first.event, first.data);
  return () => {
    if (inPage[kind].get(code) !== onEvent) return;
    inPage[kind].delete(code);
    if (!hasGamePopout(kind, code)) forgetGamePopout(kind, code);
  };
}

// The room window's side of "game-panel-action".
export function handleGameAction(p) {
  const code = p?.code;
  const kind = p?.kind;
  if (typeof code !== 'string' || !(kind in hellos) || !shown(code)) return;
  if (p.action === 'hello') {
    hellos[kind].add(code);
    roomPart(code, TOOLBAR[kind])?.classList.add('active');
    const first = helloHooks[kind](code);
    if (first) emit('game-panel-event', { code, kind, event: first.event, data: first.data });
  } else if (p.action === 'bye') {
    forgetGamePopout(kind, code);
  } else if (p.action === 'emit') {
    emitForPanel(kind, code, p.event, p.data);
  }
}

export function forgetGamePopout(kind, code) {
  hellos[kind]?.delete(code);
  // A panel in the page keeps the button lit and the searches.
  if (inPage[kind]?.has(code)) return;
  roomPart(code, TOOLBAR[kind])?.classList.remove('active');
  if (kind === 'ntt') releaseSearch(code, RELAY_SEARCH);
}

// The room's search answer goes to the NTT pop-out when it asked; true when taken.
export function relaySearchResults(p) {
  const code = p?.code;
  if (typeof code !== 'string' || searchOwner(code) !== RELAY_SEARCH) return false;
  forward('ntt', code, 'music-search-results', p);
  return true;
}

export function startRelay() {
  if (isGamePopout()) return;
  // Every game event reaches the room's pop-out, also those this window draws nothing for.
  for (const name of GAME_EVENTS) onGameEvent(name, () => {});
  if (!hasFramework()) return;
  listen('game-panel-action', (ev) => handleGameAction(ev?.payload));
}

// The pop-out's side: what it emits goes through the room window; events come back by name.
export function popoutRelay() {
  const kind = popoutKind();
  const code = queryParam('code') || '';
  let said = false;
  // Until the window listens for the room's answers and has said hello, what it emits waits: the room
  // forwards game events only to a pop-out it heard from, so the answer to a state request or a search
  // sent before would reach nobody (and the panel asks for the game's state as soon as it is built).
  let listening = null;
  const ready = new Promise((resolve) => { listening = resolve; });
  const emitAction = (action, extra) => emit('game-panel-action', { code, kind, action, ...extra });
  const send = (action, extra = {}) => {
    if (action === 'emit') ready.then(() => emitAction(action, extra));
    else emitAction(action, extra);
  };
  const bye = () => {
    if (said) return;
    said = true;
    send('bye');
  };
  return {
    kind,
    code,
    emit: (event, data) => send('emit', { event, data: data || {} }),
    bye,
    async start(onSearchResults) {
      await listen('game-panel-event', (ev) => {
        const p = ev?.payload;
        if (!p || p.code !== code || p.kind !== kind) return;
        if (p.event === 'music-search-results') onSearchResults?.(p.data);
        else runLocal(p.event, p.data, { relayed: true });
      });
      window.addEventListener('beforeunload', bye);
      try {
        currentWindow()?.onCloseRequested?.(() => bye());
      } catch { /* no window */ }
      send('hello');
      listening();
      setTimeout(() => send('hello'), SECOND_HELLO_MS);
    },
  };
}
