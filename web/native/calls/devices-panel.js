// The call window's "Audio & video" panel: device choices, level meters, camera effects and, for
// administrators, the simulated devices for testing on one computer.
import { el } from '../ui/elements.js';
import { VERSION } from './call-texts.js';
import { preferredDevice, testMode } from './call-media.js';
import { sharedAudioContext } from './sim-devices.js';

const SUBTITLES = {
  off: 'Keeps you sharp, softens your room', native: 'On — your camera does it', failed: 'AI unavailable — blurring everything',
  loading: 'Waking up the AI…', running: 'On — on-device AI',
};

export function buildDevicesPanel(ui) {
  const eng = ui.eng;
  const root = el('div', 'dm-call-devices');
  root.setAttribute('role', 'group');
  root.setAttribute('aria-label', 'Call audio and video settings');
  root.style.display = 'none';
  const head = el('div', 'dm-call-devices-head');
  const closeBtn = el('button', 'dm-call-devices-close', '×');
  closeBtn.type = 'button';
  closeBtn.title = 'Close';
  head.append(el('h3', null, 'Audio & video'), closeBtn);
  const field = (label, node) => { const f = el('label', 'dm-call-field'); f.append(el('span', null, label), node); return f; };
  const selects = { input: el('select'), output: el('select'), cam: el('select') };
  const meter = (title) => { const m = el('div', 'dm-call-meter'); m.title = title; const bar = el('i'); m.append(bar); return { m, bar }; };
  const own = meter('Your microphone level');
  const incoming = meter('The other person’s voice as it arrives');
  const canChooseOutput = typeof HTMLMediaElement !== 'undefined' && typeof HTMLMediaElement.prototype.setSinkId === 'function';
  const speaker = field('Speaker', selects.output);
  if (!canChooseOutput) speaker.style.display = 'none';
  const fx = el('div', 'dm-call-fx');
  const sw = (label, sub, name) => {
    const b = el('button', 'dm-call-switch');
    b.type = 'button';
    b.setAttribute('role', 'switch');
    const s = el('span', 'dm-call-switch-sub', sub);
    b.append(el('span', 'dm-call-switch-title', label), s);
    b.addEventListener('click', () => eng.setEffect(name, !eng.effects.fx[name]));
    return { b, s };
  };
  const blur = sw('Blur background', SUBTITLES.off, 'blur');
  const mirror = sw('Mirror my video', 'Only changes how you see yourself', 'mirror');
  fx.append(el('div', 'dm-call-fx-title', 'Camera effects'), blur.b, mirror.b);
  const test = el('select', 'dm-call-testmode');
  for (const [label, value] of [['Real camera & mic', ''], ['Real — simulated if busy', 'fallback'], ['Simulated camera & mic', 'always']]) {
    const o = el('option', null, label);
    o.value = value;
    test.append(o);
  }
  const admin = field('Testing on one PC', test);
  admin.classList.add('dm-call-admin-only');
  test.addEventListener('change', () => eng.setTestMode(test.value));
  root.append(head, field('Microphone', selects.input), own.m, field('Incoming voice', incoming.m), speaker,
    ...(canChooseOutput ? [] : [el('div', 'dm-call-note', 'Speaker follows your system sound output.')]),
    field('Camera', selects.cam), fx, admin, el('div', 'dm-call-version', `Call engine v${VERSION}`),
    el('div', 'dm-call-note', 'Two apps on one computer usually can’t share a webcam. Use simulated devices on one of them to test calls between your own accounts.'));
  for (const [kind, s] of Object.entries(selects)) s.addEventListener('change', () => eng.setDevice(eng.call?.code, kind, s.value));

  const KIND = { input: 'audioinput', output: 'audiooutput', cam: 'videoinput' };
  const NAMES = { input: 'Microphone', output: 'Speaker', cam: 'Camera' };
  async function fill() {
    let list = [];
    try { list = await navigator.mediaDevices.enumerateDevices(); } catch { /* none listed */ }
    for (const [kind, s] of Object.entries(selects)) {
      const chosen = preferredDevice(kind);
      s.replaceChildren();
      const def = el('option', null, 'System default');
      def.value = '';
      s.append(def);
      let n = 0;
      for (const d of list.filter((x) => x.kind === KIND[kind] && x.deviceId !== 'default' && x.deviceId !== 'communications')) {
        n += 1;
        const o = el('option', null, d.label || `${NAMES[kind]} ${n}`);
        o.value = d.deviceId;
        s.append(o);
      }
      s.value = [...s.options].some((o) => o.value === chosen) ? chosen : '';
    }
    test.value = testMode();
  }
  const onDevices = () => { if (panel.open) fill(); };
  navigator.mediaDevices?.addEventListener?.('devicechange', onDevices);

  let analyser = null;
  let buf = null;
  const panel = {
    root,
    open: false,
    toggle() { if (this.open) this.close(); else { this.open = true; root.style.display = ''; fill(); this.clamp(); } },
    close() { this.open = false; root.style.display = 'none'; },
    // Kept on screen after the window shrinks.
    clamp() {
      const r = root.getBoundingClientRect();
      if (r.right > innerWidth - 8) root.style.left = `${Math.max(8, innerWidth - 8 - r.width)}px`;
    },
    fill,
    renderEffects(state) {
      blur.s.textContent = SUBTITLES[state] || 'On — starts with your camera';
      blur.b.setAttribute('aria-checked', String(eng.effects.fx.blur));
      mirror.b.setAttribute('aria-checked', String(eng.effects.fx.mirror));
    },
    meterSource(call) {
      try {
        const ctx = sharedAudioContext();
        analyser = ctx.createAnalyser();
        analyser.fftSize = 512;
        buf = new Float32Array(analyser.fftSize);
        ctx.createMediaStreamSource(call.micStream).connect(analyser);
      } catch { analyser = null; }
    },
    meterLevel() {
      if (!analyser || !eng.call?.micOn) return 0;
      analyser.getFloatTimeDomainData(buf);
      let peak = 0;
      for (const v of buf) peak = Math.max(peak, Math.abs(v));
      return Math.min(1, peak);
    },
    showMeter(level) { if (this.open) own.bar.style.width = `${Math.min(100, level * 180)}%`; },
    showIncoming(hear) { if (this.open) incoming.bar.style.width = `${Math.round(hear * 100)}%`; },
  };
  closeBtn.addEventListener('click', () => panel.close());
  globalThis.addEventListener?.('resize', () => panel.open && panel.clamp());
  return panel;
}
