// The query parameters of a pop-out page, read once per window; outside values stay plain text and
// colours pass a check before any style may use them.
import { hexColour } from '../util/colour.js';

export function readPopoutQuery(search = typeof location === 'undefined' ? '' : location.search) {
  const q = new URLSearchParams(search);
  const text = (name, fallback = '') => q.get(name) ?? fallback;
  return {
    kind: q.get('popout'),
    code: text('code'),
    targetUserId: text('targetUserId'),
    title: text('title'),
    name: text('name'),
    color: hexColour(q.get('color')),
    avatar: text('avatar'),
    buzz: q.get('buzz') === '1',
    buzzFrom: text('buzzFrom'),
    buzzUser: text('buzzUser'),
    giftKind: text('giftKind', 'color') || 'color',
    tier: text('tier'),
    bal: text('bal', '0') || '0',
    room: text('room'),
    tab: text('tab'),
    crown: text('crown'),
    subTier: text('subTier'),
    mode: text('mode'),
    invitationId: text('invitationId'),
    channelId: text('channelId'),
    channelName: text('channelName'),
    inviterUsername: text('inviterUsername'),
    start: q.get('start') === '1',
  };
}
