// One game's panel (Name That Tune or Trivia) mounted in a root, and what each of the game's server
// events does to it: the pop-out's panel and the one drawn in the room's page are the same, fed alike.
import { clientState } from '../state/client-state.js';
import { sameId } from '../util/ids.js';
import { mountNtt } from './ntt.js';
import { mountTrivia } from './trivia.js';

// ctx: { code, emit(event, data), close(), pin, isManager(), dragAttr }. Returns { events: { name: fn(payload) },
// onResults(payload) (the music search's answer), destroy() }.
export function mountGamePanel(kind, root, ctx) {
  if (kind === 'trivia') {
    const panel = mountTrivia(root, { ...ctx, manager: ctx.isManager });
    return {
      events: {
        'trivia-state': (p) => panel.onState(p),
        'trivia-loading': () => panel.onLoading(),
        'trivia-load-error': () => panel.onLoadError(),
        'trivia-active': (p) => panel.onActive(!!p.active),
        'room-trivia-batches-updated': () => panel.onBatchesUpdated(),
      },
      onResults: () => {},
      destroy: () => panel.destroy(),
    };
  }
  // A running game's state received here makes its holder one of those in charge.
  let held = false;
  const panel = mountNtt(root, { ...ctx,
    mayControl: (flags) => ctx.isManager() || held || sameId(flags?.gameMasterId, clientState.me?.id) });
  return {
    events: {
      'ntt-state': (p) => { held = !!p.active; panel.onState(p); },
      'ntt-active': (p) => panel.onActive(p),
      'ntt-round-win': (p) => panel.onRoundWin(p),
    },
    onResults: (p) => panel.onResults(p),
    destroy: () => root.replaceChildren(),
  };
}
