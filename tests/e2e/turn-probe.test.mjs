// The TURN section's probe in Chromium against a loopback relay (coturn's turnserver): the right
// credentials give a relay candidate, a wrong password only a STUN answer, and a closed port answers nothing.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startHarness } from './support/harness.mjs';
import { freePort, waitFor } from './support/desktop.mjs';

async function startRelay() {
  const port = await freePort();
  const relayBase = 40000 + Math.floor(Math.random() * 20000);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-turn-'));
  const proc = spawn('turnserver', ['-n', '--listening-ip=127.0.0.1', '--relay-ip=127.0.0.1', `--listening-port=${port}`,
    `--min-port=${relayBase}`, `--max-port=${relayBase + 50}`, '--lt-cred-mech', '--user=probe:right-pass', '--realm=quelvane.test',
    '--no-tls', '--no-dtls', '--no-cli', '--allow-loopback-peers', '--log-file=stdout', '--simple-log', `--pidfile=${path.join(dir, 'turn.pid')}`, `--userdb=${path.join(dir, 'turndb')}`],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (d) => { out += d; });
  proc.stderr.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  await waitFor(() => /Total General servers|DB connection success/i.test(out) || proc.exitCode !== null,
    { timeout: 15000, what: 'the relay listening' });
  if (proc.exitCode !== null) throw new Error(`turnserver exited: ${out.slice(-500)}`);
  return { port, stop: async () => { proc.kill('SIGTERM'); await exited; fs.rmSync(dir, { recursive: true, force: true }); } };
}

const h = await startHarness({ chromiumArgs: ['--allow-loopback-in-peer-connection'] });
after(() => h.close());
const relay = await startRelay();
after(() => relay.stop());

async function probe(page, iceServers) {
  return page.evaluate(async (servers) => {
    const { gatherCandidates, probeVerdict } = await import('/__src/admin/turn-probe.js');
    const gathered = await gatherCandidates(servers, { timeoutMs: 8000 });
    return { types: gathered.candidates.map((c) => c.type), ...probeVerdict(gathered, 'static') };
  }, iceServers);
}

test('relay works; a wrong password and a closed port do not', async () => {
  const page = await h.open({ path: '__blank.html' });
  const url = `turn:127.0.0.1:${relay.port}?transport=udp`;
  const ok = await probe(page, [{ urls: [url], username: 'probe', credential: 'right-pass' }]);
  assert.equal(ok.ok, true, JSON.stringify(ok));
  assert.match(ok.text, /^✓ TURN relay works \(static auth\)\. Relay candidate 127\.0\.0\.1:\d+\.$/);
  const wrong = await probe(page, [{ urls: [url], username: 'probe', credential: 'wrong-pass' }]);
  assert.equal(wrong.ok, false);
  assert.equal(wrong.types.includes('relay'), false);
  assert.match(wrong.text, /^✗ Server answered \(STUN reply\) but TURN allocation failed — usually a wrong username \/ password \/ secret\.\nICE error 401/);
  // A port this test holds and never answers on: no relay of another test run on the machine can be there.
  const silent = dgram.createSocket('udp4');
  await new Promise((resolve) => silent.bind(0, '127.0.0.1', resolve));
  const closed = await probe(page, [{ urls: [`turn:127.0.0.1:${silent.address().port}?transport=udp`], username: 'probe', credential: 'right-pass' }])
    .finally(() => silent.close());
  assert.match(closed.text, /^✗ No answer from the TURN server\. It may be offline, the URL\/port wrong, or blocked on this network\./);
});
