// Room messages handed to a page's own socket listeners (the global event table's), without the
// network in between: the window's socket caught once any server event reaches it, and the mixed
// messages people write.
import { waitFor } from '../../tests/e2e/support/desktop.mjs';

// The i-th message of a room: mixed content as people write it (plain, chat markup, links,
// emoji, a mention, a picture, a file, a long paragraph, a quote with a list). Self-contained: its
// source also runs in the page.
export function mixedMessage(i, code) {
  const kinds = [
    `Message ${i}: just some plain words in the room`,
    `[b]Bold ${i}[/b] and [i]italic[/i] with [color=#ff8800]colour[/color] :)`,
    `Look at https://example.org/page/${i} and www.example.com/x?y=${i}`,
    `@demo are you there? #${i}`,
    `/uploads/picture-${i % 10}.png`,
    `[file:report ${i}.pdf](/uploads/report-${i}.pdf|12.4 KB)`,
    `${'A longer message that wraps over several lines of the window. '.repeat(6)}${i}`,
    `> quoted ${i}\n- one\n- two\n\`code ${i}\``,
  ];
  return { channelCode: code, message: { id: 1000000 + i, user_id: i % 3 ? 2 : 3, username: i % 3 ? 'river' : 'admin',
    content: kinds[i % kinds.length], created_at: new Date(Date.UTC(2026, 11, 19, 8, 0, 0) + i * 1000).toISOString(),
    avatar: null, subColor: null, role: null, reactions: [] } };
}

// In a page: keeps the window's socket once any server event reaches it, so that events can be
// handed to its listeners (the global event table's) without the network in between.
const CATCH_SOCKET = `(() => {
  window.__bench = { socket: null };
  const proto = window.io.Socket.prototype;
  const onevent = proto.onevent;
  proto.onevent = function (packet) {
    window.__bench.socket = this;
    proto.onevent = onevent;
    return onevent.call(this, packet);
  };
  return true;
})()`;

// server: the test chat server, which pushes demo an event until the page has caught its socket.
export async function catchSocket(page, server) {
  // The client loads Socket.IO once it connects.
  await waitFor(() => page.evaluate('typeof window.io === "function"'), { timeout: 20000, what: 'Socket.IO in the page' });
  await page.evaluate(CATCH_SOCKET);
  return waitFor(() => {
    server.commands.push('demo', 'bench-hello', {});
    return page.evaluate('!!window.__bench.socket');
  }, { timeout: 20000, interval: 200, what: 'the page\'s socket' });
}

export const nextTask = 'new Promise((r) => setTimeout(r, 0))';
export const frameThenTask = 'new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))';
