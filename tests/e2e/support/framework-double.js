// A stand-in for the framework's global script interface (window.__FRAMEWORK__) for browser and
// node tests: the same surface, with every call handed to the test's hub, which answers and records.
// Loaded as a plain script; defines createFrameworkDouble and installFrameworkDouble.

// transport.call(message) -> Promise<{ ok } | { err }>; getLabel() -> this window's label.
function createFrameworkDouble(transport, getLabel) {
  const listeners = new Map();  // id -> { name, handler, ownWindowOnly }
  let nextListener = 1;

  // sentAt: the page's own moment, for a test that measures a wait in the page; the hub's clock
  // runs late by however long the message took to reach it.
  const call = (msg) => Promise.resolve(transport.call({ label: getLabel(), sentAt: Date.now(), ...msg })).then((r) => {
    if (r && Object.prototype.hasOwnProperty.call(r, 'err')) return Promise.reject(r.err);
    return r ? r.ok : null;
  });
  const invoke = (cmd, args) => call({ kind: 'invoke', cmd, args: args || {} });

  function addListener(name, handler, ownWindowOnly) {
    const id = nextListener++;
    listeners.set(id, { name, handler, ownWindowOnly });
    return Promise.resolve(() => { listeners.delete(id); });
  }
  function addOnce(name, handler, ownWindowOnly) {
    let unlisten = () => {};
    const p = addListener(name, (e) => { unlisten(); handler(e); }, ownWindowOnly);
    return p.then((u) => { unlisten = u; return u; });
  }

  // The hub hands events over: { name, payload, id, target } (target: a label, or null for all).
  function deliver(d) {
    for (const l of [...listeners.values()]) {
      if (l.name !== d.name) continue;
      if (l.ownWindowOnly && d.target !== getLabel()) continue;
      try { l.handler({ event: d.name, payload: d.payload, id: d.id }); } catch (e) { console.error(e); }
    }
  }

  class LogicalSize { constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; } }
  class PhysicalSize { constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; } }
  class LogicalPosition { constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; } }
  class PhysicalPosition { constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; } }

  const METHODS = ['show', 'hide', 'close', 'destroy', 'setFocus', 'minimize', 'unminimize', 'maximize',
    'unmaximize', 'toggleMaximize', 'center', 'isVisible', 'isMinimized', 'isMaximized', 'isFullscreen',
    'isFocused', 'isDecorated', 'isResizable', 'setFullscreen', 'setTitle', 'title', 'setSize', 'setMinSize', 'setPosition',
    'innerSize', 'outerSize', 'innerPosition', 'outerPosition', 'scaleFactor', 'setAlwaysOnTop', 'setTheme',
    'theme', 'requestUserAttention', 'startDragging', 'startResizeDragging', 'setBackgroundColor',
    'currentMonitor', 'primaryMonitor', 'availableMonitors'];
  const snake = (name) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);

  class Window {
    constructor(label) { this.label = label; }
    listen(name, handler) { return addListener(name, handler, true); }
    once(name, handler) { return addOnce(name, handler, true); }
    emit(name, payload) { return call({ kind: 'emit', name, payload, to: this.label }); }
    onCloseRequested(handler) {
      return this.listen('framework://close-requested', (e) => {
        let prevented = false;
        handler({ ...e, preventDefault() { prevented = true; } });
        if (!prevented) this.destroy().catch(() => {});
      });
    }

    onResized(handler) { return this.listen('framework://resized', handler); }
    onMoved(handler) { return this.listen('framework://moved', handler); }
    onFocusChanged(handler) {
      return Promise.all([
        this.listen('framework://focus', (e) => handler({ ...e, payload: true })),
        this.listen('framework://blur', (e) => handler({ ...e, payload: false })),
      ]).then((us) => () => us.forEach((u) => u()));
    }
  }
  for (const m of METHODS) {
    Window.prototype[m] = function (value) {
      return invoke(`plugin:window|${snake(m)}`, value === undefined ? { label: this.label } : { label: this.label, value });
    };
  }

  class WebviewWindow extends Window {
    constructor(label, options) {
      super(label);
      const opts = options || {};
      this._local = new Map();
      if (opts.skip) return;
      invoke('plugin:webview|create_webview_window', { options: { ...opts, label } }).then(
        () => this._fire('framework://created', null),
        (err) => this._fire('framework://error', err));
    }

    _fire(name, payload) {
      for (const h of this._local.get(name) || []) h({ event: name, payload });
      this._local.delete(name);
    }

    once(name, handler) {
      if (name === 'framework://created' || name === 'framework://error') {
        if (!this._local.has(name)) this._local.set(name, []);
        this._local.get(name).push(handler);
        return Promise.resolve(() => {});
      }
      return super.once(name, handler);
    }
  }

  const labels = () => call({ kind: 'windows' });

  return {
    __deliver: deliver,
    core: { invoke },
    event: {
      listen: (name, handler) => addListener(name, handler, false),
      once: (name, handler) => addOnce(name, handler, false),
      emit: (name, payload) => call({ kind: 'emit', name, payload, to: null }),
      emitTo: (label, name, payload) => call({ kind: 'emit', name, payload, to: label }),
    },
    window: {
      Window, LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition,
      UserAttentionType: { Critical: 1, Informational: 2 },
      getCurrentWindow: () => new Window(getLabel()),
      getAllWindows: () => labels().then((ls) => ls.map((l) => new Window(l))),
    },
    webviewWindow: {
      WebviewWindow,
      getByLabel: (label) => labels().then((ls) => (ls.includes(label) ? new WebviewWindow(label, { skip: true }) : null)),
      getCurrentWebviewWindow: () => new WebviewWindow(getLabel(), { skip: true }),
      getAllWebviewWindows: () => labels().then((ls) => ls.map((l) => new WebviewWindow(l, { skip: true }))),
    },
    app: {
      getVersion: () => invoke('plugin:app|version'),
      getName: () => invoke('plugin:app|name'),
      isTrayAvailable: () => invoke('framework:tray_available'),
    },
    opener: {
      openUrl: (url) => invoke('plugin:opener|open_url', { url }),
      revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
    },
    dialog: {
      message: (message, options) => invoke('plugin:dialog|message', { message, options: options || {} }),
      ask: (message, options) => invoke('plugin:dialog|ask', { message, options: options || {} }),
      confirm: (message, options) => invoke('plugin:dialog|confirm', { message, options: options || {} }),
    },
  };
}

// In a browser page: the harness exposes window.__frameworkDoubleCall and the window's label.
function installFrameworkDouble() {
  if (window.top !== window) return;  // frames get nothing, as with the real interface
  const fw = createFrameworkDouble(
    { call: (msg) => window.__frameworkDoubleCall(msg) },
    () => window.__FRAMEWORK_DOUBLE_LABEL__ || 'main');
  window.__frameworkDoubleDeliver = fw.__deliver;
  window.__FRAMEWORK__ = fw;
}
