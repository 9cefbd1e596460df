// A conversation pop-out in jsdom for the tests of direct messages: the page of "dm-demo-river" with
// the DM features started once, a fake socket per test, and helpers that play the server.
import { beforeEach, afterEach, mock } from 'node:test';
import { installDom } from './dom.mjs';
import { FakeSocket } from './fake-socket.mjs';
import { flush } from './wait.mjs';
import { useFramework } from '../../../web/native/host/framework.js';
import { runFeatures } from '../../../web/native/net/events/features.js';
import { ServerPicker } from '../../../web/native/net/server-picker.js';
import { clientState, resetClientState } from '../../../web/native/state/client-state.js';
import { startDms } from '../../../web/native/dm/dm-start.js';
import { dmState } from '../../../web/native/dm/dm-registry.js';
import { keepSeams } from './seams.mjs';

export const CODE = 'dm-demo-river';
installDom({ url: `http://127.0.0.1/index.html?popout=dm&code=${CODE}` });
useFramework(null);
startDms();
keepSeams();

export const list = () => document.getElementById(`dm-float-messages-${CODE}`);
export const part = (name) => document.getElementById(`dm-float-${name}-${CODE}`);
export const lines = () => [...list().children].filter((el) => el.classList.contains('dm-float-msg-wrap'));
export const ids = () => lines().map((el) => el.dataset.msgId);
export const at = (day, h, m, s = 0) => new Date(2026, 4, 10 + day, h, m, s).toISOString();
export const msg = (id, extra = {}) => ({ id, user_id: 2, username: 'river', content: `m${id}`, created_at: at(0, 9, 0), ...extra });
export const river = () => ({ id: 2, username: 'river', display_name: 'River', status: 'online', statusText: '' });

export const page = { socket: null, focused: true };
export const sent = (event) => page.socket.emitted.filter((e) => e.event === event);

// The pop-out's first channel list starts the window; later tests reuse it.
let started = false;
export async function open() {
  if (!started) {
    runFeatures('channels-list', clientState.channels);
    started = true;
  }
  const st = dmState(CODE);
  st.visible = true;
  st.pendingAutoShow = CODE;
  return st;
}
export const history = async (messages, extra = {}) => {
  runFeatures('message-history', { channelCode: CODE, messages, ...extra });
  await flush();
};
export const arrive = async (message) => {
  runFeatures('new-message', { channelCode: CODE, message });
  await flush();
};

export function dmTestHooks() {
  beforeEach(() => {
    resetClientState();
    ServerPicker.base = 'http://127.0.0.1:4000';
    clientState.me = { id: 1, username: 'demo', display_name: 'Demo', status: 'online' };
    clientState.channels = [{ code: CODE, id: 1001, is_dm: true, dm_target: river(), unreadCount: 0, latestMessageId: 2 }];
    clientState.dmCodes.add(CODE);
    clientState.friends = [{ friend_id: 2, username: 'river', status: 'accepted', direction: 'sent' }];
    page.socket = new FakeSocket('http://127.0.0.1', {});
    page.socket.connected = true;
    clientState.socket = page.socket;
    page.focused = true;
    document.hasFocus = () => page.focused;
    localStorage.clear();
    const st = dmState(CODE);
    // A read timer an earlier test left running would send its "mark-read" on this test's socket.
    for (const timer of st.readTimers.values()) clearTimeout(timer);
    st.readTimers.clear();
    Object.assign(st, { unreadCount: 0, oldestMsgId: null, noMoreHistory: false, loadingHistory: false, pendingLoadBefore: null,
      otherReadUpTo: 0, buzzCooldownUntil: 0, dmTarget: river(), pendingFile: null });
    list()?.replaceChildren();
  });
  afterEach(() => mock.timers.reset());
}
