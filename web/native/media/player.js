// The one player seam: the server's player page, the video service's embedded player and the audio
// widget, each in a frame of its own origin and driven only by window messages, behind one interface
// {load, play, pause, seek, volume, mute, unmute, stop, destroy, current, duration, on}.
import { allowedMediaUrl, isVideoId, mediaHosts, serverOrigin } from './hosts.js';

export const HELLO_MS = 500;
export const HELLO_LIMIT = 16;
export const ALIVE_WAIT_MS = 30000;

function emitter() {
  const fns = new Map();
  return {
    on(name, fn) {
      if (!fns.has(name)) fns.set(name, []);
      fns.get(name).push(fn);
    },
    fire(name, data) {
      for (const fn of fns.get(name) || []) {
        try { fn(data); } catch (e) { console.error(e); }
      }
    },
  };
}

// A frame player that has not said it is ready `ms` after it was made is given up: its frame goes and
// "giveup" fires, so that its owner is left without a player rather than with one that never plays.
function readyDeadline(p, ev, ms, what) {
  if (!(ms > 0)) return;
  p.readyTimer = setTimeout(() => {
    if (p.ready || p.gone) return;
    console.warn(`[Music] ${what} did not get ready — no player`);
    ev.fire('giveup', { reason: 'did not get ready' });
    p.destroy();
  }, ms);
}

function makeFrame(src, { width = '100%', height = '200px', hidden = false, id = '', allow } = {}) {
  const f = document.createElement('iframe');
  if (id) f.id = id;
  f.setAttribute('allow', allow || 'autoplay; encrypted-media');
  // A player never moves the window it sits in; what it opens in a new window goes through the
  // link check (the shell hands such requests to the page).
  f.setAttribute('sandbox', 'allow-scripts allow-same-origin allow-popups');
  f.setAttribute('tabindex', '-1');
  f.style.width = width;
  f.style.height = height;
  f.style.border = '0';
  if (hidden) {
    f.setAttribute('aria-hidden', 'true');
    f.style.position = 'absolute';
    f.style.left = '-10000px';
    f.style.opacity = '0';
    f.style.pointerEvents = 'none';
  }
  f.src = src;
  return f;
}

// Messages are taken only from our own frame, and only from the origin it was loaded from.
function listenFrame(frame, origin, onData) {
  const onMessage = (e) => {
    if (!frame.contentWindow || e.source !== frame.contentWindow || e.origin !== origin) return;
    let data = e.data;
    if (typeof data === 'string') {
      try { data = JSON.parse(data); } catch { return; }
    }
    if (data && typeof data === 'object') onData(data);
  };
  window.addEventListener('message', onMessage);
  return () => window.removeEventListener('message', onMessage);
}

const finite = (n) => (Number.isFinite(Number(n)) ? Number(n) : 0);

// The server page "/dj-player.html". options: { container, query ("mute=1&v=ID"), minVersion (2 for the
// room bar, 0 for the others), aliveWaitMs (karaoke: the wait for "ready" after "alive"), frame options }.
// Fires ready, time {current, duration}, state {state}, error {code}, and giveup {reason} when the page
// does not answer or is too old.
export function djPagePlayer(options) {
  const ev = emitter();
  const origin = serverOrigin();
  const src = `${origin}/dj-player.html${options.query ? `?${options.query}` : ''}`;
  const p = { ev, ready: false, gone: false, current: 0, duration: 0, frame: null };
  const stopTimers = () => {
    clearInterval(p.hello);
    clearTimeout(p.aliveTimer);
    p.hello = null;
  };
  const post = (msg) => {
    if (!p.gone && p.frame?.contentWindow) p.frame.contentWindow.postMessage(msg, origin);
  };
  const command = (cmd, extra = {}) => { if (p.ready) post({ type: 'dj', cmd, ...extra }); };
  const giveUp = (reason) => {
    if (p.gone || p.givenUp) return;
    p.givenUp = true;
    stopTimers();
    console.warn(`[Music] ${origin}/dj-player.html ${reason} — using the direct embed`);
    ev.fire('giveup', { reason });
  };
  const api = {
    kind: 'dj',
    on: (name, fn) => { ev.on(name, fn); return api; },
    get frame() { return p.frame; },
    get isReady() { return p.ready; },
    load: (videoId) => { if (isVideoId(videoId)) command('load', { videoId }); },
    play: () => command('play'),
    pause: () => command('pause'),
    stop: () => command('stop'),
    seek: (seconds) => command('seek', { seconds: Math.max(0, finite(seconds)) }),
    volume: (volume) => command('volume', { volume: Math.max(0, Math.min(100, finite(volume))) }),
    mute: () => command('mute'),
    unmute: () => command('unmute'),
    current: () => p.current,
    duration: () => p.duration,
    destroy: () => {
      if (p.gone) return;
      p.gone = true;
      stopTimers();
      p.unlisten?.();
      p.frame?.remove();
    },
  };
  if (!origin || !allowedMediaUrl(src)) {
    queueMicrotask(() => giveUp('has no usable origin'));
    return api;
  }
  p.frame = makeFrame(src, options.frame);
  p.unlisten = listenFrame(p.frame, origin, (d) => {
    if (d.type !== 'dj-player' || p.givenUp) return;
    if (d.event === 'alive') {
      if (!p.alive) {
        p.alive = true;
        if (options.aliveWaitMs) {
          clearInterval(p.hello);
          p.hello = null;
          p.aliveTimer = setTimeout(() => giveUp('did not get ready'), options.aliveWaitMs);
        }
      }
      return;
    }
    if (d.event === 'ready') {
      if (Number(d.ver ?? 0) < (options.minVersion || 0)) { giveUp('is too old (no volume/time support)'); return; }
      stopTimers();
      if (p.ready) return;
      p.ready = true;
      ev.fire('ready', { ver: d.ver });
    } else if (d.event === 'time') {
      p.current = finite(d.current);
      p.duration = finite(d.duration);
      ev.fire('time', { current: p.current, duration: p.duration });
    } else if (d.event === 'state') {
      ev.fire('state', { state: Number(d.state) });
    } else if (d.event === 'error') {
      stopTimers();
      ev.fire('error', { code: Number(d.code) });
    }
  });
  p.frame.addEventListener('load', () => {
    if (p.gone || p.ready || p.givenUp || p.hello) return;
    let sent = 0;
    const hello = () => {
      if (p.ready || p.givenUp) return;
      if (sent >= HELLO_LIMIT) { giveUp('did not answer'); return; }
      sent += 1;
      post({ type: 'dj', cmd: 'hello' });
    };
    hello();
    p.hello = setInterval(hello, HELLO_MS);
  });
  options.container?.appendChild(p.frame);
  return api;
}

