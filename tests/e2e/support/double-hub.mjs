// The test's side of the framework double: answers every command from a scriptable table, records
// every call and event, and shares events between the windows of one test.
import { holds } from './wait.mjs';

export const NATIVE_COMMANDS = ['quit_app', 'confirm_quit', 'is_app_store', 'os_perf_tier', 'low_end_info',
  'show_main_window', 'set_low_end_pref', 'get_mac_addresses', 'set_window_pinned', 'default_server_url',
  'acquire_login_lock', 'release_login_lock', 'get_saved_password', 'save_saved_password',
  'delete_saved_password', 'inject_input_event', 'accessibility_trusted', 'save_image_to_downloads',
  'grant_media_permissions', 'create_secondary_window', 'open_microphone_settings',
  'open_accessibility_settings', 'download_and_install_update'];

// Answers: a plain value resolves; reject(text) rejects with that text; HANG never settles; a
// function (args, call) is run and its value (or thrown text) used.
export const HANG = Symbol('hang');
const REJECT = Symbol('reject');
export const reject = (text) => ({ [REJECT]: String(text) });

// The shell's refusal of a command the capability table does not grant the window.
export const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;

export function defaultCommands({ serverUrl = 'http://127.0.0.1:47801' } = {}) {
  return {
    quit_app: HANG,  // the process would be gone
    confirm_quit: false,
    is_app_store: false,
    os_perf_tier: 'modern',
    low_end_info: { active: false, pref: 'auto', detected: false, launchActive: false, ramMb: 16384, cores: 8 },
    show_main_window: null,
    set_low_end_pref: null,
    get_mac_addresses: ['02:00:00:00:00:01'],
    set_window_pinned: null,
    default_server_url: serverUrl,
    acquire_login_lock: true,
    release_login_lock: null,
    get_saved_password: null,
    save_saved_password: null,
    delete_saved_password: null,
    inject_input_event: null,
    accessibility_trusted: true,
    save_image_to_downloads: '/tmp/image.png',
    grant_media_permissions: false,
    create_secondary_window: reject('create_secondary_window: not a secondary macOS instance'),
    open_microphone_settings: null,
    open_accessibility_settings: null,
    download_and_install_update: HANG,
    'plugin:app|version': '4.7.1',
    'plugin:app|name': 'Quelvane',
    // Not a command: the framework's own fact behind app.isTrayAvailable().
    'framework:tray_available': true,
    'plugin:window|is_visible': true,
    'plugin:window|is_minimized': false,
    'plugin:window|is_maximized': false,
    'plugin:window|is_fullscreen': false,
    'plugin:window|is_focused': true,
    'plugin:window|is_decorated': false,
    'plugin:window|is_resizable': true,
    'plugin:window|scale_factor': 1,
    'plugin:window|inner_size': { type: 'Physical', width: 384, height: 488 },
    'plugin:window|outer_size': { type: 'Physical', width: 384, height: 488 },
    'plugin:window|inner_position': { type: 'Physical', x: 0, y: 0 },
    'plugin:window|outer_position': { type: 'Physical', x: 0, y: 0 },
    'plugin:window|title': 'Quelvane',
    'plugin:window|theme': 'light',
    'plugin:window|current_monitor': null,
    'plugin:window|primary_monitor': null,
    'plugin:window|available_monitors': [],
    'plugin:dialog|message': reject(refusal('plugin:dialog|message')),
    'plugin:dialog|ask': reject(refusal('plugin:dialog|ask')),
    'plugin:dialog|confirm': reject(refusal('plugin:dialog|confirm')),
  };
}

