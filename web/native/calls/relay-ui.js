// The call's face outside the call window: the conversation window's call button, the dock inside
// the conversation, and the home screen's "Video calls" switch.
import { el } from '../ui/elements.js';
import { duration } from './call-texts.js';

export class RelayUi {
  constructor(eng) {
    this.eng = eng;
    this.dockTimer = null;
    this.pref = null;
  }

  // The snapshot this window knows for a conversation: the remote one (relay) or its own call.
  snap(code) { return this.eng.mode === 'relay' ? this.eng.remote.get(code) || null : this.eng.snapshot(code); }

  refresh(code) {
    if (!code || typeof document === 'undefined') return;
    this.button(code);
    if (this.eng.mode === 'relay') this.dock(code);
  }

  button(code) {
    const modal = this.eng.opt('getModalEl', code);
    const b = modal?.querySelector?.(`#dm-float-call-btn-${CSS.escape(code)}`) || document.getElementById(`dm-float-call-btn-${code}`);
    if (!b) return;
    if (!b.dataset.callWired) {
      b.dataset.callWired = '1';
      b.addEventListener('click', (e) => { e.preventDefault(); this.eng.toggle(code); });
    }
    const snap = this.snap(code);
    const lock = snap ? '' : this.eng.opt('callLockReason', code) || '';
    b.style.display = this.eng.canCall() || snap ? '' : 'none';
    b.classList.toggle('active', !!snap);
    b.classList.toggle('ringing', snap?.state === 'incoming');
    b.classList.toggle('locked', !!lock);
    if (lock) b.setAttribute('aria-disabled', 'true'); else b.removeAttribute('aria-disabled');
    b.title = lock ? `${lock} — add them as a friend first` : snap?.state === 'incoming' ? 'Incoming video call' : snap ? 'Return to call' : 'Start video call';
  }

  dock(code) {
    const s = this.eng.session(code);
    const snap = this.eng.remote.get(code) || null;
    const modal = this.eng.opt('getModalEl', code);
    if (!s.attached || !snap || !modal) {
      if (s.dock) s.dock.style.display = 'none';
      return;
    }
    if (!s.dock || !s.dock.isConnected) {
      const body = modal.querySelector(`#dm-float-body-${CSS.escape(code)}`) || modal.querySelector('.dm-float-body');
      if (!body) return;
      s.dock = this.buildDock(code);
      body.prepend(s.dock);
    }
    const d = s.dock;
    const peer = snap.peerName || 'Your contact';
    d.style.display = '';
    d.dataset.state = snap.state;
    d.classList.toggle('dm-call-dock-shaky', !!snap.shaky);
    const [title, sub] = {
      incoming: ['Incoming video call', peer],
      outgoing: [`Calling ${peer}…`, 'Ringing'],
      connecting: [`Video call with ${peer}`, 'Connecting…'],
      active: [`Video call with ${peer}`, snap.shaky ? 'Reconnecting…' : duration(Date.now() - (snap.startedAt || Date.now()))],
    }[snap.state] || ['Video call', ''];
    d.querySelector('.dm-call-dock-title').textContent = title;
    d.querySelector('.dm-call-dock-sub').textContent = sub;
    for (const b of d.querySelectorAll('[data-only]')) b.style.display = b.dataset.only === (snap.state === 'incoming' ? 'incoming' : 'call') ? '' : 'none';
  }

  buildDock(code) {
    const d = el('div', 'dm-call-dock');
    d.setAttribute('role', 'status');
    const text = el('div', 'dm-call-dock-text');
    text.append(el('div', 'dm-call-dock-title'), el('div', 'dm-call-dock-sub'));
    d.append(text);
    const buttons = [
      ['Answer with camera off', 'accept-nocam', 'incoming'], ['Answer', 'accept', 'incoming'], ['Decline', 'decline', 'incoming'],
      ['Return', 'show', 'call'], ['End call', 'hangup', 'call'],
    ];
    for (const [label, cmd, only] of buttons) {
      const b = el('button', `dm-call-dock-btn dm-call-dock-${cmd}`, label);
      b.type = 'button';
      b.dataset.only = only;
      if (cmd === 'show') b.title = 'Return to the call window';
      b.addEventListener('click', (e) => { e.stopPropagation(); this.command(code, cmd); });
      d.append(b);
    }
    d.addEventListener('click', () => this.command(code, 'show'));
    return d;
  }

  command(code, cmd) {
    const c = cmd === 'end' ? 'hangup' : cmd;
    this.eng.opt('sendCommand', code, c);
    if (c === 'show' || c === 'accept' || c === 'accept-nocam') this.eng.opt('focusCallWindow', code);
  }

  // While a remote call exists the docks' durations move on every second.
  tickDocks() {
    if (this.eng.remote.size && !this.dockTimer) {
      this.dockTimer = setInterval(() => { for (const code of this.eng.remote.keys()) this.dock(code); }, 1000);
    } else if (!this.eng.remote.size && this.dockTimer) {
      clearInterval(this.dockTimer);
      this.dockTimer = null;
    }
    for (const code of this.eng.sessions.keys()) this.dock(code);
  }

  mountPref(host, onChange) {
    if (!host) return;
    host.replaceChildren();
    const b = el('button', 'call-pref-switch');
    b.type = 'button';
    b.setAttribute('role', 'switch');
    const text = el('span', 'call-pref-text');
    text.append(el('span', 'call-pref-title', 'Video calls'), el('span', 'call-pref-sub'));
    b.append(el('span', 'call-pref-knob'), text);
    host.append(b);
    this.pref = { b, off: false, onChange };
    b.addEventListener('click', () => { this.setPref(!this.pref.off); this.pref.onChange?.(this.pref.off); });
    this.setPref(false);
  }

  setPref(off) {
    if (!this.pref) return;
    this.pref.off = !!off;
    const { b } = this.pref;
    b.setAttribute('aria-checked', String(!off));
    b.classList.toggle('off', !!off);
    b.querySelector('.call-pref-sub').textContent = off ? 'Auto-declining' : 'Ringing allowed';
    b.title = off ? 'Incoming video calls are auto-declined — click to accept calls' : 'You can receive video calls — click to auto-decline them';
  }
}
