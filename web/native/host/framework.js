// The one door to the framework's global script interface; tests swap what stands behind it.
let override;

// Tests hand in a stand-in (or null for "no framework"); undefined returns to the page's own.
export function useFramework(fw) {
  override = fw;
}

export function framework() {
  if (override !== undefined) return override;
  return (typeof window !== 'undefined' && window.__FRAMEWORK__) || null;
}

export const hasFramework = () => typeof framework()?.core?.invoke === 'function';

// A native or framework command. Without the framework it rejects, like any failed command.
export function invoke(cmd, args = {}) {
  const fw = framework();
  if (!fw?.core?.invoke) return Promise.reject('framework unavailable');
  try {
    return Promise.resolve(fw.core.invoke(cmd, args));
  } catch (e) {
    return Promise.reject(e);
  }
}

// Listens to a framework event; resolves with the unlisten function (a no-op when listening failed).
export async function listen(name, handler) {
  try {
    const unlisten = await framework().event.listen(name, handler);
    return typeof unlisten === 'function' ? unlisten : () => {};
  } catch {
    return () => {};
  }
}

export function emit(name, payload) {
  try { return Promise.resolve(framework().event.emit(name, payload)).catch(() => {}); } catch { return Promise.resolve(); }
}

export function emitTo(label, name, payload) {
  try { return Promise.resolve(framework().event.emitTo(label, name, payload)).catch(() => {}); } catch { return Promise.resolve(); }
}

export function currentWindow() {
  try { return framework()?.window?.getCurrentWindow() || null; } catch { return null; }
}

export async function appVersion() {
  try {
    const v = await framework().app.getVersion();
    return typeof v === 'string' && v ? v : null;
  } catch {
    return null;
  }
}

// Whether the desktop has a system tray to keep the application in; true when the framework
// cannot tell, as on a desktop that always has one.
export async function trayAvailable() {
  try {
    return (await framework().app.isTrayAvailable()) !== false;
  } catch {
    return true;
  }
}

export function logicalSize(width, height) {
  const Ctor = framework()?.window?.LogicalSize;
  return Ctor ? new Ctor(width, height) : { type: 'Logical', width, height };
}

// Opens an address in the system browser through the opener; false when it could not.
export async function openWithOpener(url) {
  const fw = framework();
  if (!fw?.opener?.openUrl) return false;
  try { await fw.opener.openUrl(url); return true; } catch { return false; }
}
