// The Sound Card effects engine: reverb, echo, tone and compression on the microphone, with an ear
// monitor that plays back only the effect; publishes window.MicReverb (the same object as window.SoundCard).
(function () {
  'use strict';
  if (window.MicReverb || window.SoundCard) return;

  const KEY = 'zomel_sc';
  const MON_KEY = 'zomel_mic_monitor';
  const MON_VOL_KEY = 'zomel_mic_monitor_vol';
  const LAST_KEY = 'zomel_sc_last';
  const PRESETS_KEY = 'zomel_sc_presets';
  const ACCESS_KEY = 'zomel_sc_access';
  const LIVE_KEY = 'zomel_sc_live';
  const OBSOLETE_KEYS = ['zomel_soundcard', 'zomel_mic_reverb', 'zomel_mic_reverb_mix'];

  const LIVE_EVERY_MS = 2000;
  const LIVE_FRESH_MS = 5000;
  const CHANGE_TC = 0.04;
  const ATTACH_TC = 0.001;
  const UNWIRE_AFTER_MS = 250;
  // The same room with new parameters waits longer, so a dragged slider settles before an impulse is built.
  const NEW_ROOM_MS = 90;
  const SAME_ROOM_MS = 140;
  const SWAP_GAP_MS = 50;
  const CACHE_LIMIT = 16;

  const LIMITS = {
    rvMix: { min: 0, max: 100, def: 30 },
    rvDecay: { min: 25, max: 250, def: 100 },
    rvPre: { min: 0, max: 300, def: 100 },
    rvDamp: { min: 0, max: 100, def: 50 },
    rvEarly: { min: 0, max: 200, def: 100 },
    echo: { min: 0, max: 100, def: 0 },
    echoMs: { min: 60, max: 800, def: 280 },
    echoRep: { min: 0, max: 100, def: 30 },
    bass: { min: -12, max: 12, def: 0 },
    mid: { min: -12, max: 12, def: 0 },
    treble: { min: -12, max: 12, def: 0 },
    polish: { min: 0, max: 100, def: 0 },
  };
  const FIELDS = Object.keys(LIMITS);

  // id, name, desc, duration s, pre-delay s, brightness, attack ms, early reflections ms, tone Hz, gain.
  const ROOM_ROWS = [
    ['living', 'Living Room', 'Soft & close', 0.5, 0.003, 0.3, 2, [2, 5, 9, 14], 6000, 0.95],
    ['room', 'Room', 'Small & warm', 0.8, 0.008, 0.6, 4, [3, 7, 11, 17, 23], 9000, 0.9],
    ['bathroom', 'Bathroom', 'Tiled & bright', 1.4, 0.004, 0.95, 2, [2, 5, 7, 10, 13, 16, 19], 12000, 0.85],
    ['ktv', 'KTV', 'Karaoke bar', 1.5, 0.018, 0.65, 10, [9, 15, 23, 33], 9000, 0.9],
    ['hallway', 'Hallway', 'Narrow & ringing', 1.5, 0.007, 0.65, 4, [7, 14, 21, 28, 35, 42], 9000, 0.88],
    ['studio', 'Studio', 'Vocal plate', 1.9, 0.012, 0.9, 2, [], 11000, 0.85],
    ['stone', 'Stone Room', 'Hard walls', 2.3, 0.012, 0.7, 6, [8, 14, 21, 29, 38], 9500, 0.85],
    ['hall', 'Concert', 'Concert hall', 2.6, 0.028, 0.55, 22, [13, 21, 32, 45, 60], 8000, 0.85],
    ['corridor', 'Stone Corridor', 'Long & echoing', 2.7, 0.013, 0.75, 6, [13, 26, 39, 52, 65], 9500, 0.85],
    ['auditorium', 'Auditorium', 'Big & smooth', 3, 0.02, 0.6, 18, [11, 19, 28, 40, 55], 8500, 0.85],
    ['cave', 'Cave', 'Wet rock', 3, 0.015, 1, 8, [15, 31, 44, 63, 80], 11000, 0.82],
    ['cathedral', 'Cathedral', 'Huge & airy', 4.2, 0.045, 0.45, 40, [25, 43, 66, 94], 7000, 0.8],
    ['arena', 'Arena', 'Stadium', 5, 0.035, 0.5, 35, [30, 52, 80, 110], 7000, 0.8],
    ['hangar', 'Hangar', 'Vast & metallic', 7, 0.05, 0.4, 45, [40, 70, 105, 150], 6500, 0.78],
    ['underwater', 'Underwater', 'Muffled', 1.5, 0.007, 0.2, 5, [], 1500, 0.9],
  ];
  const ROOMS = {};
  ROOM_ROWS.forEach(function (r) {
    ROOMS[r[0]] = { id: r[0], name: r[1], desc: r[2], dur: r[3], pre: r[4], bright: r[5], attack: r[6],
      early: r[7], tone: r[8], gain: r[9] };
  });

  // id, name, desc, then rv, rvMix, echo, echoMs, echoRep, bass, mid, treble, polish.
  const SCENE_ROWS = [
    ['natural', 'Natural', 'No effects', 'off', 30, 0, 280, 30, 0, 0, 0, 0],
    ['karaoke', 'Karaoke', 'KTV echo', 'ktv', 30, 22, 280, 35, 2, 1, 3, 40],
    ['pop', 'Pop', 'Bright & tight', 'studio', 25, 10, 180, 20, 1, 2, 3, 55],
    ['ballad', 'Ballad', 'Warm & long', 'hall', 35, 15, 360, 35, 2, 0, 2, 35],
    ['stage', 'Live Stage', 'Concert echo', 'hall', 30, 28, 300, 45, 2, 1, 3, 50],
    ['church', 'Church', 'Choir space', 'hall', 30, 0, 280, 30, 0, -1, 1, 20],
    ['radio', 'Radio DJ', 'Deep & punchy', 'off', 30, 0, 280, 30, 4, 2, 2, 75],
  ];
  const SCENE_FIELDS = ['rv', 'rvMix', 'echo', 'echoMs', 'echoRep', 'bass', 'mid', 'treble', 'polish'];
  const SCENES = {};
  SCENE_ROWS.forEach(function (r) {
    const values = {};
    SCENE_FIELDS.forEach(function (f, i) { values[f] = r[3 + i]; });
    SCENES[r[0]] = { id: r[0], name: r[1], desc: r[2], values: values };
  });

  // ---- storage (its errors are ignored: effects then live for this page only) ----
  function read(key) {
    try { return localStorage.getItem(key); } catch { return null; }
  }
  function write(key, value) {
    try { localStorage.setItem(key, value); } catch { /* storage may be unavailable */ }
  }
  function remove(key) {
    try { localStorage.removeItem(key); } catch { /* storage may be unavailable */ }
  }
  function readJson(key) {
    try { return JSON.parse(read(key)); } catch { return null; }
  }

  // ---- settings ----
  function defaults() {
    const s = { scene: 'natural', rv: 'off' };
    FIELDS.forEach(function (f) { s[f] = LIMITS[f].def; });
    return s;
  }

  function normalise(given) {
    const s = defaults();
    const g = given && typeof given === 'object' ? given : {};
    FIELDS.forEach(function (f) {
      const v = g[f];
      if (typeof v === 'number' && isFinite(v)) s[f] = Math.min(LIMITS[f].max, Math.max(LIMITS[f].min, v));
    });
    if (g.rv === 'off' || (typeof g.rv === 'string' && Object.prototype.hasOwnProperty.call(ROOMS, g.rv))) s.rv = g.rv;
    if (typeof g.scene === 'string') s.scene = g.scene;
    return s;
  }

  function copy(s) {
    const c = {};
    for (const k in s) c[k] = s[k];
    return c;
  }

  function knownScene(id) {
    return typeof id === 'string' && Object.prototype.hasOwnProperty.call(SCENES, id);
  }

  let settings = normalise(readJson(KEY));
  OBSOLETE_KEYS.forEach(remove);

  function chosenIn(s) {
    return (s.rv !== 'off' && s.rvMix > 0) || s.echo > 0 || s.bass !== 0 || s.mid !== 0 || s.treble !== 0 || s.polish > 0;
  }
  function access() {
    const a = read(ACCESS_KEY);
    return a === null ? '1' : a;
  }
  function chosen() { return chosenIn(settings); }
  function active() { return access() === '1' && chosen(); }
  function locked() { return access() !== '1'; }
  function hidden() { return access() === 'hidden'; }
  function monitorOn() { return read(MON_KEY) !== '0'; }
  function monitorVol() {
    const raw = read(MON_VOL_KEY);
    const v = raw === null || raw === '' ? NaN : Number(raw);
    return isFinite(v) ? Math.min(100, Math.max(0, v)) : 30;
  }
  function monitoring() { return active() && monitorOn(); }

  function presets() {
    const p = readJson(PRESETS_KEY);
    return p && typeof p === 'object' && !Array.isArray(p) ? p : {};
  }
  function savedValues(id) {
    const p = presets();
    return Object.prototype.hasOwnProperty.call(p, id) && p[id] && typeof p[id] === 'object' ? p[id] : null;
  }
  // What a scene holds: the user's saved values, else its own.
  function sceneValues(id) {
    const base = defaults();
    const values = savedValues(id) || SCENES[id].values;
    SCENE_FIELDS.concat(FIELDS).forEach(function (f) {
      if (Object.prototype.hasOwnProperty.call(values, f)) base[f] = values[f];
    });
    base.scene = id;
    return normalise(base);
  }

  // ---- effective room and impulse ----
  function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }

  function effectiveRoom(room, s) {
    const t = (50 - s.rvDamp) / 50;
    const e = {
      id: room.id,
      dur: Math.min(8, room.dur * s.rvDecay / 100),
      pre: Math.min(0.45, room.pre * s.rvPre / 100),
      bright: clamp(room.bright + 0.5 * t, 0, 1.2),
      tone: clamp(room.tone * Math.pow(2, t), 800, 16000),
      early: s.rvEarly / 100,
      reflections: room.early,
      attack: room.attack,
      gain: room.gain,
    };
    e.key = room.id + '|' + e.dur.toFixed(3) + '|' + e.bright.toFixed(3) + '|' + e.early.toFixed(2);
    return e;
  }

  const BANDS = [[125, 0.45, 1.1], [250, 0.75, 1.05], [500, 1, 1], [1000, 1, 1], [2000, 0.95, 0.85],
    [4000, 0.8, 0.65], [8000, 0.55, 0.45]];

  function xorshift(seed) {
    let x = seed >>> 0;
    return function () {
      x ^= x << 13; x >>>= 0;
      x ^= x >>> 17;
      x ^= x << 5; x >>>= 0;
      return (x / 4294967295) * 2 - 1;
    };
  }

  // Synthesises one channel of an impulse response into out (a Float64Array of the buffer's length).
  function synthChannel(out, e, rate, c) {
    let n;
    const len = out.length;
    const noise = xorshift(2654435761 + c * 7919 + e.id.length * 131);
    const white = new Float64Array(len);
    for (n = 0; n < len; n++) white[n] = noise();
    const hf = 0.6 + 0.5 * e.bright;
    const v = Math.max(1, rate * e.attack / 1000);
    BANDS.forEach(function (band) {
      const f = band[0];
      if (f >= rate / 2.2) return;
      const R = e.dur * band[2] * (f >= 2000 ? hf : 1);
      const amp = band[1] * (f >= 4000 ? hf : 1);
      // Band-pass biquad, Q 1.2 (constant 0 dB peak), as the engine's own band-pass filter.
      const w0 = 2 * Math.PI * f / rate;
      const alpha = Math.sin(w0) / (2 * 1.2);
      const a0 = 1 + alpha;
      const b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * Math.cos(w0) / a0, a2 = (1 - alpha) / a0;
      let x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      const step = Math.exp(-6.9078 / (R * rate));
      let env = amp;
      for (let i = 0; i < len; i++) {
        const x = white[i];
        const y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        const fade = i < v ? 0.5 - 0.5 * Math.cos(Math.PI * i / v) : 1;
        out[i] += y * env * fade;
        env *= step;
      }
    });
    // Early reflections, as loud as the tail just after the attack.
    const from = Math.floor(v);
    const to = Math.min(len, from + Math.round(0.05 * rate));
    let sum = 0;
    for (n = from; n < to; n++) sum += out[n] * out[n];
    let E = to > from ? Math.sqrt(sum / (to - from)) : 0;
    if (E === 0) E = 0.05;
    const burst = Math.max(1, Math.round(0.0015 * rate));
    e.reflections.forEach(function (ms, b) {
      const shift = (c === 1 ? 1.3 : -0.9) * (b % 2 === 0 ? 1 : -1);
      const start = Math.round((ms + shift) / 1000 * rate);
      const scale = E * 1.6 * e.early * Math.pow(0.8, b);
      let smooth = 0;
      for (let k = 0; k < burst; k++) {
        smooth += 0.35 * (noise() - smooth);
        const at = start + k;
        if (at >= 0 && at < len) out[at] += smooth * scale * Math.sin(Math.PI * k / burst);
      }
    });
  }

  // ImpulseResponseCache: impulse key @ sample rate -> stereo buffer; emptied when a 17th would be added.
  let impulses = {};
  let impulseCount = 0;

  function impulseFor(ctx, e) {
    const rate = ctx.sampleRate;
    const key = e.key + '@' + rate;
    if (Object.prototype.hasOwnProperty.call(impulses, key)) return impulses[key];
    const len = Math.ceil(rate * e.dur * 1.15);
    const channels = [new Float64Array(len), new Float64Array(len)];
    synthChannel(channels[0], e, rate, 0);
    synthChannel(channels[1], e, rate, 1);
    let energy = 0;
    channels.forEach(function (ch) { for (let i = 0; i < len; i++) energy += ch[i] * ch[i]; });
    const norm = energy > 0 ? 1 / Math.sqrt(energy / 2) : 1;
    const buffer = ctx.createBuffer(2, len, rate);
    channels.forEach(function (ch, c) {
      const data = buffer.getChannelData(c);
      for (let i = 0; i < len; i++) data[i] = ch[i] * norm;
    });
    if (impulseCount >= CACHE_LIMIT) {
      impulses = {};
      impulseCount = 0;
    }
    impulses[key] = buffer;
    impulseCount++;
    return buffer;
  }

  // ---- chains ----
  let chains = [];
  let listeners = [];

  function isDead(chain) {
    return chain.dead || !chain.context || chain.context.state === 'closed';
  }
  function liveChains() {
    chains = chains.filter(function (c) { return !isDead(c); });
    return chains;
  }

  function ramp(param, value, tc, ctx) {
    try {
      param.cancelScheduledValues(ctx.currentTime);
      param.setTargetAtTime(value, ctx.currentTime, tc);
    } catch {
      try { param.value = value; } catch { /* a closed context takes nothing */ }
    }
  }

  function build(ctx) {
    const g = function (v) { const n = ctx.createGain(); n.gain.value = v; return n; };
    const biquad = function (type, f, q) {
      const n = ctx.createBiquadFilter();
      n.type = type;
      n.frequency.value = f;
      if (q !== undefined) n.Q.value = q;
      return n;
    };
    const n = {
      bypass: g(1), fxIn: g(0),
      hp: biquad('highpass', 70, 0.7), bass: biquad('lowshelf', 180), mid: biquad('peaking', 2800, 0.8),
      treble: biquad('highshelf', 7000),
      compBypass: g(1), compIn: g(0), comp: ctx.createDynamicsCompressor(), makeup: g(1), voice: g(1),
      preDelay: ctx.createDelay(0.5), convolver: ctx.createConvolver(), rvHp: biquad('highpass', 160),
      rvTone: biquad('lowpass', 7000, 0.5), rvWet: g(0),
      echoSend: g(0), echoDelay: ctx.createDelay(1), echoLp: biquad('lowpass', 4500, 0.5), echoHp: biquad('highpass', 220),
      echoWet: g(0), echoFb: g(0),
      wetBus: g(1), sum: g(1), limiter: ctx.createDynamicsCompressor(), fxOut: g(1),
    };
    n.comp.knee.value = 10;
    n.comp.attack.value = 0.005;
    n.comp.release.value = 0.15;
    n.convolver.normalize = false;
    n.echoDelay.delayTime.value = 0.28;
    n.limiter.threshold.value = -2;
    n.limiter.knee.value = 0;
    n.limiter.ratio.value = 20;
    n.limiter.attack.value = 0.002;
    n.limiter.release.value = 0.1;
    return n;
  }

  function wire(n, input, destination) {
    input.connect(n.bypass); n.bypass.connect(destination);
    input.connect(n.fxIn);
    n.fxIn.connect(n.hp); n.hp.connect(n.bass); n.bass.connect(n.mid); n.mid.connect(n.treble);
    n.treble.connect(n.compBypass); n.compBypass.connect(n.voice);
    n.treble.connect(n.compIn); n.compIn.connect(n.comp); n.comp.connect(n.makeup); n.makeup.connect(n.voice);
    n.voice.connect(n.sum);
    n.preDelay.connect(n.convolver); n.convolver.connect(n.rvHp); n.rvHp.connect(n.rvTone);
    n.rvTone.connect(n.rvWet); n.rvWet.connect(n.wetBus);
    n.voice.connect(n.echoSend); n.echoSend.connect(n.echoDelay); n.echoDelay.connect(n.echoLp);
    n.echoLp.connect(n.echoHp); n.echoHp.connect(n.echoWet); n.echoWet.connect(n.wetBus);
    n.echoHp.connect(n.echoFb); n.echoFb.connect(n.echoDelay);
    n.wetBus.connect(n.sum); n.sum.connect(n.limiter); n.limiter.connect(n.fxOut); n.fxOut.connect(destination);
  }

  function unwire(n, input) {
    try { input.disconnect(n.bypass); } catch { /* already apart */ }
    try { input.disconnect(n.fxIn); } catch { /* already apart */ }
    Object.keys(n).forEach(function (k) {
      try { if (n[k]) n[k].disconnect(); } catch { /* already apart */ }
    });
  }

  function applyTo(chain, tc) {
    const ctx = chain.context;
    const n = chain.nodes;
    const s = settings;
    const on = active();
    ramp(n.bypass.gain, on ? 0 : 1, tc, ctx);
    ramp(n.fxIn.gain, on ? 1 : 0, tc, ctx);
    ramp(n.bass.gain, s.bass, tc, ctx);
    ramp(n.mid.gain, s.mid, tc, ctx);
    ramp(n.treble.gain, s.treble, tc, ctx);
    const a = s.polish / 100;
    const threshold = -10 - 22 * a;
    const ratio = 2 + 6 * a;
    const sq = 0.6 * -threshold * (1 - 1 / ratio);
    ramp(n.comp.threshold, threshold, tc, ctx);
    ramp(n.comp.ratio, ratio, tc, ctx);
    ramp(n.compIn.gain, a > 0 ? 1 : 0, tc, ctx);
    ramp(n.compBypass.gain, a > 0 ? 0 : 1, tc, ctx);
    ramp(n.makeup.gain, Math.pow(10, (-sq + 9 * a + 5.6 * a * a) / 20), tc, ctx);
    ramp(n.echoSend.gain, s.echo > 0 ? 1 : 0, tc, ctx);
    ramp(n.echoDelay.delayTime, s.echoMs / 1000, tc === ATTACH_TC ? tc : 0.06, ctx);
    ramp(n.echoFb.gain, s.echoRep / 100 * 0.72, tc, ctx);
    ramp(n.echoWet.gain, s.echo / 100 * 0.75, tc, ctx);
    applyReverb(chain, tc);
    applyMonitor(chain, tc);
  }

  function applyMonitor(chain, tc) {
    if (!chain.nodes.monitor) return;
    const level = active() && monitorOn() && !chain.monMuted ? monitorVol() / 100 * 1.4 : 0;
    ramp(chain.nodes.monitor.gain, level, tc, chain.context);
  }

  // The reverb room in use and its wet level, or null when the reverb is off.
  function reverbNow() {
    const room = settings.rv !== 'off' ? ROOMS[settings.rv] : null;
    const wet = room ? settings.rvMix / 100 * 0.9 * room.gain : 0;
    return room && wet > 0 ? { room: room, wet: wet, eff: effectiveRoom(room, settings) } : null;
  }

  function applyReverb(chain, tc) {
    const ctx = chain.context;
    const n = chain.nodes;
    const now = reverbNow();
    if (!now) {
      ramp(n.rvWet.gain, 0, tc, ctx);
      if (chain.wired) {
        setTimeout(function () {
          if (!chain.wired || reverbNow()) return;
          try { n.voice.disconnect(n.preDelay); } catch { /* already apart */ }
          chain.wired = false;
        }, UNWIRE_AFTER_MS);
      }
      return;
    }
    if (!chain.wired) {
      n.voice.connect(n.preDelay);
      chain.wired = true;
    }
    ramp(n.preDelay.delayTime, now.eff.pre, tc, ctx);
    ramp(n.rvTone.frequency, now.eff.tone, tc, ctx);
    const key = now.eff.key;
    if (key === chain.key) {
      if (!chain.loading) ramp(n.rvWet.gain, now.wet, tc, ctx);
      return;
    }
    const first = chain.key === null;
    const roomChanged = first || chain.roomId !== now.room.id;
    chain.key = key;
    chain.roomId = now.room.id;
    chain.loading = true;
    if (roomChanged) ramp(n.rvWet.gain, 0, 0.02, ctx);
    const load = function () {
      if (isDead(chain) || chain.key !== key) return;
      chain.loading = false;
      const latest = reverbNow();
      try {
        n.convolver.buffer = impulseFor(ctx, effectiveRoom(ROOMS[chain.roomId], settings));
      } catch (e) {
        console.warn('[SoundCard] impulse failed:', e);
      }
      ramp(n.rvWet.gain, latest ? latest.wet : 0, 0.05, ctx);
    };
    setTimeout(function () {
      if (isDead(chain) || chain.key !== key) return;
      if (roomChanged) return load();
      ramp(n.rvWet.gain, 0, 0.015, ctx);
      setTimeout(load, SWAP_GAP_MS);
    }, first ? 0 : roomChanged ? NEW_ROOM_MS : SAME_ROOM_MS);
  }

  function isEngine(tag) {
    return !!tag && typeof tag === 'object';
  }
  function gateOpen(tag) {
    if (!isEngine(tag)) return false;
    try {
      if (typeof tag.isMicGateOpen === 'function') return !!tag.isMicGateOpen();
      return !!(tag.micOpen || tag.isMicActive);
    } catch {
      return false;
    }
  }

  // ---- live stamp ----
  let liveTimer = null;
  function live() {
    return liveChains().some(function (c) { return gateOpen(c.tag); });
  }
  function stampLive() {
    if (live()) write(LIVE_KEY, String(Date.now()));
  }
  function watchLive() {
    if (liveChains().length === 0) {
      if (liveTimer) clearInterval(liveTimer);
      liveTimer = null;
      return;
    }
    if (!liveTimer) liveTimer = setInterval(function () { stampLive(); watchLive(); }, LIVE_EVERY_MS);
  }
  function liveAnywhere() {
    if (live()) return true;
    const at = Number(read(LIVE_KEY));
    return isFinite(at) && at > 0 && Date.now() - at < LIVE_FRESH_MS;
  }

  // ---- changes ----
  function broadcast() {
    liveChains().forEach(function (c) {
      applyTo(c, CHANGE_TC);
      if (isEngine(c.tag) && typeof c.tag.onSoundCardChange === 'function') {
        try { c.tag.onSoundCardChange(); } catch (e) { console.warn('[SoundCard] voice hook failed:', e); }
      }
    });
    listeners.slice().forEach(function (fn) {
      try { fn(); } catch (e) { console.warn('[SoundCard] change listener failed:', e); }
    });
  }

  function store(next) {
    settings = normalise(next);
    write(KEY, JSON.stringify(settings));
    broadcast();
  }

  window.addEventListener('storage', function (e) {
    if (e.storageArea && e.storageArea !== localStorage) return;
    if (e.key === null || e.key === KEY) settings = normalise(readJson(KEY));
    if (e.key === null || [KEY, MON_KEY, MON_VOL_KEY, PRESETS_KEY, ACCESS_KEY].indexOf(e.key) >= 0) broadcast();
  });

  // ---- operations ----
  function set(partial) {
    const next = copy(settings);
    const p = partial && typeof partial === 'object' ? partial : {};
    for (const k in p) if (k !== 'scene') next[k] = p[k];
    next.scene = knownScene(settings.scene) && settings.scene !== 'natural' ? settings.scene : 'custom';
    store(next);
  }

  function scene(id) {
    if (!knownScene(id)) return;
    store(sceneValues(id));
  }

  function modified() {
    const id = settings.scene;
    if (id === 'natural' || !knownScene(id)) return false;
    const ref = sceneValues(id);
    return SCENE_FIELDS.concat(FIELDS).some(function (f) { return ref[f] !== settings[f]; });
  }

  function savePreset(id) {
    const target = id === undefined ? settings.scene : id;
    if (target === 'natural' || !knownScene(target)) return;
    const p = presets();
    const values = { rv: settings.rv };
    FIELDS.forEach(function (f) { values[f] = settings[f]; });
    p[target] = values;
    write(PRESETS_KEY, JSON.stringify(p));
    const next = copy(settings);
    next.scene = target;
    store(next);
  }

  function restorePreset(id) {
    const target = id === undefined ? settings.scene : id;
    const p = presets();
    if (Object.prototype.hasOwnProperty.call(p, target)) {
      delete p[target];
      write(PRESETS_KEY, JSON.stringify(p));
    }
    if (target === settings.scene && knownScene(target)) scene(target);
    else broadcast();
  }

  function hasSaved(id) {
    return knownScene(id) && savedValues(id) !== null;
  }

  function off() {
    if (chosen()) write(LAST_KEY, JSON.stringify(settings));
    scene('natural');
  }

  function on() {
    const last = readJson(LAST_KEY);
    if (last && chosenIn(normalise(last))) store(last);
    else scene('church');
  }

  function setMonitor(onFlag, volume) {
    if (onFlag !== undefined && onFlag !== null) write(MON_KEY, onFlag ? '1' : '0');
    if (volume !== undefined && volume !== null && isFinite(Number(volume))) {
      write(MON_VOL_KEY, String(Math.min(100, Math.max(0, Math.round(Number(volume))))));
    }
    broadcast();
  }

  function setAccess(allowed, hide) {
    const next = hide ? 'hidden' : allowed ? '1' : '0';
    if (read(ACCESS_KEY) === next || (read(ACCESS_KEY) === null && next === '1')) return;
    write(ACCESS_KEY, next);
    broadcast();
  }

  function muteMonitor(chain, muted) {
    if (!chain || !chain.nodes) return;
    chain.monMuted = !!muted;
    if (!isDead(chain)) applyMonitor(chain, CHANGE_TC);
  }

  // monitorOut: where the ear monitor plays (the context's own output unless given).
  function attach(context, input, destination, tag, monitorOut) {
    liveChains().filter(function (c) { return c.context === context && c.tag === tag; }).forEach(detach);
    const chain = { context: context, input: input, destination: destination, tag: tag, key: null, roomId: null,
      wired: false, dead: false, monMuted: false, loading: false, nodes: null };
    try {
      chain.nodes = build(context);
      wire(chain.nodes, input, destination);
    } catch (e) {
      console.warn('[SoundCard] attach failed, mic stays dry:', e);
      if (chain.nodes) unwire(chain.nodes, input);
      try { input.connect(destination); } catch { /* nothing more to try */ }
      return null;
    }
    try {
      chain.nodes.monitor = context.createGain();
      chain.nodes.monitor.gain.value = 0;
      chain.nodes.wetBus.connect(chain.nodes.monitor);
      chain.nodes.monitor.connect(monitorOut || context.destination);
    } catch (e) {
      chain.nodes.monitor = null;
      console.warn('[SoundCard] ear monitor unavailable:', e);
    }
    chains.push(chain);
    applyTo(chain, ATTACH_TC);
    if (isEngine(tag)) stampLive();
    watchLive();
    return chain;
  }

  function detach(chain) {
    if (!chain || chain.dead) return;
    chain.dead = true;
    chains = chains.filter(function (c) { return c !== chain; });
    if (chain.nodes) unwire(chain.nodes, chain.input);
    watchLive();
  }

  function refresh() {
    settings = normalise(readJson(KEY));
    broadcast();
  }

  function wake() {
    liveChains().forEach(function (c) {
      if (c.context.state === 'suspended' && typeof c.context.resume === 'function') {
        c.context.resume().catch(function () { /* resumed by the next gesture */ });
      }
    });
  }

  function onChange(listener) {
    if (typeof listener !== 'function') return function () {};
    listeners.push(listener);
    return function () { listeners = listeners.filter(function (l) { return l !== listener; }); };
  }

  const api = {
    KEY: KEY,
    MON_KEY: MON_KEY,
    MON_VOL_KEY: MON_VOL_KEY,
    LIMITS: LIMITS,
    rooms: [{ id: 'off', name: 'Off', desc: 'No reverb', dur: 0, pre: 0 }].concat(ROOM_ROWS.map(function (r) {
      return { id: r[0], name: r[1], desc: r[2], dur: r[3], pre: r[4] };
    })),
    scenes: SCENE_ROWS.map(function (r) { return { id: r[0], name: r[1], desc: r[2] }; }),
    get: function () { return copy(settings); },
    active: active,
    chosen: chosen,
    locked: locked,
    hidden: hidden,
    setAccess: setAccess,
    monitorOn: monitorOn,
    monitorVol: monitorVol,
    monitoring: monitoring,
    muteMonitor: muteMonitor,
    set: set,
    scene: scene,
    modified: modified,
    savePreset: savePreset,
    restorePreset: restorePreset,
    hasSaved: hasSaved,
    reset: function () { scene('natural'); },
    setMonitor: setMonitor,
    off: off,
    on: on,
    attach: attach,
    detach: detach,
    refresh: refresh,
    live: live,
    liveAnywhere: liveAnywhere,
    wake: wake,
    onChange: onChange,
  };
  window.MicReverb = api;
  window.SoundCard = api;
})();
