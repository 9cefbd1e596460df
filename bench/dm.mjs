// Benchmark of a conversation pop-out in Chromium: a burst of 1,000 incoming messages into one open
// conversation (append, trim to 150, scroll; time per message until the last one shows), and a
// history of 100 encrypted messages (decryption and drawing, from the page's request to the last line).
//   node bench/dm.mjs [--runs N]
import { startHarness, demoSession } from '../tests/e2e/support/harness.mjs';
import { KeyServer, loadE2E } from '../tests/web/support/e2e.mjs';

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf('--runs') + 1]) || 5;
const BURST = 1000;
const HISTORY = 100;
const CODE = 'dm-demo-river';
// The wrap secret of "password" (the known answer of the tests): demo's device makes its pair with it.
const WRAP = '0a3c8054e56ff16ca67f47e1a41f74053b22aa652151614ea2260aab169856a4';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const lineCount = `document.querySelectorAll('#dm-float-messages-${CODE} .dm-float-msg-wrap[data-msg-id]').length`;

async function once(E2E) {
  const h = await startHarness({ openCreatedWindows: false });
  try {
    const { chat } = h;
    chat.state.users.get('demo').differentCountryLogin = true;
    // The first page makes demo's pair with the wrap secret; the second finds it in its database.
    const open = (wrap) => h.open({ label: `dm-${CODE}`, path: `index.html?popout=dm&code=${CODE}`,
      session: { ...demoSession(chat), ...(wrap ? { zomel_e2e_wrap: WRAP } : {}) } });
    let page = await open(true);
    await page.waitForFunction((n) => document.querySelectorAll(n).length >= 2,
      `#dm-float-messages-${CODE} .dm-float-msg-wrap[data-msg-id]`, { timeout: 60000 });

    const started = Date.now();
    for (let i = 0; i < BURST; i++) chat.commands.dmSay('river', CODE, `burst message ${i}`);
    await page.waitForFunction((t) => [...document.querySelectorAll('.dm-float-msg-text')].some((e) => e.textContent === t),
      `burst message ${BURST - 1}`, { timeout: 120000, polling: 'raf' });
    const perMessage = (Date.now() - started) / BURST;
    const kept = await page.evaluate(lineCount);

    // River writes 100 encrypted messages for demo's published key; a fresh page loads them.
    const demoKey = await new Promise((resolve) => {
      const tick = () => (chat.commands.keysOf('demo').publicKey ? resolve(chat.commands.keysOf('demo').publicKey) : setTimeout(tick, 20));
      tick();
    });
    const river = new E2E(`bench-river-${Date.now()}`);
    await river.init(new KeyServer().socket(), WRAP);
    chat.commands.keysOf('river').publicKey = river.publicKeyJwk;
    for (let i = 0; i < HISTORY; i++) {
      chat.commands.dmSay('river', CODE, await river.encrypt(`secret ${i}`, 1, demoKey), { encrypted: true, quiet: true });
    }
    await page.close();
    const asked = chat.log.filter((e) => e.event === 'get-messages').length;
    page = await open(false);
    const shown = await page.waitForFunction((t) => ([...document.querySelectorAll('.dm-float-msg-text')].some((e) => e.textContent === t)
      ? Date.now() : null), `secret ${HISTORY - 1}`, { timeout: 120000, polling: 'raf' });
    const drawnAt = await shown.jsonValue();
    const request = chat.log.filter((e) => e.event === 'get-messages')[asked];
    return { perMessage, kept, history: drawnAt - request.at };
  } finally {
    await h.close();
  }
}

const E2E = loadE2E();
const results = [];
for (let i = 0; i < runs; i++) results.push(await once(E2E));
const row = (name, key, unit, digits = 0) => `${name.padEnd(62)} ${median(results.map((r) => r[key])).toFixed(digits).padStart(8)} ${unit}`;
process.stdout.write([
  `direct-message benchmark, median of ${runs} runs (Chromium)`,
  row(`burst of ${BURST} incoming messages: time per message`, 'perMessage', 'ms', 2),
  row('lines kept in the window after the burst', 'kept', ''),
  row(`${HISTORY} encrypted history messages: request to last line drawn`, 'history', 'ms'),
].join('\n') + '\n');
