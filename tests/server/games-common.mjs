// What the two test-server games share: who may play them, room managers, announcement lines and
// watching the room's chat for answers.
import { storeMessage } from './message-store.mjs';
import { roomKey } from './routes/rooms.mjs';

export const stripMarkup = (s) => String(s ?? '').replace(/<[^>]*>/g, '').replace(/&nbsp;/g, ' ').trim();

export function gameTools(ctx) {
  const { state } = ctx;
  const room = (code) => state.channels.find((c) => c && c.code === code && !c.is_dm) || null;
  const roomTier = (code) => state.services.room.find((t) => t.id === room(code)?.owner_sub_tier) || null;
  const isManager = (u, code) => !!u.isAdmin || Number(u.effectiveLevel) >= 50 ||
    (room(code)?.created_by !== undefined && String(room(code).created_by) === String(u.id));
  const mayPlay = (u, code) => isManager(u, code) || !!roomTier(code)?.featureGame;
  const isOpenHere = (s, code) => !!room(code) && !!state.openRooms?.get(s.id)?.has(code);
  const toRoom = (code, event, payload) => ctx.io.to(roomKey(code)).emit(event, payload);
  const bot = { id: 0, username: 'Quelvane Bot', avatar: null };
  const announce = (code, content, extra) => {
    const message = storeMessage(state, bot, code, content, undefined, extra);
    toRoom(code, 'new-message', { channelCode: code, message });
    return message;
  };
  // fn(socket, code, plainText) after a chat line has been posted to the room.
  const onChatLine = (fn) => ctx.onEventFilter((s, event, p) => {
    if (event !== 'send-message' || typeof p?.code !== 'string' || typeof p.content !== 'string') return null;
    if (!isOpenHere(s, p.code) || !p.content.trim()) return null;
    setImmediate(() => fn(s, p.code, stripMarkup(p.content)));
    return null;
  });
  return { room, isManager, mayPlay, isOpenHere, toRoom, announce, onChatLine };
}
