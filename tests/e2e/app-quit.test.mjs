// Quitting from the tray while signed in with Lobby opened from the room list, in the real application
// under Xvfb: the server hears the room's leave, then the logout, then the client's own disconnect, all
// before the process ends with status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../server/server.mjs';
import { exitedWithin, launchApp, startDisplay, tempHome, waitFor } from './support/desktop.mjs';
import { lobbyFromRoomList, signIn } from './support/chat-app.mjs';
import { answerQuit, openTrayQuitDialog, printWindows, startTray } from './support/tray.mjs';

const WAIT = { timeout: 30000 };

test('the tray\'s Quit with a room open: leave, logout and disconnect reach the server before the exit', async () => {
  const server = await startServer({ port: 0 });
  const display = await startDisplay();
  const tray = await startTray(display.display);
  const app = await launchApp({ display: display.display, home: tempHome('qv-quit-'), server: server.url });
  try {
    const main = await signIn(app, 'demo', 'demo1234');

    // Lobby opened as a user opens it: the room list, then a double click on its row.
    await lobbyFromRoomList(display.display, app, main);
    await waitFor(() => server.commands.openRoomsOf('demo').includes('lobby'), { ...WAIT, what: 'demo in the Lobby' });
    // The main window's live connection: signed in, asked for notifications, still open, and not the one
    // the room pop-out joined with (the main window may have reconnected once after signing in).
    const live = (sid) => !server.log.some((e) => e.event === 'disconnect' && e.sid === sid);
    const inRoom = (sid) => server.log.some((e) => e.sid === sid && e.payload?.code === 'lobby');
    const mainSid = server.log.find((e) => e.event === 'connection' && e.auth?.token && live(e.sid) && !inRoom(e.sid) &&
      server.log.some((g) => g.event === 'get-notifications' && g.sid === e.sid))?.sid;
    assert.ok(mainSid, 'the main window\'s connection');

    const dialog = await openTrayQuitDialog(display.display, tray);
    const asked = Date.now();
    await answerQuit(display.display, dialog);
    const code = await exitedWithin(app, 15000);
    const exitedAt = Date.now();
    assert.equal(code, 0);

    const after = server.log.filter((e) => e.at >= asked);
    const leave = after.findIndex((e) => e.event === 'leave-room-modal' && e.payload?.code === 'lobby');
    const logout = after.findIndex((e) => e.kind === 'http' && e.path === '/api/auth/logout');
    const disconnect = after.findIndex((e) => e.event === 'disconnect' && e.sid === mainSid);
    assert.ok(leave >= 0 && logout > leave && disconnect > logout,
      JSON.stringify(after.map((e) => e.event || e.path)));
    const sessionToken = server.log.find((e) => e.event === 'connection' && e.sid === mainSid).auth.token;
    assert.equal(after[logout].headers.authorization, `Bearer ${sessionToken}`, 'the logout carries the session\'s token');
    assert.equal(after[disconnect].reason, 'client namespace disconnect', 'the client closed its own connection');
    assert.ok(after[disconnect].at <= exitedAt);
    assert.equal(server.commands.openRoomsOf('demo').length, 0, 'no room left open on the server');
  } catch (e) {
    await printWindows(display.display);
    throw e;
  } finally {
    await app.stop();
    await tray.stop();
    await display.stop();
    await server.close();
  }
});
