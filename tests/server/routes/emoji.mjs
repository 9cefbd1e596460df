// The custom-emoji table, its categories and each account's favourites: GET /api/emojis,
// /api/emoji-categories, /api/emoji-picks and PUT /api/emoji-picks (account required). Tests script
// the three GET answers through state.script.emojiLists ({ status, body }); commands.addEmoji(emoji)
// adds one and tells every client with "emoji-updated".
import { seedEmoji, seedEmojiFiles } from '../seed/emoji.mjs';
import { storeUpload } from './uploads.mjs';

export function register(ctx) {
  const { state } = ctx;
  state.script.emojiLists = undefined;
  state.emoji = { list: [], categories: [], picks: new Map() };  // picks: user id -> names
  if (ctx.seeded) {
    state.emoji.list.push(...seedEmoji());
    for (const [name, bytes] of seedEmojiFiles()) storeUpload(state, name, bytes, 'image/png');
  }

  const answer = (req, body) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Authentication required' } };
    return state.script.emojiLists || { body: body(user) };
  };
  ctx.route('GET', '/api/emojis', ({ req }) => answer(req, () => ({ emojis: state.emoji.list })));
  ctx.route('GET', '/api/emoji-categories', ({ req }) => answer(req, () => ({ categories: state.emoji.categories })));
  ctx.route('GET', '/api/emoji-picks', ({ req }) => answer(req, (u) => ({ names: state.emoji.picks.get(u.id) || [] })));
  ctx.route('PUT', '/api/emoji-picks', ({ req, json }) => {
    const user = ctx.bearer(req)?.user;
    if (!user) return { status: 401, body: { error: 'Authentication required' } };
    if (!Array.isArray(json?.names) || !json.names.every((n) => typeof n === 'string')) {
      return { status: 400, body: { error: 'names must be a list of texts' } };
    }
    state.emoji.picks.set(user.id, json.names);
    ctx.commands.push?.(user.username, 'emoji-picks-updated', { names: json.names });
    return { body: { success: true } };
  });

  ctx.commands.addEmoji = (emoji) => {
    state.emoji.list.push(emoji);
    ctx.io.emit('emoji-updated', { added: [emoji.name] });
  };
}
