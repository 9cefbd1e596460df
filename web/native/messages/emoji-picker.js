// The emoji pickers of the direct-message and room windows: search, recently used, category tabs,
// the grid and the favourite stars. The window places it and decides where chosen text goes.
import { el } from '../ui/elements.js';
import { safeUrl } from './sanitise.js';
import {
  addRecentEmoji, clearRecentEmojis, emojiInsertText, emojiSize, favouriteNames, lookupCustomEmoji, pickerTabs,
  recentEmojis, searchPicker, toggleFavourite,
} from './emoji.js';

const RECENT_SHOWN = 5;
const activeTabs = new Map();  // picker kind -> the tab shown, shared by every picker of that kind
const starsWired = new WeakSet();  // documents with the star listener

function emojiImage(e) {
  const src = safeUrl(e.url);
  if (!src) return null;
  const img = el('img', `custom-emoji size-${emojiSize(e)}`);
  img.src = src;
  img.alt = e.name;
  img.title = e.name;
  return img;
}

function star(name) {
  const on = favouriteNames().includes(name);
  const s = el('span', on ? 'emoji-fav-star is-fav' : 'emoji-fav-star', on ? '★' : '☆');
  s.title = 'Toggle Favorites tab';
  s.dataset.name = name;
  return s;
}

// One listener for the stars of every picker, ahead of the cells' own clicks.
function wireStars() {
  if (starsWired.has(document)) return;
  starsWired.add(document);
  document.addEventListener('click', (e) => {
    const s = e.target?.closest?.('.emoji-fav-star');
    if (!s) return;
    e.preventDefault();
    e.stopPropagation();
    toggleFavourite(s.dataset.name);
    const on = favouriteNames().includes(s.dataset.name);
    s.textContent = on ? '★' : '☆';
    s.classList.toggle('is-fav', on);
  }, true);
}

// A cell for a custom emoji, a standard emoji or a recently used text.
function cell(item, choose) {
  const custom = typeof item === 'string' ? lookupCustomEmoji(item) : item;
  const text = typeof item === 'string' ? item : emojiInsertText(item);
  const b = el('button', 'emoji-picker-cell');
  b.type = 'button';
  const img = custom && emojiImage(custom);
  if (img) {
    b.append(img);
    if (typeof item !== 'string') b.append(star(custom.name));
  } else {
    b.textContent = text;
  }
  b.addEventListener('click', () => choose(text));
  return b;
}

// What differs between the direct-message picker and the room picker.
const DM_TEXTS = {
  kind: 'dm',
  placeholder: 'Search emoji…',
  recentLabel: 'Recently Used',
  clearTitle: 'Clear recently used emojis',
  hideEmptyRecent: false,
  emptyFavourites: () => [document.createTextNode('Tap ☆ on any emoji to add it to your Favorites tab')],
  // A tab that no longer exists falls to Favorites, else the first tab.
  firstTab: (tabs) => (tabs.some((t) => t.key === '__picks') ? '__picks' : tabs[0]?.key ?? null),
};

export const ROOM_PICKER = {
  kind: 'room',
  placeholder: 'Search emojis…',
  recentLabel: 'Recent',
  clearTitle: 'Clear recently used',
  hideEmptyRecent: true,
  emptyFavourites: () => [document.createTextNode('Tap'), el('span', 'emoji-picker-star', '☆'),
    document.createTextNode('on any emoji to add it to your Favorites tab')],
  firstTab: (tabs) => (tabs.some((t) => t.key === '__picks') ? '__picks'
    : tabs.some((t) => t.key === 'cuties') ? 'cuties' : tabs[0]?.key ?? null),
};

// options: { onChoose(text) } gets the text to insert; texts: ROOM_PICKER for a room's picker.
export function buildEmojiPicker({ onChoose = () => {}, texts = DM_TEXTS } = {}) {
  wireStars();
  const getTab = () => activeTabs.get(texts.kind) ?? null;
  const setTab = (key) => activeTabs.set(texts.kind, key);
  const root = el('div', 'emoji-picker');
  const search = el('input', 'emoji-picker-search');
  search.type = 'text';
  search.placeholder = texts.placeholder;
  search.maxLength = 30;
  const recent = el('div', 'emoji-picker-recent');
  const recentRow = el('div', 'emoji-picker-recent-row');
  const clear = el('button', 'emoji-picker-recent-clear', '🗑');
  clear.type = 'button';
  clear.title = texts.clearTitle;
  recent.append(el('span', 'emoji-picker-label', texts.recentLabel), recentRow, clear);
  const tabRow = el('div', 'emoji-picker-tabs');
  const grid = el('div', 'emoji-picker-grid');
  root.append(search, recent, tabRow, grid);

  const choose = (text) => {
    addRecentEmoji(text);
    drawRecent();
    onChoose(text);
  };

  function drawRecent() {
    const items = recentEmojis().slice(0, RECENT_SHOWN);
    recentRow.replaceChildren(...items.map((t) => cell(t, choose)));
    clear.style.display = items.length ? '' : 'none';
    if (texts.hideEmptyRecent) recent.style.display = items.length ? '' : 'none';
  }

  function drawGrid(tabs) {
    const q = search.value.trim();
    if (q) {
      const { standard, custom } = searchPicker(q);
      const cells = [...standard.map((s) => cell(s.emoji, choose)), ...custom.map((e) => cell(e, choose))];
      grid.replaceChildren(...(cells.length ? cells : [el('div', 'emoji-picker-empty', 'No results')]));
      return;
    }
    const tab = tabs.find((t) => t.key === getTab());
    if (getTab() === '__picks' && !tab?.emojis.length) {
      const hint = el('div', 'emoji-picker-empty');
      hint.append(...texts.emptyFavourites());
      grid.replaceChildren(hint);
      return;
    }
    grid.replaceChildren(...(tab ? tab.emojis.map((e) => cell(e, choose)) : []));
  }

  function drawTabs(tabs) {
    tabRow.replaceChildren(...tabs.map((t) => {
      const b = el('button', t.key === getTab() ? 'emoji-picker-tab active' : 'emoji-picker-tab');
      b.type = 'button';
      b.title = t.label;
      b.dataset.key = t.key;
      b.append((t.icon.emoji && emojiImage(t.icon.emoji)) || t.icon.text || '');
      b.addEventListener('click', () => {
        setTab(t.key);
        search.value = '';
        draw(false);
      });
      return b;
    }));
  }

  // first: a tab that no longer exists is replaced by the kind's first tab.
  function draw(first) {
    const tabs = pickerTabs();
    if (first && !tabs.some((t) => t.key === getTab())) setTab(texts.firstTab(tabs));
    drawTabs(tabs);
    drawGrid(tabs);
  }

  search.addEventListener('input', () => drawGrid(pickerTabs()));
  clear.addEventListener('click', () => {
    clearRecentEmojis();
    drawRecent();
  });
  drawRecent();
  draw(true);
  return root;
}
