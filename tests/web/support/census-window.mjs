// One window of the client for the seam census: the main page in jsdom as the given window kind, the call
// engine's page script where the kind loads it and the framework double in place, then every feature
// started as the entry script starts them. Prints { kind, unprovided, modules, dropped, ids, handled } as
// JSON: the seams the kind leaves at their defaults, the client modules the kind loaded (paths from the
// repository root), the page's sections it dropped, the ids of its page once started and the events of
// the socket event table a feature of the kind handles.
// Run as: node census-window.mjs <kind> ("main" or a pop-out kind); one process per kind, since a
// module graph starts once.
import { register } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { MessageChannel } from 'node:worker_threads';
import { installDom, root } from './dom.mjs';
import { frameworkDouble } from './framework.mjs';
import { flush } from './wait.mjs';

const log = new MessageChannel();
register('./module-log.mjs', import.meta.url, { data: { port: log.port2 }, transferList: [log.port2] });
const loadedModules = () => new Promise((resolve) => {
  log.port1.once('message', resolve);
  log.port1.postMessage('list');
});

// The query and label each kind opens with (the openers' own forms); a code every kind accepts.
const WINDOWS = {
  main: { query: '', label: 'main' },
  dm: { query: '&code=dm-1-2', label: 'dm-dm-1-2' },
  dmcall: { query: '&code=dm-1-2&name=River', label: 'dmcall-dm-1-2' },
  cam: { query: '&code=lobby&targetUserId=2', label: 'cam-lobby-2' },
  screen: { query: '&code=lobby&targetUserId=2', label: 'screen-lobby-2' },
  profile: { query: '&code=2&name=River', label: 'profile-2' },
  roominvite: { query: '&mode=invite&invitationId=1&channelId=1&channelName=Lobby&inviterUsername=river',
    label: 'roominvite-invite-1' },
  gift: { query: '&code=self&giftKind=color&targetUserId=2&name=River', label: 'gift-self' },
};
const ROOM_KINDS = ['room', 'karaoke', 'viewers', 'music', 'ntt', 'trivia'];

export function windowOf(kind) {
  if (WINDOWS[kind]) return WINDOWS[kind];
  if (ROOM_KINDS.includes(kind)) return { query: '&code=lobby', label: `${kind}-lobby` };
  return { query: '&code=self', label: `${kind}-self` };
}

const kind = process.argv[2];
if (kind) {
  const { query, label } = windowOf(kind);
  installDom({ url: `http://127.0.0.1/index.html${kind === 'main' ? '' : `?popout=${kind}${query}`}` });
  const { fw } = frameworkDouble({ label });
  window.__FRAMEWORK__ = fw;
  // A kind that loads the call engine's page script has it before the client starts, and the client finds
  // it on the global object.
  const { pageScriptsOf } = await import('../../../web/native/kind-table.js');
  if (pageScriptsOf(kind).some((s) => s.src === 'js/dm-call.js')) {
    await import('../../../web/native/calls/page.js');
    globalThis.DmCall = window.DmCall;
  }
  const { unprovidedSeams } = await import('../../../web/native/core/seams.js');
  const { startClient } = await import('../../../web/native/client.js');
  // The entry sequence, which the entry script runs once the client has started, calls seams too.
  await import('../../../web/native/startup/entry.js');
  const sections = [...document.body.children].map((el) => el.id).filter(Boolean);
  await startClient();
  const dropped = sections.filter((id) => !document.getElementById(id));
  // Starts that wait for the framework settle before the count.
  await flush();
  const ids = [...document.querySelectorAll('[id]')].map((el) => el.id);
  const modules = (await loadedModules()).map((u) => path.relative(root, fileURLToPath(u)))
    .filter((f) => f.startsWith('web/native/')).sort();
  // Both are in every window's graph already (the event table starts in every kind).
  const { EVENT_TABLE } = await import('../../../web/native/net/events/table.js');
  const { hasFeature } = await import('../../../web/native/net/events/features.js');
  const handled = EVENT_TABLE.filter((name) => hasFeature(name));
  process.stdout.write(`${JSON.stringify({ kind, unprovided: unprovidedSeams(), modules, dropped, ids, handled })}\n`);
  process.exit(0);
}
