// The framework's core interface: command calls over the web channel, events, window handles
// and the window constructor. Runs inside the application-origin guard of the prelude, with
// QWebChannel in scope.
const pending = new Map();  // call id -> { resolve, reject }
const listeners = new Map();  // handler id -> callback
// Ids start at a random point in each document, so that an answer or event meant for the
// document before this one can never match one of ours. They stay exact integers.
const idBase = () => crypto.getRandomValues(new Uint32Array(1))[0] * 2 ** 20;
let nextCallId = idBase() + 1;
let nextHandlerId = idBase() + 1;
let bridge = null;
const queued = [];
const bridgeWaiters = [];
const connected = () => (bridge ? Promise.resolve(bridge) : new Promise((resolve) => bridgeWaiters.push(resolve)));

function deliver(text) {
  let msg;
  try { msg = JSON.parse(text); } catch (e) { return; }
  if (msg.kind === 'reply') {
    const p = pending.get(msg.id);
    if (!p) return;
    pending.delete(msg.id);
    if (msg.ok) p.resolve(msg.value === undefined ? null : msg.value);
    else p.reject(msg.value);
  } else if (msg.kind === 'event') {
    for (const h of msg.handlers || []) {
      const cb = listeners.get(h);
      if (!cb) continue;
      try {
        cb({ event: msg.event, payload: msg.payload, id: h, windowLabel: msg.windowLabel });
      } catch (e) {
        setTimeout(() => { throw e; });
      }
    }
  }
}

function connect() {
  const transport = window.qt && window.qt.webChannelTransport;
  if (!transport) {
    setTimeout(connect, 5);
    return;
  }
  new QWebChannel(transport, (channel) => {
    bridge = channel.objects.bridge;
    bridge.message.connect(deliver);
    // First thing of this document: nothing meant for the one before reaches it from now on.
    bridge.begin_document();
    for (const text of queued.splice(0)) bridge.invoke(text);
    for (const resolve of bridgeWaiters.splice(0)) resolve(bridge);
  });
}
connect();

function invoke(cmd, args) {
  return new Promise((resolve, reject) => {
    const id = nextCallId++;
    pending.set(id, { resolve, reject });
    const text = JSON.stringify({ id, cmd, args: args === undefined ? {} : args });
    if (bridge) bridge.invoke(text);
    else queued.push(text);
  });
}

// ---- events ----
async function listen(event, handler) {
  const h = nextHandlerId++;
  listeners.set(h, handler);
  try {
    await invoke('plugin:event|listen', { event, handler: h });
  } catch (e) {
    listeners.delete(h);
    throw e;
  }
  return () => {
    if (!listeners.delete(h)) return;
    invoke('plugin:event|unlisten', { event, handler: h }).catch(() => {});
  };
}

async function once(event, handler) {
  let unlisten = null;
  let fired = false;
  unlisten = await listen(event, (e) => {
    if (fired) return;
    fired = true;
    if (unlisten) unlisten();
    handler(e);
  });
  return unlisten;
}

const emit = (event, payload) => invoke('plugin:event|emit', { event, payload: payload === undefined ? null : payload });
const emitTo = (label, event, payload) =>
  invoke('plugin:event|emit_to', { target: label, event, payload: payload === undefined ? null : payload });

// ---- geometry ----
class LogicalSize { constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; } }
class PhysicalSize {
  constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
  toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
}
class LogicalPosition { constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; } }
class PhysicalPosition {
  constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
  toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
}
const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

const plain = (v) => (v && typeof v === 'object' ? { type: v.type || 'Logical', width: v.width, height: v.height, x: v.x, y: v.y } : v);

// ---- windows ----
const currentLabel = __FRAMEWORK_WINDOW_LABEL__;

class Window {
  constructor(label) {
    this.label = label;
    this.localListeners = new Map();  // local events of this object (created, error)
  }

  cmd(name, value) {
    const args = { label: this.label };
    if (value !== undefined) args.value = value;
    return invoke(`plugin:window|${name}`, args);
  }

  // Local events first (created and error of the constructor), then window events.
  async listen(event, handler) {
    if (event === 'framework://created' || event === 'framework://error') {
      const set = this.localListeners.get(event) || new Set();
      set.add(handler);
      this.localListeners.set(event, set);
      return () => set.delete(handler);
    }
    return listen(event, (e) => {
      if (!e.windowLabel || e.windowLabel === this.label) handler(e);
    });
  }
  async once(event, handler) {
    let un = null;
    let fired = false;
    un = await this.listen(event, (e) => {
      if (fired) return;
      fired = true;
      if (un) un();
      handler(e);
    });
    return un;
  }
  emitLocal(event, payload) {
    for (const h of [...(this.localListeners.get(event) || [])]) {
      try { h({ event, payload, windowLabel: this.label }); } catch (e) { setTimeout(() => { throw e; }); }
    }
  }
  emit(event, payload) { return emitTo(this.label, event, payload); }

