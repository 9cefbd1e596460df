#!/usr/bin/env node
// Mic to peer: two instances of this app in Lobby, each with its own HOME, the first with a steady
// tone as its fake microphone. From the press of the lock button at the first to the first sample
// the second instance's analyser hears, and the part of it until the server acknowledged the claim.
//
//   node bench/mic-to-peer.mjs [--runs N]     (bench/mic-to-peer builds and runs it)
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from '../tests/server/server.mjs';
import { hearsNow, inPage, silentFor, SOUND_LEVEL } from '../tests/e2e/support/audio-probe.mjs';
import { openLobby, signIn } from '../tests/e2e/support/chat-app.mjs';
import { launchApp, startDisplay, tempHome, waitFor } from '../tests/e2e/support/desktop.mjs';
import { median } from './lib/report.mjs';

const runs = (() => {
  const i = process.argv.indexOf('--runs');
  const n = i >= 0 ? Number(process.argv[i + 1]) : 10;
  if (!Number.isInteger(n) || n < 1) throw new Error('--runs takes a whole number of 1 or more');
  return n;
})();

// 10 s of a 440 Hz tone, 48 kHz mono 16-bit: the fake capture loops it.
function toneFile(dir) {
  const rate = 48000;
  const samples = rate * 10;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12000), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0); head.writeUInt32LE(36 + data.length, 4); head.write('WAVE', 8); head.write('fmt ', 12);
  head.writeUInt32LE(16, 16); head.writeUInt16LE(1, 20); head.writeUInt16LE(1, 22); head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28); head.writeUInt16LE(2, 32); head.writeUInt16LE(16, 34); head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  const file = path.join(dir, 'tone.wav');
  fs.writeFileSync(file, Buffer.concat([head, data]));
  return file;
}

const flags = (extra = []) => ({ QTWEBENGINE_CHROMIUM_FLAGS: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns', ...extra].join(' ') });

// In the listener's page: the wall-clock time of the first sample with sound (polled every 2 ms).
const firstSound = (id) => `new Promise((resolve) => {
  const probe = ${hearsNow};
  const timer = setInterval(() => {
    if (probe(${JSON.stringify({ id, level: SOUND_LEVEL })})) { clearInterval(timer); resolve(Date.now()); }
  }, 2);
  setTimeout(() => { clearInterval(timer); resolve(null); }, 20000);
})`;

async function main() {
  const cleanups = [];
  try {
    const server = await startServer({ port: 0 });
    cleanups.push(() => server.close());
    const display = await startDisplay();
    cleanups.push(() => display.stop());
    const homes = [tempHome('qv-bench-'), tempHome('qv-bench-')];
    cleanups.push(() => { for (const h of homes) fs.rmSync(h, { recursive: true, force: true }); });
    const tone = toneFile(homes[0]);
    const a = await launchApp({ display: display.display, home: homes[0], server: server.url,
      env: flags([`--use-file-for-fake-audio-capture=${tone}`]) });
    cleanups.push(() => a.stop());
    const b = await launchApp({ display: display.display, home: homes[1], server: server.url, env: flags() });
    cleanups.push(() => b.stop());
    const speaker = await openLobby(a, await signIn(a, 'demo', 'demo1234'));
    const listener = await openLobby(b, await signIn(b, 'river', 'river1234'));
    await waitFor(() => server.commands.voiceMembers('lobby').length === 2, { timeout: 20000, what: 'both in voice' });
    await waitFor(() => listener.evaluate(`!!document.getElementById('voice-audio-lobby-1')?.srcObject`),
      { timeout: 20000, what: 'the speaker\'s track at the listener' });

    const total = [];
    const toAck = [];
    for (let run = 0; run < runs; run++) {
      await waitFor(() => speaker.evaluate(`!document.getElementById('room-float-sb-lock-lobby').disabled`), { what: 'a free mic' });
      // The probe starts listening here; a silent second shows that the last run's sound is gone.
      await listener.evaluate(inPage(hearsNow, { id: 'voice-audio-lobby-1', level: SOUND_LEVEL }));
      await waitFor(() => listener.evaluate(inPage(silentFor, { id: 'voice-audio-lobby-1', level: SOUND_LEVEL, quietMs: 1000 })),
        { timeout: 20000, interval: 20, what: 'silence before the press' });
      const heard = listener.evaluate(firstSound('voice-audio-lobby-1'));
      const from = server.log.length;
      const pressed = await speaker.evaluate(`(() => { const t = Date.now(); document.getElementById('room-float-sb-lock-lobby').click(); return t; })()`);
      const at = await heard;
      const claim = server.log.slice(from).find((e) => e.event === 'mic-claim-ownership');
      if (at === null || !claim) throw new Error(`run ${run + 1}: the tone was not heard`);
      total.push(at - pressed);
      toAck.push(claim.at - pressed);
      await speaker.evaluate(`document.getElementById('room-float-sb-jump-lobby').click()`);
      await waitFor(() => server.commands.micOwner('lobby') === null, { what: 'the mic released' });
    }
    const fmt = (xs) => `${median(xs)} ms (runs: ${xs.join(', ')})`;
    console.log(`mic to peer, lock press to the first sound at the other instance: ${fmt(total)}`);
    console.log(`  of which up to the server's acknowledgement of the claim:      ${fmt(toAck)}`);
    for (const p of [speaker, listener]) await p.close();
  } finally {
    for (const fn of cleanups.reverse()) await Promise.resolve().then(fn).catch(() => {});
  }
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
