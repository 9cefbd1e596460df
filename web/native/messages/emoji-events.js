// The server events of the custom-emoji table: reloads, late substitution in lines already shown,
// restyling, and the page event "emoji-picks-changed"; and the loader behind the loadCustomEmoji seam.
import { provide } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { loadCustomEmoji, loadEmojiCategories, loadFavourites, picksChanged, redrawEmojiManagers,
  restyleEmojiImages, setFavourites } from './emoji.js';
import { substituteEmoji } from './late-emoji.js';

async function onEmojiUpdated(p) {
  const payload = p && typeof p === 'object' ? p : {};
  if (typeof payload.name === 'string' && payload.name) restyleEmojiImages(payload.name, payload.size, payload.code);
  await loadCustomEmoji();
  if (Array.isArray(payload.added) && payload.added.length) substituteEmoji(payload.added.filter((n) => typeof n === 'string'));
  picksChanged();
  redrawEmojiManagers('categories');
}

async function onCategoriesUpdated() {
  await Promise.allSettled([loadEmojiCategories(), loadFavourites()]);
  redrawEmojiManagers('categories');
  redrawEmojiManagers('list');
  picksChanged();
}

function onPicksUpdated(p) {
  setFavourites(Array.isArray(p?.names) ? p.names : []);
  picksChanged();
}

export function startEmoji() {
  provide({ loadCustomEmoji });
  onServerEvent('emoji-updated', onEmojiUpdated);
  onServerEvent('emoji-categories-updated', onCategoriesUpdated);
  onServerEvent('emoji-picks-updated', onPicksUpdated);
}
