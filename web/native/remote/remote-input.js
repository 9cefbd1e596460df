// Remote input both ways: the pointer's place on a letterboxed picture, the messages the controller
// sends, the input event the controlled side injects for each, and the queue that paces injections.
const clamp01 = (v) => Math.min(1, Math.max(0, v));
const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const BUTTONS = ['left', 'middle', 'right'];

const buttonName = (n) => BUTTONS[n] || 'left';

// The pointer as a fraction of the picture drawn inside the element: the picture keeps its aspect ratio
// and is centred, so the bars beside or above it count as its nearest edge. Without a known picture size
// the whole element is the picture.
export function pictureFraction(rect, videoWidth, videoHeight, clientX, clientY) {
  let width = rect.width;
  let height = rect.height;
  if (videoWidth > 0 && videoHeight > 0) {
    const scale = Math.min(rect.width / videoWidth, rect.height / videoHeight);
    width = videoWidth * scale;
    height = videoHeight * scale;
  }
  const left = rect.left + (rect.width - width) / 2;
  const top = rect.top + (rect.height - height) / 2;
  return {
    x: width > 0 ? clamp01((clientX - left) / width) : 0,
    y: height > 0 ? clamp01((clientY - top) / height) : 0,
  };
}

// The data-channel messages of the controlling side.
export const moveMessage = (at) => ({ t: 'move', x: at.x, y: at.y });
export const buttonMessage = (t, at, button) => ({ t, x: at.x, y: at.y, button: buttonName(button) });
export const wheelMessage = (deltaY) => ({ t: 'wheel', deltaY });
export const keyMessage = (t, key) => ({ t, key });

// One received message as the event to inject, or null for a message to ignore. Positions land on the
// screen's pixels: a fraction of 1 is the last pixel, not one past it.
export function remoteInputEvent(text, screenWidth, screenHeight) {
  if (typeof text !== 'string') return null;
  let m;
  try {
    m = JSON.parse(text);
  } catch {
    return null;
  }
  if (!m || typeof m !== 'object' || typeof m.t !== 'string' || !m.t) return null;
  const event = { kind: m.t };
  if (isNumber(m.x) && isNumber(m.y)) {
    event.x = Math.min(Math.max(Math.round(m.x * screenWidth), 0), Math.max(screenWidth - 1, 0));
    event.y = Math.min(Math.max(Math.round(m.y * screenHeight), 0), Math.max(screenHeight - 1, 0));
  }
  if (typeof m.button === 'string') event.button = m.button;
  if (typeof m.key === 'string') event.key = m.key;
  if (isNumber(m.deltaY)) event.deltaY = m.deltaY;
  return event;
}

// What a pressed button or key is let go with: the release at the pointer's place, or the key's.
const heldBy = (event) => {
  if (event.kind === 'down' || event.kind === 'up') {
    const button = event.button === 'middle' || event.button === 'right' ? event.button : 'left';
    return { id: `button:${button}`, release: { kind: 'up', button } };
  }
  if ((event.kind === 'keydown' || event.kind === 'keyup') && typeof event.key === 'string') {
    return { id: `key:${event.key}`, release: { kind: 'keyup', key: event.key } };
  }
  return null;
};

// Injections run one at a time (each holds the shell a while). Waiting moves are only the way to the
// next place, so a newer move replaces one still waiting at the end of the queue; presses, releases,
// wheel turns and keys always wait their turn, in order.
// The queue knows what it pressed and has not released yet: the controller's release may never come
// (Stop mid-drag, a dropped channel), and a button left held on this machine would stay held.
export class InjectionQueue {
  constructor(inject) {
    this.inject = inject;
    this.waiting = [];
    this.busy = false;
    this.closed = false;
    this.pressed = new Map();  // button or key -> the event that releases it
  }

  push(event) {
    if (this.closed) return;
    const last = this.waiting[this.waiting.length - 1];
    if (event.kind === 'move' && last?.kind === 'move') this.waiting[this.waiting.length - 1] = event;
    else this.waiting.push(event);
    if (!this.busy) this.run();
  }

  // An event counts as pressed (or released) once it is handed to the shell, whether that worked.
  note(event) {
    const held = heldBy(event);
    if (!held) return;
    if (event.kind === 'down' || event.kind === 'keydown') this.pressed.set(held.id, held.release);
    else this.pressed.delete(held.id);
  }

  async run() {
    this.busy = true;
    while (this.waiting.length) {
      const event = this.waiting.shift();
      this.note(event);
      try {
        await this.inject(event);
      } catch (e) {
        console.warn('[RemoteControl] input not injected:', e);
      }
    }
    this.busy = false;
  }

  // Nothing waiting is injected any more; every button and key pressed is let go (after the one in
  // flight, which may be a press). Later input still comes through.
  releaseAll() {
    this.waiting = [...this.pressed.values()];
    if (this.waiting.length && !this.busy) this.run();
  }

  // The session has ended: only the releases are still injected.
  close() {
    this.closed = true;
    this.releaseAll();
  }
}
