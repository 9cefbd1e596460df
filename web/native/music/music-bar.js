// The room window's music bar: label, up-next line, hint, time line, seek slider, buttons, sharer line.
import { roomPart } from '../rooms/index.js';
import { seams } from '../core/seams.js';
import { button, el } from '../ui/elements.js';
import { userColour } from '../util/colour.js';
import { clock, upNextText } from './music-rules.js';

const HINT_MS = 4000;
const hintTimers = new Map();

export const embedOf = (code) => roomPart(code, 'music-embed');

// The template's bar lacks the time line, the slider and the play button: they are added once per window.
function ensureExtras(code, win) {
  const bar = win.querySelector(`#room-float-music-bar-${code}`);
  if (!bar || bar.querySelector(`#room-float-music-playpause-btn-${code}`)) return;
  const withId = (e, name) => Object.assign(e, { id: `room-float-music-${name}-${code}` });
  const play = withId(button('room-float-music-btn', '▶', { title: 'Play / Pause' }), 'playpause-btn');
  const time = withId(el('span', 'room-float-music-time'), 'time');
  time.append(withId(el('span', '', '0:00'), 'time-current'), ' / ', withId(el('span', '', '0:00'), 'time-duration'));
  const seek = withId(el('input', 'room-float-music-seek'), 'seek');
  Object.assign(seek, { type: 'range', min: '0', max: '100', step: '0.1', value: '0' });
  seek.title = 'Seek';
  const next = bar.querySelector(`#room-float-music-next-btn-${code}`);
  bar.insertBefore(play, next || null);
  bar.insertBefore(time, next || null);
  bar.insertBefore(seek, next || null);
}

export function wireBar(code, el, on) {
  ensureExtras(code, el);
  const part = (name) => el.querySelector(`#room-float-music-${name}-${code}`);
  const click = (name, fn) => part(name)?.addEventListener('click', (e) => { e.preventDefault(); fn(); });
  click('next-btn', on.next);
  click('stop-btn', on.stop);
  click('mute-btn', on.mute);
  click('queue-btn', on.queue);
  click('playpause-btn', on.playPause);
  click('collapse-btn', () => {
    const embed = part('embed');
    if (!embed) return;
    embed.dataset.collapsed = embed.dataset.collapsed === '1' ? '' : '1';
    embed.style.height = embed.dataset.collapsed === '1' ? '0px' : (embed.dataset.keepHidden === '1' ? '0px' : '');
  });
  const seek = part('seek');
  if (seek) {
    seek.addEventListener('input', () => { seek.dataset.dragging = '1'; });
    seek.addEventListener('change', () => {
      delete seek.dataset.dragging;
      on.seek(Number(seek.value) / 100);
    });
  }
}

// A new track: the embed, the label and the bar.
export function drawBar(st, { ntt }) {
  const code = st.code;
  const embed = embedOf(code);
  if (embed) {
    embed.replaceChildren();
    const keepHidden = st.platform === 'youtube' || ntt;
    embed.dataset.keepHidden = keepHidden ? '1' : '';
    embed.style.overflow = 'hidden';
    embed.style.height = keepHidden ? '0px' : '';
    embed.style.display = st.platform ? '' : 'none';
  }
  const label = roomPart(code, 'music-label');
  if (label) label.textContent = ntt ? '' : (st.active?.title || 'No shared audio');
  const bar = roomPart(code, 'music-bar');
  if (bar) bar.style.display = 'flex';
}

// Name That Tune started or ended: the title and the up-next line follow.
export function redrawForGame(st, { ntt, control }) {
  const label = roomPart(st.code, 'music-label');
  if (label && st.active) label.textContent = ntt ? '' : (st.active.title || 'No shared audio');
  const embed = embedOf(st.code);
  if (embed && st.active) {
    const keepHidden = st.platform === 'youtube' || ntt;
    embed.dataset.keepHidden = keepHidden ? '1' : '';
    embed.style.height = keepHidden ? '0px' : '';
  }
  drawQueue(st, { ntt, control });
}

export function drawPlaying(st) {
  const btn = roomPart(st.code, 'music-playpause-btn');
  if (btn) btn.textContent = st.playing ? '⏸' : '▶';
  const mute = roomPart(st.code, 'music-mute-btn');
  if (mute) mute.classList.toggle('muted', st.volume === 0);
}

export function drawQueue(st, { ntt, control }) {
  const line = roomPart(st.code, 'music-upnext');
  if (line) line.textContent = ntt ? '' : upNextText(st.upNext);
  const next = roomPart(st.code, 'music-next-btn');
  if (next) {
    next.style.display = st.queue.length || st.platform === 'soundcloud' ? '' : 'none';
    next.disabled = !control;
  }
  const stop = roomPart(st.code, 'music-stop-btn');
  if (stop) stop.disabled = !control;
}

export function drawTime(st, player) {
  const current = player?.current() || 0;
  const duration = player?.duration() || 0;
  const cur = roomPart(st.code, 'music-time-current');
  if (cur) cur.textContent = clock(current);
  const dur = roomPart(st.code, 'music-time-duration');
  if (dur) dur.textContent = clock(duration);
  const seek = roomPart(st.code, 'music-seek');
  if (seek && seek.dataset.dragging !== '1') seek.value = String(duration > 0 ? (current / duration) * 100 : 0);
}

export function showHint(code, text) {
  const hint = roomPart(code, 'music-hint');
  if (!hint) return;
  hint.textContent = text;
  clearTimeout(hintTimers.get(code));
  hintTimers.set(code, setTimeout(() => { if (hint.textContent === text) hint.textContent = ''; }, HINT_MS));
}

// "🎤 name is sharing audio", the name in the voice member's colour when known.
export function drawSharer(st) {
  const box = roomPart(st.code, 'music-sharer');
  if (!box) return;
  box.replaceChildren();
  if (!st.sharer) {
    box.style.display = 'none';
    return;
  }
  const name = document.createElement('span');
  name.className = 'room-float-music-sharer-name';
  name.textContent = st.sharer.username || 'someone';
  const member = st.sharer.userId !== null ? seams.roomMember(st.code, st.sharer.userId) : null;
  const colour = userColour(member);
  if (colour) name.style.color = colour;
  box.append('🎤 ', name, ' is sharing audio');
  box.style.display = '';
}

export function closePicker(code) {
  document.getElementById(`room-float-music-search-picker-${code}`)?.remove();
}

export function clearMusicBar(st) {
  const embed = embedOf(st.code);
  if (embed) {
    embed.replaceChildren();
    embed.style.display = 'none';
  }
  const bar = roomPart(st.code, 'music-bar');
  if (bar) bar.style.display = 'none';
  const label = roomPart(st.code, 'music-label');
  if (label) label.textContent = '';
  drawSharer(st);
  drawPlaying(st);
}
