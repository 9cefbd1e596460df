// Lifts inline text colours that are too dark to read in the dark theme, and restores them on leaving it.
(function () {
  const root = document.documentElement;
  const THRESHOLD = 0.2;
  const DARK_BACKGROUND = 0.18;
  const MARK = 'data-dm-color';
  const FALLBACK_BODY = [20, 24, 48];

  const active = function () { return root.getAttribute('data-theme') === 'nord'; };

  function parseColour(text) {
    const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/i.exec(String(text || '').trim());
    if (!m) return null;
    const a = m[4] === undefined ? 1 : (m[4].slice(-1) === '%' ? parseFloat(m[4]) / 100 : parseFloat(m[4]));
    return { r: +m[1], g: +m[2], b: +m[3], a: a };
  }

  // Inline colours may be written in any CSS form; the engine's computed form is rgb()/rgba().
  let probe = null;
  function resolveColour(text) {
    const direct = parseColour(text);
    if (direct || !text) return direct;
    if (!probe) {
      probe = document.createElement('span');
      probe.style.display = 'none';
    }
    probe.style.color = '';
    probe.style.color = text;
    if (!probe.style.color) return null;
    (document.body || root).appendChild(probe);
    const c = parseColour(getComputedStyle(probe).color);
    probe.remove();
    return c;
  }

  function linear(c) {
    c /= 255;
    return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  }
  function luminance(c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  }

  function toHsl(c) {
    const r = c.r / 255, g = c.g / 255, b = c.b / 255;
    const max = Math.max(r, g, b), min = Math.min(r, g, b);
    const l = (max + min) / 2;
    let h = 0, s = 0;
    if (max !== min) {
      const d = max - min;
      s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
      if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
      else if (max === g) h = (b - r) / d + 2;
      else h = (r - g) / d + 4;
      h /= 6;
    }
    return { h: h, s: s, l: l };
  }
  function fromHsl(h, s, l) {
    function hue(p, q, t) {
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1 / 6) return p + (q - p) * 6 * t;
      if (t < 1 / 2) return q;
      if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
      return p;
    }
    if (s === 0) return { r: l * 255, g: l * 255, b: l * 255 };
    const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const p = 2 * l - q;
    return { r: hue(p, q, h + 1 / 3) * 255, g: hue(p, q, h) * 255, b: hue(p, q, h - 1 / 3) * 255 };
  }

  function lift(c) {
    const hsl = toHsl(c);
    const s = Math.min(hsl.s, 0.75);
    let l = hsl.l;
    let out = fromHsl(hsl.h, s, l);
    while (luminance(out) < THRESHOLD && l < 1) {
      l = Math.min(1, l + 0.02);
      out = fromHsl(hsl.h, s, l);
    }
    const rgb = [out.r, out.g, out.b].map(Math.round);
    return c.a < 1 ? 'rgba(' + rgb.join(', ') + ', ' + c.a + ')' : 'rgb(' + rgb.join(', ') + ')';
  }

  // Name markers draw their own colours and are never touched.
  function isMarker(c) {
    if (c.r === 139 && c.g === 0 && (c.b === 249 || c.b === 250)) return true;
    return c.r >= 112 && c.r <= 127 && c.g <= 127 && c.b >= 192;
  }

  function gradientLuminance(image) {
    const found = image.match(/rgba?\([^)]*\)/g) || [];
    const colours = found.map(parseColour).filter(function (c) { return c && c.a >= 0.6; });
    if (!colours.length) return null;
    return colours.reduce(function (sum, c) { return sum + luminance(c); }, 0) / colours.length;
  }

  // The luminance behind an element, or null when a picture is behind it (then nothing is changed).
  function backgroundLuminance(el, cache) {
    const chain = [];
    let result;
    for (let node = el; node; node = node.parentElement) {
      if (cache.has(node)) { result = cache.get(node); break; }
      chain.push(node);
      if (node === document.body || !node.parentElement) {
        const bodyBg = parseColour(getComputedStyle(node).backgroundColor);
        result = luminance(bodyBg && bodyBg.a > 0 ? bodyBg : { r: FALLBACK_BODY[0], g: FALLBACK_BODY[1], b: FALLBACK_BODY[2] });
        break;
      }
      const style = getComputedStyle(node);
      const image = style.backgroundImage || '';
      if (/url\(/i.test(image)) { result = null; break; }
      if (image && image !== 'none') {
        const g = gradientLuminance(image);
        if (g !== null) { result = g; break; }
      }
      const bg = parseColour(style.backgroundColor);
      if (bg && bg.a >= 0.6) { result = luminance(bg); break; }
    }
    chain.forEach(function (n) { cache.set(n, result); });
    return result;
  }

  function consider(el, cache) {
    if (!el.style || !el.style.color) return;
    const inline = el.style.color;
    const mark = el.getAttribute(MARK);
    if (mark) {
      const parts = mark.split('|');
      if (parts[1] === inline) return;  // already lifted and unchanged
      el.removeAttribute(MARK);         // changed by someone else: treated afresh
    }
    const c = resolveColour(inline);
    if (!c || c.a < 0.4 || luminance(c) >= THRESHOLD || isMarker(c)) return;
    const fill = getComputedStyle(el).webkitTextFillColor;
    const fillColour = fill && parseColour(fill);
    if (fillColour && fillColour.a === 0) return;  // gradient text
    const bg = backgroundLuminance(el, cache);
    if (bg === null || bg < 0 || bg > DARK_BACKGROUND) return;
    const lifted = lift(c);
    el.style.setProperty('color', lifted, el.style.getPropertyPriority('color'));
    el.setAttribute(MARK, inline + '|' + el.style.color);
  }

  function scan(nodes) {
    if (!active()) return;
    const cache = new Map();
    nodes.forEach(function (el) { consider(el, cache); });
  }

  function restoreAll() {
    document.querySelectorAll('[' + MARK + ']').forEach(function (el) {
      const parts = el.getAttribute(MARK).split('|');
      el.removeAttribute(MARK);
      if (el.style.color === parts[1]) {
        el.style.setProperty('color', parts[0], el.style.getPropertyPriority('color'));
      }
    });
  }

  function scanAll() {
    if (!document.body) return;
    scan(Array.prototype.slice.call(document.body.querySelectorAll('[style*="color"]')));
  }

  const queue = new Set();
  let scheduled = false;
  function flush() {
    scheduled = false;
    const nodes = Array.from(queue);
    queue.clear();
    scan(nodes.filter(function (n) { return n.isConnected; }));
  }
  function schedule() {
    if (scheduled) return;
    scheduled = true;
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(flush, { timeout: 200 });
    else setTimeout(flush, 200);
  }

  function observe() {
    new MutationObserver(function (records) {
      if (!active()) return;
      records.forEach(function (r) {
        if (r.type === 'attributes') {
          if (r.target.nodeType === 1) queue.add(r.target);
          return;
        }
        r.addedNodes.forEach(function (n) {
          if (n.nodeType !== 1) return;
          queue.add(n);
          n.querySelectorAll('[style*="color"]').forEach(function (d) { queue.add(d); });
        });
      });
      if (queue.size) schedule();
    }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['style'] });

    let last = root.getAttribute('data-theme');
    new MutationObserver(function () {
      const now = root.getAttribute('data-theme');
      if (now === last) return;
      last = now;
      if (now === 'nord') scanAll();
      else restoreAll();
    }).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  }

  function start() {
    if (!document.body) return;
    observe();
    scanAll();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
