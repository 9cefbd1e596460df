// CamHearts: the paid heart button on a camera pop-out's video, batching taps into requests, and the
// hearts that float up when anyone watching that camera sends some.
(function () {
  'use strict';
  if (window.CamHearts) return;

  const BATCH_MS = 350;
  const MAX_PER_REQUEST = 20;
  const HEARTS_PER_TAP = 6;
  const TAP_GAP_MS = 45;
  const GRID_X = 5;
  const GRID_Y = 4;
  const MAX_FLYING = 60;
  const ACK_MS = 8000;
  const NOTE_MS = 2600;
  const FROM_MS = 1800;
  const HOST_CHECK_MS = 2000;
  const COLOURS = ['#ff3b6b', '#ff5c8a', '#ff2d55', '#ff7aa2', '#f43f8e'];

  const registries = new WeakMap();  // socket -> { cams: Map(id -> Set(widget)), balance: number or null }

  function strip(v) { return String(v).replace(/\.0$/, ''); }
  function format(n) {
    n = Math.max(0, Math.floor(Number(n) || 0));
    if (n < 1000) return String(n);
    if (n < 1000000) {
      const k = n < 10000 ? Math.round(n / 100) / 10 : Math.round(n / 1000);
      // 999,500 and up round to a thousand thousands: that is a million.
      if (k >= 1000) return '1M';
      return strip(k) + 'K';
    }
    const m = n < 10000000 ? Math.round(n / 100000) / 10 : Math.round(n / 1000000);
    return strip(m) + 'M';
  }

  function reducedMotion() {
    try { return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches); } catch { return false; }
  }

  function addStyle() {
    if (document.getElementById('camh-style')) return;
    const s = document.createElement('style');
    s.id = 'camh-style';
    s.textContent = '.camh{position:absolute;inset:0;pointer-events:none;overflow:hidden;z-index:5}' +
      '.camh-from{position:absolute;left:8px;bottom:44px;font:600 12px system-ui,sans-serif;color:#fff;' +
      'background:rgba(0,0,0,.55);padding:2px 8px;border-radius:10px;opacity:0;transition:opacity .2s}' +
      '.camh-from.show{opacity:1}.camh-from.warn{background:rgba(200,120,0,.85)}' +
      '.camh-btn{position:absolute;right:8px;bottom:8px;pointer-events:auto;display:flex;align-items:center;gap:4px;' +
      'border:0;border-radius:14px;padding:4px 10px;background:rgba(0,0,0,.55);color:#fff;font:600 13px system-ui,sans-serif;cursor:pointer}' +
      '.camh-btn.camh-own{cursor:default}.camh-icon{color:#ff3b6b}' +
      '.camh-btn.pop{animation:camh-pop .25s}.camh-btn.bump .camh-count{animation:camh-bump .3s}' +
      '.camh-btn.shake{animation:camh-shake .4s}.camh-btn.ring{box-shadow:0 0 0 3px rgba(255,59,107,.6)}' +
      '.camh-heart{position:absolute;pointer-events:none;line-height:1}' +
      '@keyframes camh-pop{50%{transform:scale(1.2)}}@keyframes camh-bump{50%{transform:translateY(-3px)}}' +
      '@keyframes camh-shake{25%{transform:translateX(-4px)}75%{transform:translateX(4px)}}' +
      '@media (prefers-reduced-motion: reduce){.camh-btn.pop,.camh-btn.shake{animation:none}.camh-btn.ring{box-shadow:none}}';
    (document.head || document.documentElement).appendChild(s);
  }

  function registry(socket) {
    let r = registries.get(socket);
    if (r) return r;
    r = { cams: new Map(), balance: null };
    registries.set(socket, r);
    const each = function (id, fn) {
      const set = r.cams.get(String(id));
      if (set) set.forEach(function (w) { try { fn(w); } catch { /* one widget's failure */ } });
    };
    socket.on('cam-hearts-update', function (p) {
      if (p && p.cameraUserId !== undefined) each(p.cameraUserId, function (w) { w.onUpdate(p); });
    });
    socket.on('wallet-balance', function (p) {
      if (p && typeof p === 'object') r.balance = Math.floor((Number(p.balance) || 0) / 100) + (Number(p.coins) || 0);
    });
    socket.on('connect', function () { r.cams.forEach(function (set, id) { watch(socket, id, set); }); });
    return r;
  }

  function watch(socket, id, set) {
    socket.emit('cam-hearts-watch', { cameraUserId: id }, function (answer) {
      if (!answer || !answer.ok) return;
      set.forEach(function (w) { w.onWatched(answer); });
    });
  }

  function walletCoins(r) {
    const w = window._wallet;
    let total = w ? (typeof w.totalQV === 'function' ? w.totalQV() : w.totalQV) : undefined;
    total = Number(total);
    if (w && Number.isFinite(total) && (total > 0 || r.balance !== null)) return total;
    return r.balance;
  }

  function attach(host, opts) {
    opts = opts || {};
    if (!host || !opts.socket || opts.cameraUserId === undefined || opts.cameraUserId === null || opts.cameraUserId === '' || !opts.code) return null;
    const old = host.__camHearts;
    if (old && !old.dead) {
      if (String(old.cameraUserId) === String(opts.cameraUserId)) return old;
      old.detach();
    }
    addStyle();
    try { if (getComputedStyle(host).position === 'static') host.style.position = 'relative'; } catch { /* no styles */ }
    const socket = opts.socket;
    const reg = registry(socket);
    const camId = String(opts.cameraUserId);
    const isOwner = opts.isOwner !== undefined ? !!opts.isOwner : String(opts.myUserId) === camId;
    const w = { host: host, socket: socket, code: opts.code, cameraUserId: opts.cameraUserId, myUserId: opts.myUserId,
      isOwner: isOwner, total: 0, cost: 1, pending: 0, inFlight: 0, sendTimer: null, dead: false, flying: 0, recent: [] };
    const overlay = document.createElement('div');
    overlay.className = 'camh';
    const from = document.createElement('div');
    from.className = 'camh-from';
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'camh-btn' + (isOwner ? ' camh-own' : '');
    const icon = document.createElement('span');
    icon.className = 'camh-icon';
    icon.textContent = '❤';
    const count = document.createElement('span');
    count.className = 'camh-count';
    btn.appendChild(icon);
    btn.appendChild(count);
    overlay.appendChild(from);
    overlay.appendChild(btn);
    host.appendChild(overlay);
    w.el = { overlay: overlay, from: from, btn: btn, count: count };
    let fromTimer = null;
    const timers = [];
    const later = function (fn, ms) { const t = setTimeout(function () { timers.splice(timers.indexOf(t), 1); fn(); }, ms); timers.push(t); };

    function shown() { return w.total + w.pending + w.inFlight; }
    function label() {
      const n = shown();
      const hearts = format(n) + (n === 1 ? ' heart' : ' hearts');
      const text = isOwner ? hearts + ' on your camera' : 'Send a heart — ' + w.cost + ' QV each (' + hearts + ')';
      count.textContent = format(n);
      btn.title = text;
      btn.setAttribute('aria-label', text);
    }
    function flash(cls, ms) {
      btn.classList.remove(cls);
      void btn.offsetWidth;
      btn.classList.add(cls);
      later(function () { btn.classList.remove(cls); }, ms);
    }
    function showFrom(text, warn, ms) {
      from.textContent = text;
      from.classList.add('show');
      from.classList.toggle('warn', !!warn);
      clearTimeout(fromTimer);
      fromTimer = setTimeout(function () { from.classList.remove('show', 'warn'); }, ms);
    }
    function noFunds(balance) {
      let text = 'Not enough QV · ' + w.cost + ' QV per heart';
      if (balance !== null && balance !== undefined && Number.isFinite(Number(balance))) text += ' (you have ' + balance + ')';
      showFrom(text, true, NOTE_MS);
      flash('shake', 400);
    }
    function cell() {
      let pick = 0;
      for (let i = 0; i < 20; i++) {
        pick = Math.floor(Math.random() * GRID_X * GRID_Y);
        if (w.recent.indexOf(pick) < 0) break;
      }
      w.recent.push(pick);
      while (w.recent.length > (GRID_X * GRID_Y) / 2) w.recent.shift();
      return pick;
    }
    function fly() {
      if (w.dead || w.flying >= MAX_FLYING) return;
      const W = host.clientWidth || 320;
      const H = host.clientHeight || 240;
      const size = Math.min(44, Math.max(20, W * (0.08 + Math.random() * 0.04)));
      const c = cell();
      const cw = W / GRID_X;
      const ch = H / GRID_Y;
      const margin = size / 2 + 2;
      const x = Math.min(W - margin, Math.max(margin, (c % GRID_X) * cw + cw * (0.15 + Math.random() * 0.7)));
      const y = Math.min(H - margin, Math.max(margin, Math.floor(c / GRID_X) * ch + ch * (0.15 + Math.random() * 0.7)));
      const heart = document.createElement('span');
      heart.className = 'camh-heart';
      heart.textContent = '❤';
      heart.style.fontSize = size + 'px';
      heart.style.left = x - size / 2 + 'px';
      heart.style.top = y - size / 2 + 'px';
      heart.style.color = COLOURS[Math.floor(Math.random() * COLOURS.length)];
      overlay.appendChild(heart);
      w.flying += 1;
      const rise = H * (0.12 + Math.random() * 0.12);
      const duration = 1500 + Math.random() * 800;
      let removed = false;
      const remove = function () {
        if (removed) return;
        removed = true;
        w.flying -= 1;
        heart.remove();
      };
      if (typeof heart.animate === 'function') {
        const sway = reducedMotion() ? 0 : 4 + Math.random() * 7;
        const tilt = reducedMotion() ? 0 : 8 + Math.random() * 12;
        const turns = duration / (600 + Math.random() * 400);
        const phase = Math.random() * Math.PI * 2;
        const frames = [];
        for (let i = 0; i <= 10; i++) {
          const t = i / 10;
          const s = Math.sin(phase + t * turns * Math.PI * 2);
          frames.push({ transform: 'translate(' + (sway * s).toFixed(1) + 'px,' + (-rise * t).toFixed(1) + 'px) rotate(' +
            (tilt * s).toFixed(1) + 'deg)', opacity: t < 0.7 ? 1 : 1 - (t - 0.7) / 0.3 });
        }
        const anim = heart.animate(frames, { duration: duration, easing: 'ease-out' });
        anim.onfinish = remove;
      }
      later(remove, duration + 600);
    }
    function burst(n, gap, jitter) {
      for (let i = 0; i < n; i++) later(fly, i * gap + (jitter ? Math.random() * jitter : 0));
    }
    function send() {
      w.sendTimer = null;
      if (!w.pending) return;
      const n = Math.min(MAX_PER_REQUEST, w.pending);
      w.pending -= n;
      w.inFlight += n;
      let settled = false;
      const complete = function (answer) {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        w.inFlight -= n;
        if (answer && answer.ok && Number.isFinite(Number(answer.total))) w.total = Math.max(w.total, Number(answer.total));
        if (answer && answer.wallet && typeof answer.wallet === 'object') {
          reg.balance = Math.floor((Number(answer.wallet.balance) || 0) / 100) + (Number(answer.wallet.coins) || 0);
        }
        if (answer && answer.reason === 'insufficient') {
          const have = Number(answer.have);
          reg.balance = Number.isFinite(have) ? have : reg.balance;
          w.pending = 0;
          noFunds(reg.balance);
        }
        label();
      };
      const timer = setTimeout(function () { complete(null); }, ACK_MS);
      try {
        socket.emit('cam-heart', { code: w.code, cameraUserId: w.cameraUserId, count: n }, complete);
      } catch {
        complete(null);
      }
      if (w.pending > 0 && !w.sendTimer && !w.dead) w.sendTimer = setTimeout(send, BATCH_MS);
    }

    w.tap = function () {
      if (w.dead || isOwner) return;
      const balance = walletCoins(reg);
      if (balance !== null && balance !== undefined && (w.pending + w.inFlight + 1) * w.cost > balance) {
        noFunds(balance);
        return;
      }
      w.pending += 1;
      label();
      burst(HEARTS_PER_TAP, TAP_GAP_MS, 0);
      flash('pop', 250);
      flash('bump', 300);
      if (!w.sendTimer) w.sendTimer = setTimeout(send, BATCH_MS);
    };
    w.onWatched = function (answer) {
      if (Number.isFinite(Number(answer.total))) w.total = Math.max(w.total, Number(answer.total));
      if (Number(answer.costQV) > 0) w.cost = Number(answer.costQV);
      label();
    };
    w.onUpdate = function (p) {
      if (w.dead) return;
      if (Number.isFinite(Number(p.total))) w.total = Math.max(w.total, Number(p.total));
      label();
      if (p.fromUserId !== undefined && String(p.fromUserId) === String(w.myUserId)) return;
      flash('bump', 300);
      if (!reducedMotion()) flash('ring', 600);
      const added = Number(p.added) > 0 ? Number(p.added) : 1;
      burst(Math.min(added * HEARTS_PER_TAP, 36), 55, 45);
      showFrom('❤ ' + (typeof p.fromName === 'string' ? p.fromName : ''), false, FROM_MS);
    };
    w.detach = function () {
      if (w.dead) return;
      while (w.pending > 0) {
        if (w.sendTimer) clearTimeout(w.sendTimer);
        send();
      }
      w.dead = true;
      clearTimeout(w.sendTimer);
      clearTimeout(fromTimer);
      clearInterval(hostCheck);
      timers.splice(0).forEach(clearTimeout);
      const set = reg.cams.get(camId);
      if (set) {
        set.delete(w);
        if (!set.size) {
          reg.cams.delete(camId);
          try { socket.emit('cam-hearts-unwatch', { cameraUserId: w.cameraUserId }); } catch { /* offline */ }
        }
      }
      overlay.remove();
      if (host.__camHearts === w) host.__camHearts = null;
    };

    const stop = function (e) { e.stopPropagation(); };
    btn.addEventListener('pointerdown', stop);
    btn.addEventListener('dblclick', function (e) { e.stopPropagation(); e.preventDefault(); });
    btn.addEventListener('click', function (e) { e.stopPropagation(); w.tap(); });
    const hostCheck = setInterval(function () { if (!host.isConnected) w.detach(); }, HOST_CHECK_MS);

    host.__camHearts = w;
    let set = reg.cams.get(camId);
    const first = !set;
    if (!set) { set = new Set(); reg.cams.set(camId, set); }
    set.add(w);
    label();
    if (first) watch(socket, opts.cameraUserId, set);
    return w;
  }

  window.CamHearts = { attach: attach, format: format };
})();
