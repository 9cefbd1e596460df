// The karaoke pop-out searches on its own socket and shows the server's "karaoke-search-results" for its
// room: the rows, the YouTube-only chip, and the empty answer.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './support/dom.mjs';
import { frameworkDouble } from './support/framework.mjs';
import { until } from './support/wait.mjs';
import { serverSocket } from './support/server-events.mjs';
import { useFramework } from '../../web/native/host/framework.js';
import { clientState } from '../../web/native/state/client-state.js';
import { startKaraoke } from '../../web/native/music/karaoke.js';
import { openOwnView } from '../../web/native/windows/popout-views.js';

installDom({ url: 'http://127.0.0.1/index.html?popout=karaoke&code=lobby' });
useFramework(frameworkDouble({ label: 'karaoke-lobby' }).fw);
clientState.me = { id: 1, username: 'demo', isAdmin: true };
clientState.channels = [{ code: 'lobby', name: 'Lobby', is_member: true }];
const socket = serverSocket();
startKaraoke();
openOwnView();
after(() => window.close());

const titles = () => [...document.querySelectorAll('#karaoke-popout-view .karaoke-result-title')].map((t) => t.textContent);

test('"karaoke-search-results" for this room fills the results; another room\'s and an empty answer as they should', async () => {
  // The window asks for popular songs on its own once it is up.
  await until(() => socket.emitted.some((e) => e.event === 'karaoke-search'), 'the first search');
  socket.fire('karaoke-search-results', { code: 'other', query: 'x', offset: 0, results: [{ videoId: 'qvHarbour09', title: 'Elsewhere' }] });
  socket.fire('karaoke-search-results', { code: 'lobby', query: 'popular karaoke songs', offset: 0, hasMore: false, results: [
    { videoId: 'qvHarbour01', title: 'Harbour Lights', channel: 'Tide', embeddable: true },
    { videoId: 'qvHarbour02', title: 'Low Tide', channel: 'Tide', embeddable: false }] });
  assert.deepEqual(titles(), ['Harbour Lights', 'Low Tide']);
  assert.equal(document.querySelectorAll('#karaoke-popout-view .karaoke-yt-chip').length, 1);
  socket.fire('karaoke-search-results', { code: 'lobby', query: 'nothing', offset: 0, results: [] });
  assert.match(document.querySelector('#karaoke-popout-view .karaoke-empty').textContent, /No results found/);
});