  async onCloseRequested(handler) {
    return this.listen('framework://close-requested', async (e) => {
      let prevented = false;
      const ev = { ...e, preventDefault() { prevented = true; }, isPreventDefault() { return prevented; } };
      await handler(ev);
      if (!prevented) await this.cmd('close', { force: true });
    });
  }
  onResized(handler) { return this.listen('framework://resized', handler); }
  onMoved(handler) { return this.listen('framework://moved', handler); }
  async onFocusChanged(handler) {
    const a = await this.listen('framework://focus', (e) => handler({ ...e, payload: true }));
    const b = await this.listen('framework://blur', (e) => handler({ ...e, payload: false }));
    return () => { a(); b(); };
  }

  show() { return this.cmd('show'); }
  hide() { return this.cmd('hide'); }
  close() { return this.cmd('close'); }
  destroy() { return this.cmd('destroy'); }
  setFocus() { return this.cmd('set_focus'); }
  minimize() { return this.cmd('minimize'); }
  unminimize() { return this.cmd('unminimize'); }
  maximize() { return this.cmd('maximize'); }
  unmaximize() { return this.cmd('unmaximize'); }
  toggleMaximize() { return this.cmd('toggle_maximize'); }
  center() { return this.cmd('center'); }
  isVisible() { return this.cmd('is_visible'); }
  isMinimized() { return this.cmd('is_minimized'); }
  isMaximized() { return this.cmd('is_maximized'); }
  isFullscreen() { return this.cmd('is_fullscreen'); }
  isFocused() { return this.cmd('is_focused'); }
  isDecorated() { return this.cmd('is_decorated'); }
  isResizable() { return this.cmd('is_resizable'); }
  isAlwaysOnTop() { return this.cmd('is_always_on_top'); }
  setFullscreen(on) { return this.cmd('set_fullscreen', !!on); }
  setTitle(title) { return this.cmd('set_title', String(title)); }
  title() { return this.cmd('title'); }
  setSize(size) { return this.cmd('set_size', plain(size)); }
  setMinSize(size) { return this.cmd('set_min_size', size == null ? null : plain(size)); }
  setPosition(pos) { return this.cmd('set_position', plain(pos)); }
  async innerSize() { const s = await this.cmd('inner_size'); return new PhysicalSize(s.width, s.height); }
  async outerSize() { const s = await this.cmd('outer_size'); return new PhysicalSize(s.width, s.height); }
  async innerPosition() { const p = await this.cmd('inner_position'); return new PhysicalPosition(p.x, p.y); }
  async outerPosition() { const p = await this.cmd('outer_position'); return new PhysicalPosition(p.x, p.y); }
  scaleFactor() { return this.cmd('scale_factor'); }
  setAlwaysOnTop(on) { return this.cmd('set_always_on_top', !!on); }
  setTheme(theme) { return this.cmd('set_theme', theme == null ? null : String(theme)); }
  theme() { return this.cmd('theme'); }
  requestUserAttention(type) { return this.cmd('request_user_attention', type == null ? null : type); }
  startDragging() { return this.cmd('start_dragging'); }
  startResizeDragging(direction) { return this.cmd('start_resize_dragging', String(direction)); }
  setBackgroundColor(color) { return this.cmd('set_background_color', color == null ? null : color); }
  currentMonitor() { return this.cmd('current_monitor'); }
  primaryMonitor() { return this.cmd('primary_monitor'); }
  availableMonitors() { return this.cmd('available_monitors'); }
}

class WebviewWindow extends Window {
  constructor(label, options = {}) {
    super(label);
    options = options || {};
    if (options.skip) return;
    const opts = { ...options, label };
    delete opts.skip;
    invoke('plugin:webview|create_webview_window', { options: opts })
      .then(() => this.emitLocal('framework://created', null))
      .catch((e) => this.emitLocal('framework://error', e));
  }
}

const labelsToWindows = (labels, Kind) => labels.map((l) => new Kind(l, { skip: true }));

const windowNs = {
  Window,
  LogicalSize,
  PhysicalSize,
  LogicalPosition,
  PhysicalPosition,
  UserAttentionType,
  getCurrentWindow: () => new Window(currentLabel),
  getAllWindows: async () => labelsToWindows(await invoke('plugin:window|get_all_windows', {}), Window),
};

const webviewWindowNs = {
  WebviewWindow,
  getCurrentWebviewWindow: () => new WebviewWindow(currentLabel, { skip: true }),
  getAllWebviewWindows: async () => labelsToWindows(await invoke('plugin:window|get_all_windows', {}), WebviewWindow),
  getByLabel: async (label) => {
    const labels = await invoke('plugin:window|get_all_windows', {});
    return labels.includes(label) ? new WebviewWindow(label, { skip: true }) : null;
  },
};

const framework = {
  core: { invoke },
  event: { listen, once, emit, emitTo },
  window: windowNs,
  webviewWindow: webviewWindowNs,
  app: {
    getVersion: () => invoke('plugin:app|version', {}),
    getName: () => invoke('plugin:app|name', {}),
    // Whether the desktop has a system tray host now (the channel keeps the value current).
    isTrayAvailable: () => connected().then((b) => b.trayAvailable !== false),
  },
};

Object.defineProperty(window, '__FRAMEWORK__', { value: framework, writable: true, configurable: true });
