// Listening to a page's audio element from inside the page: an analyser on its stream says whether it
// carries sound now, and whether it has been silent for a while. Both run in the page (playwright's
// waitForFunction, or a DevTools evaluate of their source).
export const SOUND_LEVEL = 0.02;

// True while the element plays a live track that an analyser hears.
export function hearsNow({ id, level }) {
  const el = document.getElementById(id);
  if (!el?.srcObject?.getAudioTracks().some((t) => t.readyState === 'live')) return false;
  window.__probes = window.__probes || {};
  let p = window.__probes[id];
  if (!p || p.stream !== el.srcObject) {
    const ctx = new AudioContext();
    const an = ctx.createAnalyser();
    an.fftSize = 2048;
    ctx.createMediaStreamSource(el.srcObject).connect(an);
    p = { stream: el.srcObject, an, buf: new Float32Array(2048), quietSince: null };
    window.__probes[id] = p;
  }
  p.an.getFloatTimeDomainData(p.buf);
  return p.buf.some((v) => Math.abs(v) > level);
}

// True once the element's analyser has heard nothing for quietMs (the fake microphone beeps twice a second).
export function silentFor({ id, level, quietMs }) {
  const p = window.__probes?.[id];
  if (!document.getElementById(id) || !p) return false;
  p.an.getFloatTimeDomainData(p.buf);
  const now = performance.now();
  if (p.quietSince === null || p.buf.some((v) => Math.abs(v) > level)) p.quietSince = now;
  return now - p.quietSince >= quietMs;
}

// The source of a call of one of them, for a DevTools evaluate.
export const inPage = (fn, arg) => `(${fn})(${JSON.stringify(arg)})`;
