// Stretches the mic-and-queue dock of each room window's sidebar so that its top lines up with the top of the message input.
(function () {
  if (typeof ResizeObserver !== 'function') return;
  const NEAR_PX = 4;
  const registered = new WeakSet();
  const windows = new Set();
  let pending = false;

  const shown = function (el) { return !!el && el.getClientRects().length > 0 && getComputedStyle(el).display !== 'none'; };

  // The dock is the sidebar's row of microphone and queue controls; in the stage layout it lives in the stage.
  function check(win) {
    const sidebar = win.querySelector('.room-float-sidebar');
    const input = win.querySelector('.room-float-input-area');
    const dock = sidebar && sidebar.querySelector('.room-float-sb-controls');
    if (!dock) return;
    if (dock.style.minHeight) dock.style.minHeight = '';
    if (!shown(input) || !shown(dock)) return;
    const d = dock.getBoundingClientRect();
    const i = input.getBoundingClientRect();
    if (Math.abs(d.bottom - i.bottom) > NEAR_PX) return;
    const wanted = Math.round(d.bottom - i.top);
    if (wanted > d.height) dock.style.minHeight = wanted + 'px';
  }

  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      windows.forEach(function (win) {
        if (win.isConnected) check(win);
        else windows.delete(win);
      });
    });
  }

  const observer = new ResizeObserver(schedule);
  function register(win) {
    if (registered.has(win) || win.id === 'room-float-modal') return;
    registered.add(win);
    windows.add(win);
    const input = win.querySelector('.room-float-input-area');
    const sidebar = win.querySelector('.room-float-sidebar');
    if (input) observer.observe(input);
    if (sidebar) observer.observe(sidebar);
    // The dock itself too: it changes size when another layout clears its height or hands it back.
    const dock = sidebar && sidebar.querySelector('.room-float-sb-controls');
    if (dock) observer.observe(dock);
    schedule();
  }

  function scan(node) {
    if (node.nodeType !== 1) return;
    if (node.classList.contains('room-float-modal')) register(node);
    node.querySelectorAll('.room-float-modal').forEach(register);
  }

  function start() {
    scan(document.body);
    new MutationObserver(function (records) {
      records.forEach(function (r) { r.addedNodes.forEach(scan); });
    }).observe(document.body, { childList: true, subtree: true });
    window.addEventListener('resize', schedule);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
