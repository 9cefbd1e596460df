// The direct-call engine's bindings: one engine per window (host in the call window, relay elsewhere),
// its host callbacks, the call preference, and the window events between the call window and the rest.
import { provide, seams } from '../core/seams.js';
import { registerPopoutView } from './popout-views.js';
import { ServerPicker } from '../net/server-picker.js';
import { emit, invoke, listen } from '../host/framework.js';
import { api, assetUrl, readJson, token } from '../net/api.js';
import { onServerEvent } from '../net/events/features.js';
import { onSocketCreated } from '../net/socket.js';
import { isPanelPopout, isPopout, popoutKind } from '../host/window-kind.js';
import { channelOf } from '../state/channels.js';
import { clientState, nickname, updateMe } from '../state/client-state.js';
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { MUTED, userColour } from '../util/colour.js';
import { byId } from '../util/dom.js';
import { focusCallWindow, openCallWindow } from './openers.js';
import { readPopoutQuery } from './popout-query.js';
import { flashWindow } from './popout-windows.js';
import { labelPart } from './popout-options.js';
import { ask, bringForward, currentWindow, quiet, windowByLabel } from './window-factory.js';

let engine = null;
let socketHooked = false;

const withoutFirstWord = (text) => String(text ?? '').replace(/^\s*\S+\s*/, '');
const partner = (code) => channelOf(code)?.dm_target || null;
const partnerName = (p) => (p ? nickname(p.id, p.display_name || p.username || '') : '');

// The host page's side of the engine; exported for tests.
export function dmCallOptions() {
  const host = popoutKind() === 'dmcall';
  const query = readPopoutQuery();
  const me = () => clientState.me;
  return {
    mode: host ? 'host' : 'relay',
    hostEl: host ? byId('dmcall-popout-view') : null,
    getSelfId: () => me()?.id ?? null,
    getSelfName: () => me()?.displayName || me()?.username || '',
    getSelfAvatar: () => ({ url: assetUrl(me()?.avatar), color: userColour(me()) || MUTED }),
    getModalEl: (code) => seams.dmWindowElement(code),
    getPartnerId: (code) => partner(code)?.id ?? null,
    // The blur's library and model come from the chat server; the engine checks their digests.
    segmenter: () => ({ base: `${ServerPicker.base}/` }),
    getPartnerName: (code) => (host && code === query.code ? query.name : partnerName(partner(code))),
    getPartnerAvatar: (code) => {
      if (host && code === query.code) return { url: assetUrl(query.avatar), color: query.color || null };
      const p = partner(code);
      return { url: assetUrl(p?.avatar), color: p ? userColour(p) || MUTED : null };
    },
    resolveAvatarUrl: (url) => assetUrl(url),
    isAdmin: () => !!me()?.isAdmin,
    callLockReason: (code) => {
      const p = partner(code);
      if (!p) return '';
      const friend = clientState.friends.some((f) => String(f.friend_id) === String(p.id) && f.status === 'accepted');
      return friend ? '' : `${partnerName(p) || 'This user'} only accepts video calls from friends`;
    },
    canCall: () => !!me()?.isAdmin || (clientState.serverSettings.camera_global_enabled !== 'false' &&
      clientState.serverSettings.voice_global_enabled !== 'false'),
    fetchIceServers: async () => {
      if (!token()) return null;
      try {
        const res = await api('/api/ice-servers', { auth: true });
        if (!res.ok) return null;
        const body = await readJson(res);
        return Array.isArray(body.iceServers) ? body.iceServers : null;
      } catch {
        return null;
      }
    },
    notify: !isPopout(),
    openCallWindow: (code, opts) => openCallWindow(code, opts),
    focusCallWindow: (code) => focusCallWindow(code),
    sendCommand: (code, cmd) => emit('dmcall-cmd', { code, cmd }),
    publish: host ? (code, snap) => emit('dmcall-state', { code, snap }) : undefined,
    closeWindow: () => quiet(() => currentWindow()?.destroy()),
    minimizeWindow: () => quiet(() => currentWindow()?.minimize()),
    focusWindow: () => bringForward(currentWindow()),
    toggleFullscreen: async () => {
      const win = currentWindow();
      if (win) await quiet(async () => win.setFullscreen(!(await ask(win, 'isFullscreen'))));
    },
    setPinned: async (pinned) => {
      try { await invoke('set_window_pinned', { pinned: !!pinned }); } catch (e) { console.error('set_window_pinned failed', e); }
      await quiet(() => currentWindow()?.setAlwaysOnTop(!!pinned));
    },
    onIncoming: async () => {
      const win = currentWindow();
      await bringForward(win);
      flashWindow(win);
    },
    confirm: async (text) => (await dialog({ title: 'Camera unavailable', text, okLabel: 'Send test pattern' })) === true,
    toast: (text, type) => notice(text, type),
    note: (code, text) => {
      if (host) emit('dmcall-note', { code, text });
      else if (!seams.dmSystemNote(code, text)) notice(withoutFirstWord(text), 'info');
    },
  };
}

