// Synthesised notification and room sounds: the page-wide ZomelSFX, 29 sounds built at run time from
// tones, FM voices, noise, bell strikes and clicks; no audio files.
(function () {
  'use strict';
  if (window.ZomelSFX) return;

  const DEDUP_MS = 70;
  const LEAD_S = 0.01;
  const FLOOR = 0.0001;

  // Equal-tempered pitches with A4 = 440 Hz; "Gs5" is G sharp 5.
  const STEPS = { C: -9, D: -7, E: -5, F: -4, G: -2, A: 0, B: 2 };
  function pitch(name) {
    const m = /^([A-G])(s?)(\d)$/.exec(name);
    const semitones = STEPS[m[1]] + (m[2] ? 1 : 0) + (Number(m[3]) - 4) * 12;
    return 440 * Math.pow(2, semitones / 12);
  }
  const P = new Proxy({}, { get: (_, name) => pitch(String(name)) });

  // Voice builders: tone, FM, noise, and the two composites.
  const tone = (f, o) => Object.assign({ kind: 'tone', f }, o);
  const fm = (f, o) => Object.assign({ kind: 'fm', f }, o);
  const noise = (o) => Object.assign({ kind: 'noise' }, o);
  function bell(f, o = {}) {
    const g = o.g !== undefined ? o.g : 0.35;
    const shared = { t: o.t || 0, pan: o.pan };
    return [
      tone(f, { ...shared, d: o.d !== undefined ? o.d : 0.45, g, rev: o.rev !== undefined ? o.rev : 0.3 }),
      tone(4 * f, { ...shared, d: 0.05, g: g * 0.35 }),
      tone(10 * f, { ...shared, a: 0.001, d: 0.012, g: g * 0.15 }),
    ];
  }
  const click = (t = 0, g = 0.25) => noise({ t, a: 0.001, d: 0.012, g, hp: 3500 });
  const each = (list, fn) => list.flatMap((x, n) => [].concat(fn(x, n)));

  const SOUNDS = {
    ping: [
      fm(P.E6, { ratio: 3.5, index: 1.2, d: 0.3, g: 0.4, pan: -0.15, rev: 0.3 }),
      fm(P.B6, { ratio: 3.5, index: 1, t: 0.07, d: 0.55, g: 0.38, pan: 0.15, rev: 0.4 }),
    ],
    chime: each([P.C6, P.E6, P.G6, P.C7], (f, n) => bell(f, { t: 0.06 * n, g: 0.3, d: 0.5, pan: -0.3 + 0.2 * n })),
    blip: [tone(520, { f2: 1500, glide: 0.07, d: 0.12, g: 0.45, rev: 0.15 }), click(0, 0.12)],
    bell: [
      fm(P.A5, { ratio: 1.4, index: 3, idxDecay: 0.6, d: 1.6, g: 0.38, rev: 0.5 }),
      tone(P.A5 * 2.76, { d: 0.5, g: 0.12, pan: 0.2, rev: 0.4 }),
      fm(P.E6, { ratio: 1.4, index: 2, t: 0.12, d: 1.2, g: 0.22, pan: -0.25, rev: 0.5 }),
    ],
    drop: [
      tone(1500, { f2: 380, glide: 0.11, d: 0.16, g: 0.45, rev: 0.25 }),
      tone(1900, { f2: 650, glide: 0.08, t: 0.1, d: 0.12, g: 0.2, pan: 0.3, rev: 0.3 }),
    ],
    alert: [
      ...each([0, 0.13], (t) => [
        tone(P.B5, { type: 'sawtooth', t, d: 0.1, g: 0.22, lp: 4500, lp2: 900 }),
        tone(P.B5 / 2, { type: 'square', t, d: 0.09, g: 0.1, lp: 1500 }),
      ]),
      fm(P.E6, { ratio: 2, index: 1.5, t: 0.27, d: 0.4, g: 0.35, rev: 0.35 }),
    ],
    chord: [
      ...each([P.C5, P.E5, P.G5, P.B5], (f, n) => [-1, 1].map((side) => tone(f, {
        type: 'sawtooth', detune: 8 * side, a: 0.012, d: 0.6, g: 0.09, lp: 3200, lp2: 500,
        pan: side * (0.4 - 0.27 * n), rev: 0.4,
      }))),
      fm(P.C7, { ratio: 3, index: 0.8, t: 0.05, d: 0.6, g: 0.15, rev: 0.6 }),
    ],
    swoosh: [
      noise({ bp: 500, bp2: 4200, q: 1.4, a: 0.07, d: 0.18, g: 0.55, pan: -0.6, pan2: 0.6, rev: 0.15 }),
      tone(700, { f2: 1600, t: 0.08, d: 0.12, g: 0.12, pan: 0.5, rev: 0.3 }),
    ],
    announcement: [
      ...each([P.G4, P.C5, P.E5, P.G5], (f, n) => tone(f, { type: 'triangle', t: 0.085 * n, d: 0.18, g: 0.3, rev: 0.25 })),
      ...each([P.C5, P.E5, P.G5, P.C6], (f, n) => tone(f, {
        type: 'sawtooth', t: 0.34, a: 0.02, hold: 0.15, d: 0.5, g: 0.07, lp: 2600, lp2: 700,
        pan: -0.3 + 0.2 * n, rev: 0.45, detune: n % 2 ? -6 : 6,
      })),
      fm(P.C7, { ratio: 3.5, index: 1, t: 0.36, d: 0.9, g: 0.22, rev: 0.6 }),
    ],
    pop: [tone(260, { f2: 980, glide: 0.035, d: 0.08, g: 0.55 }), click(0, 0.2)],
    sparkle: each([P.C7, P.A6, 1.5 * P.G6, 1.5 * P.E6, 2 * P.D6, 1.5 * P.C7], (f, n) => fm(f, {
      t: 0.045 * n, ratio: 3.5, index: 0.8, d: 0.35, g: 0.17, pan: n % 2 ? -0.55 : 0.55, rev: 0.7,
    })),
    bubble: each([[420, 1050], [520, 1300], [680, 1700]], ([f, f2], n) => tone(f, {
      f2, glide: 0.05, t: 0.07 * n, d: 0.08, g: 0.38, pan: -0.3 + 0.3 * n, rev: 0.25,
    })),
    coin: [
      tone(P.B5, { type: 'square', d: 0.07, g: 0.14, lp: 5000 }),
      tone(P.E6, { type: 'square', t: 0.07, hold: 0.06, d: 0.3, g: 0.14, lp: 5000, rev: 0.25 }),
    ],
    zap: [
      tone(2600, { type: 'sawtooth', f2: 90, glide: 0.2, d: 0.22, g: 0.25, lp: 6000, lp2: 600, rev: 0.2 }),
      noise({ a: 0.001, d: 0.05, g: 0.15, hp: 2000 }),
    ],
    levelup: [
      ...each([P.C5, P.E5, P.G5, P.C6, P.E6, P.G6], (f, n) => tone(f, {
        type: 'triangle', t: 0.045 * n, d: 0.12, g: 0.25, pan: -0.5 + 0.2 * n,
      })),
      tone(P.C7, { type: 'triangle', t: 0.27, hold: 0.08, d: 0.45, g: 0.25, vib: [7, 14], rev: 0.5 }),
    ],
    glass: [
      tone(P.C7, { a: 0.002, d: 1.1, g: 0.3, rev: 0.6 }),
      tone(P.C7 * 2.32, { a: 0.001, d: 0.4, g: 0.1, pan: 0.3, rev: 0.6 }),
      tone(P.C7 * 4.25, { a: 0.001, d: 0.15, g: 0.06, pan: -0.3 }),
    ],
    boing: [tone(170, { f2: 540, glide: 0.12, d: 0.42, g: 0.45, vib: [16, 90], rev: 0.2 })],
    knock: each([0, 0.13], (t) => [
      tone(190, { f2: 85, t, a: 0.002, d: 0.1, g: 0.6 }),
      noise({ t, a: 0.001, d: 0.03, g: 0.18, bp: 900, q: 1.5 }),
    ]),
    dm: [
      tone(P.A5, { f2: P.D6, glide: 0.05, d: 0.12, g: 0.38, pan: -0.1, rev: 0.25 }),
      fm(1.5 * P.D6, { ratio: 2, index: 0.8, t: 0.1, d: 0.35, g: 0.3, pan: 0.15, rev: 0.4 }),
    ],
    notice: [
      fm(P.G6, { ratio: 3, index: 1, d: 0.3, g: 0.3, rev: 0.4 }),
      fm(P.C7, { ratio: 3, index: 1, t: 0.09, d: 0.5, g: 0.28, rev: 0.5 }),
    ],
    mute_on: [click(0, 0.2), tone(760, { f2: 420, glide: 0.08, d: 0.1, g: 0.35, lp: 3000 })],
    mute_off: [click(0, 0.2), tone(420, { f2: 820, glide: 0.08, d: 0.1, g: 0.35, lp: 3500 })],
    deafen_on: [
      click(0, 0.18),
      tone(660, { type: 'triangle', f2: 300, glide: 0.14, d: 0.16, g: 0.32, lp: 4000, lp2: 400 }),
      tone(440, { f2: 200, glide: 0.14, t: 0.06, d: 0.16, g: 0.2, lp: 2000, lp2: 300 }),
    ],
    deafen_off: [
      click(0, 0.18),
      tone(300, { type: 'triangle', f2: 660, glide: 0.14, d: 0.16, g: 0.32, lp: 400, lp2: 4500 }),
      tone(440, { f2: 990, glide: 0.12, t: 0.06, d: 0.18, g: 0.18, rev: 0.3 }),
    ],
    voice_join: [
      noise({ bp: 250, bp2: 2500, q: 0.9, a: 0.12, d: 0.15, g: 0.25, rev: 0.2 }),
      ...each([P.E5, P.Gs5, P.B5, P.E6], (f, n) => bell(f, { t: 0.06 + 0.065 * n, g: 0.26, pan: -0.3 + 0.2 * n, rev: 0.4 })),
    ],
    voice_leave: [
      ...each([P.E6, P.B5, P.Gs5, P.E5], (f, n) => bell(f, { t: 0.065 * n, g: 0.24, pan: 0.3 - 0.2 * n, rev: 0.35 })),
      noise({ bp: 2200, bp2: 220, q: 0.9, t: 0.08, a: 0.04, d: 0.25, g: 0.2 }),
    ],
    stream_start: [
      tone(220, { type: 'sawtooth', f2: 880, a: 0.02, d: 0.3, g: 0.14, lp: 400, lp2: 6000, rev: 0.3 }),
      ...each([P.C6, P.G6, P.C7], (f, n) => fm(f, {
        t: 0.22 + 0.06 * n, ratio: 3.5, index: 0.9, d: 0.45, g: 0.2, pan: -0.4 + 0.4 * n, rev: 0.6,
      })),
    ],
    ring: each([[P.E5, 0], [P.Gs5, 0.12], [P.B5, 0.24], [P.E6, 0.36], [P.B5, 0.6], [P.E6, 0.72]], ([f, t], n) =>
      bell(f, { t, g: 0.32, d: 0.4, pan: n % 2 ? 0.25 : -0.25, rev: 0.35 })),
    ringback: [[P.C5, -0.2], [P.G5, 0.2]].map(([f, pan]) => tone(f, {
      a: 0.15, hold: 0.55, d: 0.35, g: 0.12, pan, vib: [5, 3], rev: 0.3,
    })),
  };

  const PICKABLE = [
    ['ping', 'Ping'], ['chime', 'Chime'], ['blip', 'Blip'], ['bell', 'Bell'], ['drop', 'Droplet'], ['alert', 'Alert'],
    ['chord', 'Chord'], ['swoosh', 'Swoosh'], ['pop', 'Pop'], ['sparkle', 'Sparkle'], ['bubble', 'Bubbles'],
    ['coin', 'Coin'], ['zap', 'Zap'], ['levelup', 'Level Up'], ['glass', 'Crystal'], ['boing', 'Boing'],
    ['knock', 'Knock Knock'],
  ].map(([value, label]) => Object.freeze({ value, label }));

  // The audio graph of one context: dry bus and reverb into a compressed master.
  let ctx = null;
  let graph = null;
  const noiseBuffers = new Map();  // sample rate -> 2 s of white noise
  const lastPlayed = new Map();    // name -> ms

  function newContext() {
    const Ctor = window.AudioContext || window.webkitAudioContext;
    if (!Ctor) return null;
    let c;
    try { c = new Ctor(); } catch { return null; }
    const device = (() => { try { return localStorage.getItem('zomel_output_device'); } catch { return null; } })();
    if (device && typeof c.setSinkId === 'function') {
      try { Promise.resolve(c.setSinkId(device)).catch(() => {}); } catch { /* the default device then */ }
    }
    const master = c.createGain();
    master.gain.value = 0.9;
    const comp = c.createDynamicsCompressor();
    comp.threshold.value = -14;
    comp.knee.value = 10;
    comp.ratio.value = 4;
    comp.attack.value = 0.003;
    comp.release.value = 0.18;
    master.connect(comp);
    comp.connect(c.destination);
    const dry = c.createGain();
    dry.connect(master);
    const reverb = c.createGain();
    reverb.gain.value = 0.55;
    const convolver = c.createConvolver();
    convolver.buffer = impulse(c);
    reverb.connect(convolver);
    convolver.connect(master);
    graph = { dry, reverb };
    return c;
  }

  function impulse(c) {
    const n = Math.floor(c.sampleRate * 1.6);
    const buf = c.createBuffer(2, n, c.sampleRate);
    for (let ch = 0; ch < 2; ch++) {
      const data = buf.getChannelData(ch);
      for (let i = 0; i < n; i++) data[i] = (Math.random() * 2 - 1) * Math.pow(1 - i / n, 3.2);
    }
    return buf;
  }

  function noiseBuffer(c) {
    let buf = noiseBuffers.get(c.sampleRate);
    if (!buf) {
      const n = c.sampleRate * 2;
      buf = c.createBuffer(1, n, c.sampleRate);
      const data = buf.getChannelData(0);
      for (let i = 0; i < n; i++) data[i] = Math.random() * 2 - 1;
      noiseBuffers.set(c.sampleRate, buf);
    }
    return buf;
  }

  // The one context, made on first use; a closed one is replaced, a suspended one resumed.
  function context() {
    if (ctx && ctx.state === 'closed') ctx = null;
    if (!ctx) ctx = newContext();
    if (ctx && ctx.state === 'suspended') {
      try { Promise.resolve(ctx.resume()).catch(() => {}); } catch { /* resumed by a later gesture */ }
    }
    return ctx;
  }

  function glideTo(param, from, to, at, until) {
    param.setValueAtTime(from, at);
    if (to !== undefined) param.exponentialRampToValueAtTime(Math.max(1, to), until);
  }

  // A filter of that type at freq, sweeping to freq2 by the end when given.
  function filter(c, type, freq, freq2, q, st, end) {
    const f = c.createBiquadFilter();
    f.type = type;
    if (q !== undefined) f.Q.value = q;
    glideTo(f.frequency, freq, freq2, st, end);
    return f;
  }

  // An oscillator at rate whose output, scaled by depth falling exponentially to floor, moves target.
  function modulator(c, rate, depth, floor, st, until, target) {
    const osc = c.createOscillator();
    osc.frequency.value = rate;
    const amount = c.createGain();
    amount.gain.setValueAtTime(depth, st);
    amount.gain.exponentialRampToValueAtTime(floor, until);
    osc.connect(amount);
    amount.connect(target);
    return osc;
  }

  // One voice: its source, filters, envelope, pan, and the sends to the dry and reverb buses.
  function voice(c, start, level, v) {
    const st = start + (v.t || 0);
    const a = v.a !== undefined ? v.a : 0.005;
    const hold = v.hold || 0;
    const d = v.d !== undefined ? v.d : 0.2;
    const end = st + a + hold + d;
    const peak = Math.max(0.0002, (v.g !== undefined ? v.g : 0.4) * level);
    const sources = [];

    let head;
    if (v.kind === 'noise') {
      const src = c.createBufferSource();
      src.buffer = noiseBuffer(c);
      src.loop = true;
      sources.push({ node: src, offset: Math.random() * (src.buffer.duration - 0.5) });
      head = src;
      if (v.bp) {
        const bp = filter(c, 'bandpass', v.bp, v.bp2, v.q !== undefined ? v.q : 1, st, end);
        head.connect(bp);
        head = bp;
      }
    } else {
      const osc = c.createOscillator();
      osc.type = v.kind === 'fm' ? 'sine' : (v.type || 'sine');
      glideTo(osc.frequency, v.f, v.f2, st, st + (v.glide !== undefined ? v.glide : end - st));
      if (v.detune) osc.detune.value = v.detune;
      sources.push({ node: osc });
      if (v.kind === 'fm') {
        const amount = v.f * (v.index !== undefined ? v.index : 2);
        sources.push({ node: modulator(c, v.f * (v.ratio !== undefined ? v.ratio : 2), amount, Math.max(1, amount * 0.02), st,
          st + (v.idxDecay !== undefined ? v.idxDecay : end - st), osc.frequency) });
      }
      if (v.vib) {
        sources.push({ node: modulator(c, v.vib[0], v.vib[1], Math.max(0.01, v.vib[1] * 0.05), st, end, osc.frequency) });
      }
      head = osc;
    }

    if (v.lp) {
      const lp = filter(c, 'lowpass', v.lp, v.lp2, v.lpQ !== undefined ? v.lpQ : 0.8, st, end);
      head.connect(lp);
      head = lp;
    }
    if (v.hp) {
      const hp = filter(c, 'highpass', v.hp, undefined, undefined, st, end);
      head.connect(hp);
      head = hp;
    }

    const env = c.createGain();
    env.gain.setValueAtTime(FLOOR, st);
    env.gain.linearRampToValueAtTime(peak, st + a);
    if (hold) env.gain.setValueAtTime(peak, st + a + hold);
    env.gain.exponentialRampToValueAtTime(FLOOR, end);
    head.connect(env);
    head = env;

    if (v.pan !== undefined && typeof c.createStereoPanner === 'function') {
      const pan = c.createStereoPanner();
      pan.pan.setValueAtTime(v.pan, st);
      if (v.pan2 !== undefined) pan.pan.linearRampToValueAtTime(v.pan2, end);
      head.connect(pan);
      head = pan;
    }
    head.connect(graph.dry);
    if (v.rev) {
      const send = c.createGain();
      send.gain.value = v.rev;
      head.connect(send);
      send.connect(graph.reverb);
    }
    for (const s of sources) {
      if (s.offset !== undefined) s.node.start(st, s.offset);
      else s.node.start(st);
      s.node.stop(end + 0.05);
    }
  }

  function play(name, volume) {
    if (!Object.prototype.hasOwnProperty.call(SOUNDS, name)) return false;
    try {
      if (localStorage.getItem('zomel_notif_enabled') === 'false') return true;
    } catch { /* storage unavailable: play */ }
    const n = Number(volume);
    const vol = volume === undefined || volume === null || Number.isNaN(n) ? 0.5 : Math.min(1, Math.max(0, n));
    if (vol === 0) return true;
    if (Date.now() - (lastPlayed.get(name) || -Infinity) < DEDUP_MS) return true;
    const c = context();
    if (!c) return false;
    try {
      const start = c.currentTime + LEAD_S;
      const level = vol * vol * 1.6;
      for (const v of SOUNDS[name]) voice(c, start, level, v);
    } catch {
      return false;
    }
    // From when it started: making the first context may itself take longer than the window.
    lastPlayed.set(name, Date.now());
    return true;
  }

  // The context is made at the first sound, when the page has already been used. The first gesture
  // only resumes one that waits: making a context can hold the page for a good part of a second
  // where the sound device answers slowly, and that must not land on a press that starts a drag.
  function unlock() {
    if (ctx && ctx.state === 'suspended') {
      try { Promise.resolve(ctx.resume()).catch(() => {}); } catch { /* a later gesture then */ }
    }
  }

  for (const type of ['pointerdown', 'keydown', 'touchstart']) {
    const once = () => {
      window.removeEventListener(type, once, true);
      unlock();
    };
    window.addEventListener(type, once, { capture: true, passive: true });
  }

  window.ZomelSFX = {
    play,
    unlock,
    names: Object.freeze(Object.keys(SOUNDS)),
    pickable: Object.freeze(PICKABLE),
  };
})();
