// The room's search results picker over the room body.
import { roomPart } from '../rooms/index.js';
import { coverElement } from '../media/index.js';
import { el } from '../ui/elements.js';

// p: {code, results, query, offset}; choose(result) → true when shared; more(query, offset).
export function showPicker(p, choose, more) {
  const code = p.code;
  const results = Array.isArray(p.results) ? p.results.filter((r) => r && typeof r === 'object') : [];
  const id = `room-float-music-search-picker-${code}`;
  document.getElementById(id)?.remove();
  if (!results.length) return null;
  const body = roomPart(code, 'body');
  if (!body) return null;
  const query = typeof p.query === 'string' ? p.query : '';
  const offset = Math.max(0, Number(p.offset) || 0);
  const picker = el('div', 'music-search-picker');
  picker.id = id;
  const close = () => picker.remove();
  const head = el('div', 'music-search-picker-head');
  const title = el('span', 'music-search-picker-title', `🔍 Results for "${query}"`);
  const x = el('button', 'music-search-picker-close', '✕');
  x.type = 'button';
  x.title = 'Cancel';
  x.addEventListener('click', close);
  head.append(title, x);
  const list = el('div', 'music-search-picker-list');
  results.forEach((r, i) => {
    const item = el('div', 'music-search-picker-item');
    const info = el('div', 'music-search-picker-info');
    info.append(el('div', 'music-search-picker-name', (typeof r.title === 'string' && r.title) || `Result ${offset + i + 1}`),
      el('div', 'music-search-picker-channel', typeof r.channel === 'string' ? r.channel : ''));
    const play = el('button', 'music-search-picker-play', '▶');
    play.type = 'button';
    play.title = 'Play this';
    const pick = (e) => {
      e.preventDefault();
      if (choose(r)) close();
    };
    play.addEventListener('click', pick);
    item.addEventListener('dblclick', pick);
    item.append(coverElement(r.thumbnail, 'music-search-picker-thumb'), info, play);
    list.append(item);
  });
  const foot = el('div', 'music-search-picker-foot');
  const moreBtn = el('button', 'music-search-picker-more', 'More results');
  moreBtn.type = 'button';
  moreBtn.addEventListener('click', () => more(query, offset + results.length));
  const cancel = el('button', 'music-search-picker-cancel', 'Cancel');
  cancel.type = 'button';
  cancel.addEventListener('click', close);
  foot.append(moreBtn, cancel);
  picker.append(head, list, foot);
  body.append(picker);
  return picker;
}