// The stored preference reaches the engine ("session-info", "user-privacy-setting-updated").
export function setCallPref(off) {
  if (engine && typeof engine.setCallPref === 'function') engine.setCallPref(!!off);
}

// Camera and voice switches change what every open conversation's call button offers.
export function refreshCallButtons() {
  if (!engine || typeof engine.refreshButton !== 'function') return;
  for (const code of seams.openDmCodes()) engine.refreshButton(code);
}

// The stored call preference and the server's camera and voice switches.
function bindServerEvents() {
  onServerEvent('session-info', (p) => { if (typeof p.dmCallsOff === 'boolean') setCallPref(p.dmCallsOff); });
  onServerEvent('user-privacy-setting-updated', (p) => { if (p.key === 'dm_calls_off') setCallPref(p.value); });
  onServerEvent('server-settings', () => refreshCallButtons());
  onServerEvent('server-setting-changed', (p) => {
    if (p.key === 'camera_global_enabled' || p.key === 'voice_global_enabled') refreshCallButtons();
  });
}

async function onNote({ code, text } = {}) {
  if (!code || seams.dmSystemNote(code, text)) return;
  if (isPopout()) return;
  if (await windowByLabel(`dm-${labelPart(code)}`)) return;
  notice(withoutFirstWord(text), 'info');
}

// Creates this window's engine when the engine script is there; resolves once its listeners are set.
export async function startDmCallBindings(Engine = globalThis.DmCall) {
  if (typeof Engine !== 'function') return null;
  const options = dmCallOptions();
  try {
    engine = new Engine(options);
  } catch (e) {
    console.error('[DmCall] engine failed to start', e);
    return null;
  }
  if (!socketHooked) {
    onSocketCreated((socket) => engine?.bindSocket?.(socket));
    bindServerEvents();
  }
  socketHooked = true;
  if (!isPopout() && typeof engine.mountCallPref === 'function') {
    engine.mountCallPref(byId('call-pref'), (off) => {
      updateMe({ dmCallsOff: !!off });
      clientState.socket?.emit('update-user-privacy-setting', { key: 'dm_calls_off', value: !!off });
    });
  }
  provide({
    attachDmCall: (code) => engine?.attach?.(code),
    detachDmCall: (code) => engine?.detach?.(code),
    refreshDmCallButton: (code) => engine?.refreshButton?.(code),
  });
  if (options.mode === 'host') {
    const own = readPopoutQuery().code;
    registerPopoutView('dmcall', () => {
      const name = readPopoutQuery().name;
      quiet(() => currentWindow()?.setTitle(name ? `Video call — ${name}` : 'Video call'));
      engine.attach?.(own, { start: new URLSearchParams(location.search).get('start') === '1' });
    });
    // Closing the window ends its call first, so the partner and the other windows hear of it.
    quiet(() => currentWindow()?.onCloseRequested((e) => {
      e.preventDefault();
      if (engine.inCall?.()) engine.hangup?.();
      emit('dmcall-state', { code: own, snap: null });
      setTimeout(() => quiet(() => currentWindow()?.destroy()), 150);
    }));
    // While pinned, losing focus puts the window back on top.
    window.addEventListener('blur', () => { if (engine.ui?.pinned) quiet(() => currentWindow()?.setAlwaysOnTop(true)); });
    await listen('dmcall-cmd', (e) => { if (e?.payload?.code === own) engine.command?.(own, e.payload.cmd); });
    await listen('dmcall-state-req', () => engine.republish?.());
  } else if (!isPanelPopout()) {
    await listen('dmcall-state', (e) => { if (e?.payload?.code) engine.setRemoteState?.(e.payload.code, e.payload.snap); });
    await listen('dmcall-note', (e) => onNote(e?.payload || {}));
    emit('dmcall-state-req', {});
  }
  return engine;
}
