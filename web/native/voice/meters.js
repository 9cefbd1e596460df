// The level meters of the rooms in voice: one 60 ms timer for all of them, painting visible room
// windows of a visible page, and only when the rounded level changed.
const TICK_MS = 60;
const IDLE_EVERY = 4;
const BARS = 20;
export const RECOVERY_TICKS = 16;

const painted = new Map();  // code -> the rounded level on screen
let timer = null;
let ticks = 0;

const zone = (i) => (i < 7 ? 'low' : i < 14 ? 'mid' : 'high');

function bars(box) {
  if (box.children.length !== BARS) {
    box.replaceChildren(...Array.from({ length: BARS }, (_, i) => {
      const bar = box.ownerDocument.createElement('span');
      bar.className = 'audio-bar';
      bar.dataset.zone = zone(i);
      bar.style.height = '0px';
      return bar;
    }));
  }
  return [...box.children];
}

export function paintLevel(partOf, code, level) {
  const rounded = Math.round(Math.max(0, Math.min(100, level)));
  if (painted.get(code) === rounded) return false;
  painted.set(code, rounded);
  const box = partOf('sb-audio-bars');
  if (box) {
    const active = Math.ceil((rounded / 100) * BARS);
    bars(box).forEach((bar, i) => {
      const on = i < active;
      bar.classList.toggle('active', on);
      bar.style.height = on ? `${3 + (rounded / 100) * 16}px` : '0px';
    });
  }
  const visualizer = partOf('sb-mic-visualizer');
  if (visualizer) {
    let fill = visualizer.querySelector('.mic-level-fill');
    if (!fill) {
      fill = visualizer.ownerDocument.createElement('div');
      fill.className = 'mic-level-fill';
      visualizer.appendChild(fill);
    }
    fill.style.width = `${rounded}%`;
  }
  return true;
}

export const forgetMeter = (code) => painted.delete(code);

// The level a room's meter shows: the owner's, or the loudest guest's; a muted speaker counts 0.
export function stageLevel(engine, mutedIds = new Set()) {
  const self = engine.localUserId;
  const of = (id) => {
    if (id === null || id === undefined || mutedIds.has(id)) return 0;
    if (id === self) return engine.isMuted ? 0 : engine.getMicLevel();
    return engine.getUserAudioLevel(id);
  };
  return Math.max(of(engine.getMicOwnerId()), ...engine.getCoMicIds().map(of), 0);
}

// tick(paintNow): called every 60 ms; paintNow is false on three of four ticks when nobody holds a mic.
export function startMeterLoop(tick) {
  if (timer) return;
  ticks = 0;
  timer = setInterval(() => {
    ticks += 1;
    tick(ticks % IDLE_EVERY === 0);
  }, TICK_MS);
}

export function stopMeterLoop() {
  clearInterval(timer);
  timer = null;
}

export const meterLoopRunning = () => !!timer;
