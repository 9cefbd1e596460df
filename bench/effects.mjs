#!/usr/bin/env node
// Measures the Sound Card effects in the application's own web engine: the time to render one second
// of audio offline through the dry path and through the effect chain ("karaoke", "hangar" at full
// decay), and the time to synthesise the largest impulse (the hangar at full decay, 48 kHz).
//
//   node bench/effects.mjs [--runs N] [--seconds S]      (bench/effects builds first)
import fs from 'node:fs';
import { attach, tempHome, waitFor, withDesktop } from '../tests/e2e/support/desktop.mjs';
import { median } from './lib/report.mjs';

function parseArgs(argv) {
  const out = { runs: 5, seconds: 20 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--runs') out.runs = Number(argv[++i]);
    else if (argv[i] === '--seconds') out.seconds = Number(argv[++i]);
    else throw new Error(`unknown argument ${argv[i]} (use --runs N, --seconds S)`);
  }
  if (!Number.isInteger(out.runs) || out.runs < 1) throw new Error('--runs takes a whole number of 1 or more');
  if (!(out.seconds > 0)) throw new Error('--seconds takes a positive number');
  return out;
}

// Runs in the page: loads a fresh engine (so no impulse is cached), renders `seconds` of noise at
// 48 kHz through the given settings (null: the dry path) and answers the times in ms.
const RUN_IN_PAGE = `async ({ settings, seconds }) => {
  const rate = 48000;
  if (settings) localStorage.setItem('zomel_sc', JSON.stringify(settings)); else localStorage.removeItem('zomel_sc');
  localStorage.setItem('zomel_mic_monitor', '0');
  delete window.MicReverb;
  delete window.SoundCard;
  await new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = 'js/mic-reverb.js?bench=' + Math.random();
    s.onload = resolve;
    s.onerror = () => reject(new Error('mic-reverb.js did not load'));
    document.head.appendChild(s);
  });
  const ctx = new OfflineAudioContext(2, Math.round(seconds * rate), rate);
  const noise = ctx.createBuffer(2, rate, rate);
  for (let c = 0; c < 2; c++) {
    const d = noise.getChannelData(c);
    for (let i = 0; i < d.length; i++) d[i] = (Math.random() * 2 - 1) * 0.3;
  }
  const src = ctx.createBufferSource();
  src.buffer = noise;
  src.loop = true;
  let synthesis = null;
  if (settings) {
    const t0 = performance.now();
    const chain = window.MicReverb.attach(ctx, src, ctx.destination, 'bench');
    if (!chain) throw new Error('the chain could not be built');
    if (settings.rv && settings.rv !== 'off') {
      // The first impulse of a chain is built by a timer of 0 ms; its setter marks the end.
      const desc = Object.getOwnPropertyDescriptor(ConvolverNode.prototype, 'buffer');
      let set = false;
      Object.defineProperty(chain.nodes.convolver, 'buffer', {
        configurable: true,
        get() { return desc.get.call(this); },
        set(v) { synthesis = performance.now() - t0; desc.set.call(this, v); set = true; },
      });
      const deadline = performance.now() + 60000;
      while (!set) {
        if (performance.now() > deadline) throw new Error('no impulse within 60 s');
        await new Promise((r) => setTimeout(r, 1));
      }
    }
  } else {
    src.connect(ctx.destination);
  }
  src.start();
  const t1 = performance.now();
  await ctx.startRendering();
  return { perSecond: (performance.now() - t1) / seconds, synthesis };
}`;

const CASES = [
  ['dry path', null],
  ['"karaoke" scene', { scene: 'karaoke', rv: 'ktv', rvMix: 30, echo: 22, echoMs: 280, echoRep: 35, bass: 2, mid: 1, treble: 3, polish: 40 }],
  ['"hangar" at full decay (8 s impulse)', { scene: 'custom', rv: 'hangar', rvMix: 30, rvDecay: 250 }],
];

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const home = tempHome('qv-bench-fx-');
  const values = CASES.map(() => ({ perSecond: [], synthesis: [] }));
  try {
    await withDesktop(async ({ open }) => {
      const app = await open(home);
      const page = await attach(app.port);
      await waitFor(() => page.evaluate('document.readyState === "complete"'), { what: 'the main page' });
      for (let run = 0; run < opts.runs; run++) {
        for (const [i, [, settings]] of CASES.entries()) {
          const r = await page.evaluate(`(${RUN_IN_PAGE})(${JSON.stringify({ settings, seconds: opts.seconds })})`);
          values[i].perSecond.push(r.perSecond);
          if (r.synthesis !== null) values[i].synthesis.push(r.synthesis);
        }
      }
      await page.close();
    });
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
  const dry = median(values[0].perSecond);
  const rows = [['figure', 'median', 'vs dry']];
  CASES.forEach(([name], i) => {
    const v = median(values[i].perSecond);
    rows.push([`effects CPU, ${name} (ms per s of audio)`, v.toFixed(2), i === 0 ? '' : `${(v / dry).toFixed(1)}×`]);
  });
  rows.push(['impulse synthesis, "hangar" at full decay (ms)', median(values[2].synthesis).toFixed(0), '']);
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  const line = (r) => r.map((x, c) => (c === 0 ? x.padEnd(widths[c]) : x.padStart(widths[c]))).join('  ');
  console.log(`Sound Card effects in this app's engine, ${opts.seconds} s rendered offline at 48 kHz stereo, median of ${opts.runs} runs`);
  console.log([line(rows[0]), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.slice(1).map(line)].join('\n'));
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
