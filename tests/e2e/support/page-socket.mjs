// A round trip through the Socket.IO connections of a browser page: once the server has answered a
// "ping-check" on each of them, everything the page sent before has reached the server too.

// Before the pages of a harness's context open: keeps each socket the page's io() makes.
export function keepPageSockets(context) {
  return context.addInitScript(() => {
    if (window.top !== window) return;
    Object.defineProperty(window, 'io', {
      configurable: true,
      set(real) {
        const io = function (...args) {
          const socket = real.apply(this, args);
          (window.__pageSockets ||= []).push(socket);
          return socket;
        };
        Object.assign(io, real);
        Object.defineProperty(window, 'io', { value: io, writable: true, configurable: true });
      },
    });
  });
}

export async function pageRoundTrip(page) {
  const answered = await page.evaluate(() => Promise.all((window.__pageSockets || []).filter((s) => s.connected)
    .map((s) => s.timeout(5000).emitWithAck('ping-check').then(() => true))));
  if (!answered.length) throw new Error('the page has no connected socket to make a round trip through');
}