// The video service's own embedded player, in its own frame, commanded by its frame messages.
export function embedPlayer(options) {
  const ev = emitter();
  const base = mediaHosts().embed;
  const origin = (() => { try { return new URL(base).origin; } catch { return ''; } })();
  const p = { current: 0, duration: 0, frame: null, gone: false, ready: false };
  const params = options.params || `autoplay=1&mute=1&enablejsapi=1&origin=${encodeURIComponent(location.origin)}&rel=0`;
  const src = isVideoId(options.videoId) ? `${base}/${options.videoId}?${params}` : '';
  const post = (func, args = []) => {
    if (!p.gone && p.frame?.contentWindow) p.frame.contentWindow.postMessage(JSON.stringify({ event: 'command', func, args }), origin);
  };
  const api = {
    kind: 'embed',
    on: (name, fn) => { ev.on(name, fn); return api; },
    get frame() { return p.frame; },
    load: (videoId) => { if (isVideoId(videoId)) post('loadVideoById', [videoId]); },
    play: () => post('playVideo'),
    pause: () => post('pauseVideo'),
    stop: () => post('stopVideo'),
    seek: (s) => post('seekTo', [Math.max(0, finite(s)), true]),
    volume: (v) => post('setVolume', [Math.max(0, Math.min(100, finite(v)))]),
    mute: () => post('mute'),
    unmute: () => post('unMute'),
    current: () => p.current,
    duration: () => p.duration,
    destroy: () => {
      if (p.gone) return;
      p.gone = true;
      clearTimeout(p.readyTimer);
      p.unlisten?.();
      p.frame?.remove();
    },
  };
  p.destroy = api.destroy;
  if (!src || !allowedMediaUrl(src)) return api;
  p.frame = makeFrame(src, options.frame);
  readyDeadline(p, ev, options.readyWithinMs, 'the embedded player');
  p.unlisten = listenFrame(p.frame, origin, (d) => {
    if (d.event === 'onReady') {
      p.ready = true;
      clearTimeout(p.readyTimer);
      ev.fire('ready', {});
    }
    else if (d.event === 'onStateChange') ev.fire('state', { state: Number(d.info) });
    else if (d.event === 'onError') ev.fire('error', { code: Number(d.info) });
    else if (d.event === 'infoDelivery' && d.info && typeof d.info === 'object') {
      if ('currentTime' in d.info) p.current = finite(d.info.currentTime);
      if ('duration' in d.info) p.duration = finite(d.info.duration);
      ev.fire('time', { current: p.current, duration: p.duration });
    }
  });
  p.frame.addEventListener('load', () => {
    if (!p.gone && p.frame.contentWindow) p.frame.contentWindow.postMessage(JSON.stringify({ event: 'listening' }), origin);
  });
  options.container?.appendChild(p.frame);
  return api;
}

