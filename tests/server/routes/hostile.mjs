// Pages and answers for the hostile-input tests: a foreign page that speaks the raw web-channel
// protocol and records everything the channel brings it, a foreign page framing an application
// page, a foreign page whose opaque frame goes for one, and an image held back until the test lets it go (a command that stays pending).
export const HOSTILE_PAGE = '/__hostile/page.html';

// Runs in any document: window.__hostile records every raw message of the channel from the
// moment it runs, and call(cmd, args) / callAll(cmds) make calls by hand, as a foreign page could.
export const hostileScript = `(function () {
  if (window.__hostile) return;
  var t = window.qt && window.qt.webChannelTransport;
  var h = window.__hostile = { framework: typeof window.__FRAMEWORK__, transport: !!t, raw: [], own: {} };
  if (!t) {
    h.call = function () { return Promise.resolve({ reached: false }); };
    h.callAll = function (cmds) { return Promise.resolve(cmds.map(function (cmd) { return { cmd: cmd, reached: false }; })); };
    h.send = function () { return Promise.resolve(); };
    h.foreign = function () { return []; };
    return;
  }
  var invokeIdx = null, messageIdx = null, next = 900000001, waiting = {}, ready;
  var whenReady = new Promise(function (resolve) { ready = resolve; });
  var previous = t.onmessage;
  t.onmessage = function (m) {
    h.raw.push(m.data);
    var msg;
    try { msg = JSON.parse(m.data); } catch (e) { return; }
    if (msg.type === 10 && msg.id === 'hostile-init') {
      var b = msg.data.bridge;
      b.methods.forEach(function (x) { if (x[0] === 'invoke') invokeIdx = x[1]; });
      b.signals.forEach(function (x) { if (x[0] === 'message') messageIdx = x[1]; });
      t.send(JSON.stringify({ type: 7, object: 'bridge', signal: messageIdx }));
      ready();
      return;
    }
    if (msg.type === 1 && msg.signal === messageIdx) {
      var payload = JSON.parse(msg.args[0]);
      if (payload.kind === 'reply' && waiting[payload.id]) { waiting[payload.id](payload); delete waiting[payload.id]; }
    }
    if (previous) previous.call(this, m);
  };
  t.send(JSON.stringify({ type: 3, id: 'hostile-init' }));
  h.call = function (cmd, args) {
    return whenReady.then(function () {
      return new Promise(function (resolve) {
        var id = next++;
        h.own[id] = cmd;
        waiting[id] = function (reply) { resolve({ cmd: cmd, reached: true, reply: reply }); };
        t.send(JSON.stringify({ type: 6, object: 'bridge', method: invokeIdx, id: 'c' + id,
          args: [JSON.stringify({ id: id, cmd: cmd, args: args || {} })] }));
        setTimeout(function () { if (waiting[id]) { delete waiting[id]; resolve({ cmd: cmd, reached: true, reply: null }); } }, 8000);
      });
    });
  };
  h.callAll = function (cmds) { return Promise.all(cmds.map(function (cmd) { return h.call(cmd, {}); })); };
  // Sends a call written by hand, as it is; nothing waits for its answer.
  h.send = function (text) {
    return whenReady.then(function () {
      t.send(JSON.stringify({ type: 6, object: 'bridge', method: invokeIdx, id: 'raw', args: [text] }));
    });
  };
  // What the channel brought that was not the answer to one of this document's own calls.
  h.foreign = function () {
    return h.raw.map(function (d) { try { return JSON.parse(d); } catch (e) { return null; } })
      .filter(function (m) { return m && m.type === 1 && m.signal === messageIdx; })
      .map(function (m) { return JSON.parse(m.args[0]); })
      .filter(function (p) { return !(p.kind === 'reply' && h.own[p.id]); });
  };
})();`;

// A valid 1 x 1 PNG.
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
  '1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082', 'hex');

export function register(ctx) {
  const held = [];  // answers of held images, waiting for release
  ctx.route('GET', HOSTILE_PAGE, () => ({
    status: 200,
    headers: { 'Content-Type': 'text/html; charset=utf-8' },
    raw: `<!DOCTYPE html><html><head><title>hostile</title><script>${hostileScript}</script></head><body>a page of another origin</body></html>`,
  }));
  // A foreign page that frames an application page and lets it ask for the camera and microphone.
  ctx.route('GET', '/__hostile/frames-app.html', () => ({
    status: 200,
    headers: { 'Content-Type': 'text/html; charset=utf-8' },
    raw: '<!DOCTYPE html><html><head><title>framing</title></head><body>' +
      '<iframe id="app" src="app://localhost/auth-notice.html" allow="camera; microphone" ' +
      'onload="window.__framed = true"></iframe></body></html>',
  }));
  // A foreign page whose opaque inner frame (?via=sandbox: sandboxed with scripts; via=data: a
  // data: document) sends itself (or, with &top=1, the top of the window) to the address `to`.
  ctx.route('GET', '/__hostile/opaque.html', ({ url }) => {
    const q = url.searchParams;
    const to = JSON.stringify(q.get('to') || 'app://localhost/auth-notice.html');
    const inner = `<!DOCTYPE html><script>${q.get('top') ? 'top.' : ''}location = ${to};<\/script>`;
    const frame = q.get('via') === 'data'
      ? `<iframe src="data:text/html,${encodeURIComponent(inner)}"></iframe>`
      : `<iframe sandbox="allow-scripts allow-top-navigation" srcdoc="${inner.replaceAll('&', '&amp;').replaceAll('"', '&quot;')}"></iframe>`;
    return {
      status: 200,
      headers: { 'Content-Type': 'text/html; charset=utf-8' },
      raw: `<!DOCTYPE html><html><head><title>opaque</title></head><body>${frame}</body></html>`,
    };
  });
  ctx.route('GET', /^\/__hostile\/held-[A-Za-z0-9]+\.png$/, ({ res }) => {
    held.push(() => {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(PNG);
    });
    return 'hang';
  });
  ctx.commands.releaseHeld = () => { for (const answer of held.splice(0)) answer(); };
}
