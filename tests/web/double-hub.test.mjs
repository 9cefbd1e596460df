// The test hub itself: a wait on its list of windows ends when that list changes, even when no
// later call or event comes by to have it looked at again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHub } from '../e2e/support/double-hub.mjs';

const invoke = (hub, label, cmd, args = {}) => hub.handle({ kind: 'invoke', label, cmd, args });

test('a wait on the window list ends when a window opens or closes, with no call after it', async () => {
  const closed = [];
  const hub = createHub({ onCloseWindow: (label) => closed.push(label) });
  const opened = hub.waitFor(() => hub.windows.has('card'), { timeoutMs: 2000, what: 'the card open' });
  await invoke(hub, 'main', 'plugin:webview|create_webview_window', { options: { label: 'card', url: 'card.html' } });
  assert.equal(await opened, true);

  const gone = hub.waitFor(() => !hub.windows.has('card'), { timeoutMs: 2000, what: 'the card closed' });
  await invoke(hub, 'card', 'plugin:window|close', { label: 'card' });
  assert.equal(await gone, true);
  assert.deepEqual(closed, ['card']);
  assert.deepEqual([...hub.windows.keys()], ['main'], 'only the window asked for went');
});
