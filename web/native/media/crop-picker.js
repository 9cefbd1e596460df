// The picker of a screen share's area: a full-window overlay over the capture's preview, where a box
// is drawn, moved and resized, with its keys; and the rectangle's few rules.
import { button, el } from '../ui/elements.js';

export const FULL = { x: 0, y: 0, w: 1, h: 1 };
var MIN_PX = 64;
var DRAG_PX = 4;
var SURFACES = { monitor: 'Full Screen', window: 'Whole Window', browser: 'Whole Tab' };

export function isFull(r) { return !r || (r.x <= 0.001 && r.y <= 0.001 && r.w >= 0.999 && r.h >= 0.999); }
export function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }
export function settingsOf(track) {
  try { return (track.getSettings && track.getSettings()) || {}; } catch (e) { return {}; }
}

function addStyle() {
  if (document.getElementById('qv-crop-style')) return;
  var s = el('style');
  s.id = 'qv-crop-style';
  s.textContent = '.qv-crop-overlay{position:fixed;inset:0;z-index:2147483647;display:flex;flex-direction:column;' +
    'background:rgba(0,0,0,.85);color:#fff;font:14px system-ui,sans-serif;padding:16px;gap:8px;border:0;margin:0;' +
    'width:100%;height:100%;max-width:none;max-height:none;box-sizing:border-box}' +
    '.qv-crop-title{font-size:18px;font-weight:600}.qv-crop-hint{opacity:.8}' +
    '.qv-crop-stage{position:relative;flex:1;overflow:hidden;cursor:crosshair;user-select:none;touch-action:none}' +
    '.qv-crop-stage video{position:absolute;pointer-events:none}' +
    '.qv-crop-dim{position:absolute;background:rgba(0,0,0,.45);pointer-events:none}' +
    '.qv-crop-box{position:absolute;border:2px solid #4da3ff;box-sizing:border-box;cursor:move;' +
    'box-shadow:0 0 0 9999px rgba(0,0,0,.45)}' +
    '.qv-crop-grid{position:absolute;inset:0;pointer-events:none;background-image:linear-gradient(to right,' +
    'transparent 33.2%,rgba(255,255,255,.4) 33.3%,transparent 33.4%,transparent 66.5%,rgba(255,255,255,.4) 66.6%,' +
    'transparent 66.7%),linear-gradient(to bottom,transparent 33.2%,rgba(255,255,255,.4) 33.3%,transparent 33.4%,' +
    'transparent 66.5%,rgba(255,255,255,.4) 66.6%,transparent 66.7%)}' +
    '.qv-crop-size{position:absolute;left:0;top:-22px;font-size:12px;background:#4da3ff;color:#fff;padding:1px 5px;' +
    'border-radius:3px;white-space:nowrap}.qv-crop-size.inside{top:4px;left:4px}' +
    '.qv-crop-handle{position:absolute;width:12px;height:12px;margin:-6px 0 0 -6px;background:#fff;border:2px solid #4da3ff;' +
    'box-sizing:border-box;border-radius:2px}' +
    '.qv-crop-foot{display:flex;align-items:center;gap:8px}.qv-crop-keys{flex:1;opacity:.7}' +
    '.qv-crop-foot button{padding:6px 14px;border-radius:6px;border:1px solid #666;background:#2a2a2a;color:#fff}' +
    '.qv-crop-foot button.primary{background:#2d7ff9;border-color:#2d7ff9}.qv-crop-foot button:disabled{opacity:.5}';
  (document.head || document.documentElement).appendChild(s);
}

var HANDLES = { nw: [0, 0], n: [0.5, 0], ne: [1, 0], e: [1, 0.5], se: [1, 1], s: [0.5, 1], sw: [0, 1], w: [0, 0.5] };