// The audio widget's address for a link: the link goes in encoded, never as a bare parameter.
export function widgetUrl(link, autoPlay) {
  const q = [`url=${encodeURIComponent(String(link))}`, 'color=%23ff5500', `auto_play=${autoPlay ? 'true' : 'false'}`,
    'hide_related=true', 'show_comments=false', 'show_user=true', 'show_reposts=false', 'show_teaser=false', 'visual=false'];
  return `${mediaHosts().widget}?${q.join('&')}`;
}

// The audio widget in its own frame (height 166), commanded by its frame messages.
export function widgetPlayer(options) {
  const ev = emitter();
  const src = widgetUrl(options.url, options.autoPlay);
  const origin = (() => { try { return new URL(mediaHosts().widget).origin; } catch { return ''; } })();
  const p = { current: 0, duration: 0, frame: null, gone: false, ready: false };
  const post = (method, value) => {
    if (!p.gone && p.frame?.contentWindow) {
      p.frame.contentWindow.postMessage(JSON.stringify(value === undefined ? { method } : { method, value }), origin);
    }
  };
  const api = {
    kind: 'widget',
    on: (name, fn) => { ev.on(name, fn); return api; },
    get frame() { return p.frame; },
    load: () => {},
    play: () => post('play'),
    pause: () => post('pause'),
    stop: () => post('pause'),
    next: () => post('next'),
    prev: () => post('prev'),
    seek: (s) => post('seekTo', Math.max(0, finite(s)) * 1000),
    volume: (v) => post('setVolume', Math.max(0, Math.min(100, finite(v)))),
    mute: () => post('setVolume', 0),
    unmute: () => {},
    current: () => p.current,
    duration: () => p.duration,
    destroy: () => {
      if (p.gone) return;
      p.gone = true;
      clearTimeout(p.readyTimer);
      p.unlisten?.();
      p.frame?.remove();
    },
  };
  p.destroy = api.destroy;
  if (!allowedMediaUrl(src)) return api;
  p.frame = makeFrame(src, { height: '166px', ...options.frame });
  readyDeadline(p, ev, options.readyWithinMs, 'the audio widget');
  p.unlisten = listenFrame(p.frame, origin, (d) => {
    const m = d.method;
    if (m === 'ready') {
      p.ready = true;
      clearTimeout(p.readyTimer);
      ev.fire('ready', {});
    }
    else if (m === 'play') ev.fire('state', { state: 1 });
    else if (m === 'pause') ev.fire('state', { state: 2 });
    else if (m === 'finish') ev.fire('state', { state: 0 });
    else if (m === 'playProgress' && d.value && typeof d.value === 'object') {
      p.current = finite(d.value.currentPosition) / 1000;
      if (d.value.duration !== undefined) p.duration = finite(d.value.duration) / 1000;
      ev.fire('time', { current: p.current, duration: p.duration });
    }
  });
  p.frame.addEventListener('load', () => {
    for (const name of ['ready', 'play', 'pause', 'finish', 'playProgress']) post('addEventListener', name);
  });
  options.container?.appendChild(p.frame);
  return api;
}

// The server page when it answers, else the embedded player: one player whose back end may change once.
// options as djPagePlayer plus videoId, the embed's params and fallbackReadyMs (the embed's wait for
// its "ready"); fires what the active back end fires, "fallback" when it changed and "giveup" when the
// embed never got ready.
export function videoPlayer(options) {
  const ev = emitter();
  let inner = null;
  const wire = (p, names) => {
    for (const name of names) p.on(name, (d) => { if (inner === p) ev.fire(name, d); });
  };
  const toFallback = () => {
    inner?.destroy();
    const id = typeof options.videoId === 'function' ? options.videoId() : options.videoId;
    inner = embedPlayer({ container: options.container, videoId: id, params: options.embedParams,
      frame: options.frame, readyWithinMs: options.fallbackReadyMs });
    wire(inner, ['ready', 'time', 'state', 'error', 'giveup']);
    ev.fire('fallback', {});
  };
  const api = {
    on: (name, fn) => { ev.on(name, fn); return api; },
    get kind() { return inner?.kind || ''; },
    get frame() { return inner?.frame || null; },
  };
  for (const name of ['load', 'play', 'pause', 'stop', 'seek', 'volume', 'mute', 'unmute']) {
    api[name] = (...a) => inner?.[name](...a);
  }
  api.current = () => inner?.current() || 0;
  api.duration = () => inner?.duration() || 0;
  api.destroy = () => { inner?.destroy(); inner = null; };
  if (!serverOrigin()) {
    queueMicrotask(toFallback);
    return api;
  }
  inner = djPagePlayer(options);
  wire(inner, ['ready', 'time', 'state', 'error']);
  inner.on('giveup', () => { if (inner?.kind === 'dj') toFallback(); });
  return api;
}
