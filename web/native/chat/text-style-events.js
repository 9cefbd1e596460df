// The chat text style's share of the client: the font loader seam, the font faces
// of the built-in fonts at start and again when the server's fonts change, and names recoloured when
// a subscription colour changes.
import { provide, seams } from '../core/seams.js';
import { onServerEvent } from '../net/events/features.js';
import { clientState } from '../state/client-state.js';
import { hexColour } from '../util/colour.js';
import { sameId } from '../util/ids.js';
import { loadChatFonts, writeFontFaces } from './text-style.js';

// Every shown author name and role badge of that user, in rooms and in conversations, takes the
// colour at once.
export function recolourUser(userId, colour, root = document) {
  const id = String(userId).replace(/["\\]/g, '');
  const names = [`.message[data-user-id="${id}"] .message-author`, `.message[data-user-id="${id}"] .message-role-badge`,
    `.dm-float-msg-wrap[data-user-id="${id}"] .dm-float-msg-name`];
  for (const el of root.querySelectorAll(names.join(', '))) el.style.color = colour;
}

function onSubUpdated(p) {
  if (!p || typeof p !== 'object' || p.userId === undefined) return;
  const colour = hexColour(p.subColor) || null;
  const tier = p.subTier ?? null;
  // The table has stored it on the own record already.
  if (sameId(clientState.me?.id, p.userId)) seams.onMyColorChanged();
  for (const code of seams.openRoomCodes()) {
    const member = seams.roomMember(code, p.userId);
    if (!member) continue;
    member.subColor = colour;
    member.subTier = tier;
    seams.renderMemberList(code);
  }
  if (colour) recolourUser(p.userId, colour);
}

export function startTextStyle() {
  provide({ loadChatFonts });
  writeFontFaces();
  onServerEvent('user-sub-updated', onSubUpdated);
  // Every window writes with the chat fonts (rooms, conversations, the formatting menus, the font
  // manager's previews): a change of the catalogue reaches them all.
  onServerEvent('fonts-updated', () => loadChatFonts());
}