// options: { commands (overrides), serverUrl, onCreateWindow(label, options), onCloseWindow(label) }
export function createHub(options = {}) {
  const table = new Map(Object.entries({ ...defaultCommands(options), ...(options.commands || {}) }));
  const calls = [];     // { label, cmd, args, at }
  const events = [];    // { from, name, payload, to, id, at }
  const endpoints = new Set();  // { label, deliver(d) }
  const windows = new Map([['main', { label: 'main', options: null }]]);
  const waiters = new Set();
  let eventId = 1;

  const settleWaiters = () => {
    for (const w of [...waiters]) if (w.check()) { waiters.delete(w); w.resolve(w.value); }
  };

  async function answer(cmd, args, call) {
    if (!table.has(cmd)) {
      if (cmd.startsWith('plugin:')) return { ok: null };  // window adjustments that answer nothing
      return { err: `Command ${cmd} not found` };
    }
    let a = table.get(cmd);
    if (typeof a === 'function') {
      try { a = await a(args, call); } catch (e) { return { err: typeof e === 'string' ? e : String(e?.message ?? e) }; }
    }
    if (a === HANG) return new Promise(() => {});
    if (a && typeof a === 'object' && REJECT in a) return { err: a[REJECT] };
    return { ok: a === undefined ? null : a };
  }

  function deliver(name, payload, to, from, sentAt) {
    const d = { name, payload: payload === undefined ? null : payload, id: eventId++, target: to || null };
    const at = Date.now();
    events.push({ from, name, payload: d.payload, to: d.target, id: d.id, at, sentAt: sentAt ?? at });
    for (const ep of endpoints) if (!to || ep.label === to) ep.deliver(d);
    settleWaiters();
  }

  const hub = {
    calls,
    events,
    windows,
    // Sets the answer of one command (native or framework key).
    command(cmd, a) { table.set(cmd, a); },
    attach(endpoint) { endpoints.add(endpoint); return () => endpoints.delete(endpoint); },
    // A message from a window's double.
    async handle(msg) {
      if (msg.kind === 'invoke') {
        const call = { label: msg.label, cmd: msg.cmd, args: msg.args, at: Date.now() };
        calls.push(call);
        settleWaiters();
        if (msg.cmd === 'plugin:window|close' || msg.cmd === 'plugin:window|destroy') {
          const target = msg.args?.label || msg.label;
          const r = await answer(msg.cmd, msg.args, call);
          if (r.err === undefined && target !== 'main' && windows.delete(target)) {
            // A wait on the list of windows is asked again now, not at the next call that happens by.
            settleWaiters();
            options.onCloseWindow?.(target);
          }
          return r;
        }
        if (msg.cmd === 'plugin:webview|create_webview_window') {
          const opts = msg.args?.options || {};
          const r = await answer(msg.cmd, msg.args, call);
          if (r.err === undefined) {
            windows.set(opts.label, { label: opts.label, options: opts });
            settleWaiters();
            await options.onCreateWindow?.(opts.label, opts);
          }
          return r;
        }
        return answer(msg.cmd, msg.args, call);
      }
      if (msg.kind === 'emit') {
        // As the framework: the built-in window events are its own to send, never a page's.
        if (String(msg.name).startsWith('framework://')) return { err: `invalid event name \`${msg.name}\`` };
        deliver(msg.name, msg.payload, msg.to, msg.label, msg.sentAt);
        return { ok: null };
      }
      if (msg.kind === 'windows') return { ok: [...windows.keys()] };
      return { err: `unknown message ${msg.kind}` };
    },
    // An event from the shell (or a test) to every window, or to one label.
    emit(name, payload, { to } = {}) { deliver(name, payload, to, 'shell'); },
    callsOf(cmd, label) { return calls.filter((c) => c.cmd === cmd && (!label || c.label === label)); },
    // Resolves with the first value of predicate() that holds (an empty list does not); rejects
    // after timeoutMs.
    waitFor(predicate, { timeoutMs = 20000, what = 'condition' } = {}) {
      return new Promise((resolve, rejectP) => {
        const w = { check: () => holds(w.value = predicate()), resolve };
        if (w.check()) return resolve(w.value);
        waiters.add(w);
        setTimeout(() => { if (waiters.delete(w)) rejectP(new Error(`timed out waiting for ${what}`)); }, timeoutMs).unref?.();
      });
    },
    waitForCall(cmd, { label, timeoutMs } = {}) {
      return hub.waitFor(() => hub.callsOf(cmd, label)[0], { timeoutMs, what: `command ${cmd}` });
    },
  };
  return hub;
}
