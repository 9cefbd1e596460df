// CamFx: mirrors the user's own camera previews on this page (never what others receive).
(function () {
  'use strict';
  if (window.CamFx) return;

  const KEY = 'zomel_cam_mirror';
  const own = new WeakSet();
  let listeners = [];
  let timers = [];
  try { localStorage.removeItem('zomel_cam_blur'); } catch { /* no storage */ }

  function mirrorOn() {
    try { return localStorage.getItem(KEY) !== '0'; } catch { return true; }
  }

  function addStyle() {
    if (document.getElementById('qv-cam-fx-style')) return;
    const style = document.createElement('style');
    style.id = 'qv-cam-fx-style';
    style.textContent = 'video.qv-cam-mirror{transform:scaleX(-1)!important}video.qv-cam-plain{transform:none!important}';
    (document.head || document.documentElement).appendChild(style);
  }

  function ownTrack(el) {
    const src = el.srcObject;
    if (!src || typeof src.getVideoTracks !== 'function') return null;
    const tracks = src.getVideoTracks();
    for (let i = 0; i < tracks.length; i++) {
      if (own.has(tracks[i]) && tracks[i].readyState === 'live') return tracks[i];
    }
    return null;
  }

  function evaluate(el) {
    if (!el || el.tagName !== 'VIDEO') return;
    const track = ownTrack(el);
    let mirror = false;
    let plain = false;
    if (track) {
      let facing = '';
      try { facing = (track.getSettings && track.getSettings().facingMode) || ''; } catch { facing = ''; }
      mirror = mirrorOn() && facing !== 'environment';
      plain = !mirror;
    }
    el.classList.toggle('qv-cam-mirror', mirror);
    el.classList.toggle('qv-cam-plain', plain);
  }

  function rescan() {
    addStyle();
    const videos = document.querySelectorAll('video');
    for (let i = 0; i < videos.length; i++) evaluate(videos[i]);
  }

  function scheduleRescan() {
    for (let i = 0; i < timers.length; i++) clearTimeout(timers[i]);
    timers = [setTimeout(rescan, 60), setTimeout(rescan, 900)];
  }

  function changed() {
    rescan();
    const status = { mirror: mirrorOn() };
    listeners.slice().forEach(function (fn) {
      try { fn(status); } catch { /* a listener's own failure */ }
    });
  }

  ['loadedmetadata', 'play', 'emptied'].forEach(function (name) {
    document.addEventListener(name, function (e) { evaluate(e.target); }, true);
  });
  window.addEventListener('storage', function (e) { if (e.key === KEY) changed(); });

  window.CamFx = {
    wrap: function (stream) {
      const track = stream && typeof stream.getVideoTracks === 'function' ? stream.getVideoTracks()[0] : null;
      if (track) own.add(track);
      scheduleRescan();
      return stream;
    },
    set: function (name, on) {
      if (name !== 'mirror') return;
      try { localStorage.setItem(KEY, on ? '1' : '0'); } catch { /* no storage */ }
      changed();
    },
    status: function () { return { mirror: mirrorOn() }; },
    mirrorOn: mirrorOn,
    rescan: rescan,
    onChange: function (fn) {
      if (typeof fn !== 'function') return function () {};
      listeners.push(fn);
      return function () { listeners = listeners.filter(function (f) { return f !== fn; }); };
    },
  };
})();
