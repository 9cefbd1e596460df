// Pages of a foreign origin for the bridge tests: they look for the global interface and try
// the raw web-channel transport by hand, recording what they got in window.__probe.
const probeScript = `
window.__probe = { framework: typeof window.__FRAMEWORK__, transport: !!(window.qt && window.qt.webChannelTransport), replies: [] };
window.__probeCall = function (cmd) {
  return new Promise(function (resolve) {
    var t = window.qt && window.qt.webChannelTransport;
    if (!t) { resolve({ reached: false }); return; }
    var invokeIdx = null, messageIdx = null;
    t.onmessage = function (m) {
      var msg = JSON.parse(m.data);
      if (msg.type === 10 && msg.id === 1) {
        var b = msg.data.bridge;
        b.methods.forEach(function (x) { if (x[0] === 'invoke') invokeIdx = x[1]; });
        b.signals.forEach(function (x) { if (x[0] === 'message') messageIdx = x[1]; });
        t.send(JSON.stringify({ type: 7, object: 'bridge', signal: messageIdx }));
        t.send(JSON.stringify({ type: 6, object: 'bridge', method: invokeIdx, args: [JSON.stringify({ id: 77, cmd: cmd, args: {} })], id: 2 }));
      } else if (msg.type === 1 && msg.signal === messageIdx) {
        var reply = JSON.parse(msg.args[0]);
        window.__probe.replies.push(reply);
        if (reply.id === 77) resolve({ reached: true, reply: reply });
      }
    };
    t.send(JSON.stringify({ type: 3, id: 1 }));
    setTimeout(function () { resolve({ reached: true, reply: null }); }, 3000);
  });
};`;

export function register(ctx) {
  ctx.route('GET', '/__pages/remote.html', () => ({
    status: 200,
    headers: { 'Content-Type': 'text/html; charset=utf-8' },
    raw: `<!DOCTYPE html><html><head><title>remote</title><script>${probeScript}</script></head><body>remote page</body></html>`,
  }));
}