// Opens the picker on a video track; resolves with a rectangle, FULL, or null (cancelled).
export function pickArea(track, options) {
  addStyle();
  return new Promise(function (resolve) {
    var box = options.rect && !isFull(options.rect) ? Object.assign({}, options.rect) : null;
    var overlay = el('div', 'qv-crop-overlay');
    overlay.setAttribute('role', 'dialog');
    overlay.setAttribute('aria-label', 'Choose the area to share');
    overlay.tabIndex = -1;
    var stage = el('div', 'qv-crop-stage');
    var preview = el('video');
    preview.muted = true;
    preview.playsInline = true;
    preview.autoplay = true;
    try { preview.srcObject = new MediaStream([track]); } catch (e) { /* no preview */ }
    var boxEl = el('div', 'qv-crop-box');
    var sizeEl = el('span', 'qv-crop-size');
    boxEl.appendChild(el('div', 'qv-crop-grid'));
    boxEl.appendChild(sizeEl);
    Object.keys(HANDLES).forEach(function (h) {
      var hd = el('div', 'qv-crop-handle');
      hd.dataset.handle = h;
      hd.style.left = HANDLES[h][0] * 100 + '%';
      hd.style.top = HANDLES[h][1] * 100 + '%';
      hd.style.cursor = h + '-resize';
      boxEl.appendChild(hd);
    });
    stage.appendChild(preview);
    stage.appendChild(boxEl);
    var foot = el('div', 'qv-crop-foot');
    var cancelBtn = button('qv-crop-cancel', 'Cancel');
    var surface = SURFACES[settingsOf(track).displaySurface] || 'Full Screen';
    var fullBtn = button('qv-crop-full', 'Share ' + surface);
    var okBtn = button('qv-crop-ok primary', options.confirmLabel || 'Share Selected Area');
    foot.appendChild(el('span', 'qv-crop-keys', 'Enter to share · Esc to cancel'));
    foot.appendChild(cancelBtn);
    foot.appendChild(fullBtn);
    foot.appendChild(okBtn);
    overlay.appendChild(el('div', 'qv-crop-title', options.title));
    overlay.appendChild(el('div', 'qv-crop-hint',
      'Drag on the preview to draw a box around what you want to show. Drag the box or its handles to adjust.'));
    overlay.appendChild(stage);
    overlay.appendChild(foot);

    function sourceSize() {
      if (preview.videoWidth && preview.videoHeight) return { w: preview.videoWidth, h: preview.videoHeight };
      var s = settingsOf(track);
      if (s.width && s.height) return { w: s.width, h: s.height };
      return { w: 1920, h: 1080 };
    }
    function minSize() {
      var s = sourceSize();
      return { w: s.w ? Math.min(1, MIN_PX / s.w) : 0.05, h: s.h ? Math.min(1, MIN_PX / s.h) : 0.05 };
    }
    // Where the preview's picture sits in the stage (scaled to fit, centred).
    function content() {
      var sw = stage.clientWidth || 1;
      var sh = stage.clientHeight || 1;
      var s = sourceSize();
      var scale = Math.min(sw / s.w, sh / s.h);
      var w = s.w * scale;
      var h = s.h * scale;
      return { left: (sw - w) / 2, top: (sh - h) / 2, width: w, height: h };
    }
    function layout() {
      var c = content();
      preview.style.left = c.left + 'px';
      preview.style.top = c.top + 'px';
      preview.style.width = c.width + 'px';
      preview.style.height = c.height + 'px';
      boxEl.style.display = box ? '' : 'none';
      okBtn.disabled = !box;
      if (!box) return;
      var s = sourceSize();
      boxEl.style.left = c.left + box.x * c.width + 'px';
      boxEl.style.top = c.top + box.y * c.height + 'px';
      boxEl.style.width = box.w * c.width + 'px';
      boxEl.style.height = box.h * c.height + 'px';
      sizeEl.textContent = Math.round(box.w * s.w) + ' × ' + Math.round(box.h * s.h);
      sizeEl.classList.toggle('inside', c.top + box.y * c.height < 30);
    }
    function point(e) {
      var r = stage.getBoundingClientRect();
      var c = content();
      return { x: clamp((e.clientX - r.left - c.left) / c.width, 0, 1), y: clamp((e.clientY - r.top - c.top) / c.height, 0, 1),
        px: e.clientX, py: e.clientY };
    }
    function keepInside(b) {
      b.w = Math.min(1, b.w);
      b.h = Math.min(1, b.h);
      b.x = clamp(b.x, 0, 1 - b.w);
      b.y = clamp(b.y, 0, 1 - b.h);
      return b;
    }

    var drag = null;
    stage.addEventListener('pointerdown', function (e) {
      if (e.button !== 0) return;
      e.preventDefault();
      var p = point(e);
      var handle = e.target && e.target.dataset ? e.target.dataset.handle : null;
      if (box && handle) drag = { mode: 'resize', handle: handle, start: p, from: Object.assign({}, box) };
      else if (box && boxEl.contains(e.target)) drag = { mode: 'move', start: p, from: Object.assign({}, box) };
      else drag = { mode: 'draw', start: p, moved: false };
      try { stage.setPointerCapture(e.pointerId); } catch (x) { /* synthetic pointer */ }
    });
    stage.addEventListener('pointermove', function (e) {
      if (!drag) return;
      var p = point(e);
      var m = minSize();
      if (drag.mode === 'draw') {
        if (!drag.moved && Math.hypot(p.px - drag.start.px, p.py - drag.start.py) < DRAG_PX) return;
        drag.moved = true;
        box = { x: Math.min(drag.start.x, p.x), y: Math.min(drag.start.y, p.y), w: Math.abs(p.x - drag.start.x),
          h: Math.abs(p.y - drag.start.y) };
      } else if (drag.mode === 'move') {
        box = keepInside({ x: drag.from.x + p.x - drag.start.x, y: drag.from.y + p.y - drag.start.y, w: drag.from.w, h: drag.from.h });
      } else {
        var f = drag.from;
        var left = f.x;
        var top = f.y;
        var right = f.x + f.w;
        var bottom = f.y + f.h;
        var h = drag.handle;
        if (h.indexOf('w') >= 0) left = clamp(p.x, 0, right - m.w);
        if (h.indexOf('e') >= 0) right = clamp(p.x, left + m.w, 1);
        if (h.indexOf('n') >= 0) top = clamp(p.y, 0, bottom - m.h);
        if (h.indexOf('s') >= 0) bottom = clamp(p.y, top + m.h, 1);
        box = { x: left, y: top, w: right - left, h: bottom - top };
      }
      layout();
    });
    function release() {
      if (!drag) return;
      if (drag.mode === 'draw') {
        if (!drag.moved) box = null;
        else if (box) {
          var m = minSize();
          if (box.w < m.w || box.h < m.h) box = keepInside({ x: box.x, y: box.y, w: Math.max(box.w, m.w), h: Math.max(box.h, m.h) });
        }
      }
      drag = null;
      layout();
    }
    stage.addEventListener('pointerup', release);
    stage.addEventListener('pointercancel', release);
    boxEl.addEventListener('dblclick', function () { if (box) finish(Object.assign({}, box)); });

    var done = false;
    function onKey(e) {
      if (e.key === 'Escape') { e.preventDefault(); finish(null); } else if (e.key === 'Enter' && box) { e.preventDefault(); finish(Object.assign({}, box)); }
    }
    function onEnded() { finish(null); }
    function finish(result) {
      if (done) return;
      done = true;
      document.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', layout);
      track.removeEventListener('ended', onEnded);
      if (observer) observer.disconnect();
      try { if (overlay.hidePopover && overlay.matches(':popover-open')) overlay.hidePopover(); } catch (e) { /* shown plainly */ }
      preview.srcObject = null;
      overlay.remove();
      resolve(result);
    }
    cancelBtn.addEventListener('click', function () { finish(null); });
    fullBtn.addEventListener('click', function () { finish(FULL); });
    okBtn.addEventListener('click', function () { if (box) finish(Object.assign({}, box)); });
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', layout);
    track.addEventListener('ended', onEnded);
    preview.addEventListener('loadedmetadata', layout);
    var observer = typeof ResizeObserver === 'function' ? new ResizeObserver(layout) : null;
    if (observer) observer.observe(stage);

    var shown = false;
    if (typeof overlay.showPopover === 'function') {
      overlay.popover = 'manual';
      document.body.appendChild(overlay);
      try { overlay.showPopover(); shown = true; } catch (e) { overlay.remove(); }
    }
    if (!shown) (document.fullscreenElement || document.body).appendChild(overlay);
    layout();
    (okBtn.disabled ? fullBtn : okBtn).focus();
  });
}
