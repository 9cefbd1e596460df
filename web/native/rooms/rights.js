// Every rights question of a room: who sees the owner, game and moderation controls, who may set the
// topic, edit the greeter, restrict cameras, change the type and name, and read the logs. The server
// decides in the end; these only choose what to show.
import { atLevel, hasPermission } from '../state/user-rights.js';
import { canScreenShare, catalogLookup, roomFeature, userFeature } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { channelOf } from './room-registry.js';
import { idKey, roomStore } from './room-state.js';

// Posting an announcement from the composer and rescinding one from its card.
export const mayAnnounce = (me = clientState.me) => hasPermission(me, 'announcement');

const same = (a, b) => idKey(a) !== null && idKey(a) === idKey(b);

// The room roles of one user: Kapitan (the creator), Kagawad (senior enforcer), Tanod (enforcer).
function rolesOf({ userId, createdBy, enforcers, seniorEnforcers }) {
  const id = idKey(userId);
  return {
    kapitan: same(userId, createdBy),
    kagawad: id !== null && !!seniorEnforcers?.has(id),
    tanod: id !== null && !!enforcers?.has(id),
  };
}

// Pure: me, the room's creator and role lists, whether it is a sub-room, the room subscription tier.
export function rightsOf({ me, createdBy, enforcers = new Set(), seniorEnforcers = new Set(), subRoom = false,
  roomTier = null, ownerTier = null, features = {} }) {
  const admin = !!me?.isAdmin;
  const { kapitan: creator, kagawad: senior, tanod: enforcer } = rolesOf({ userId: me?.id, createdBy, enforcers, seniorEnforcers });
  const staffish = atLevel(me, 30);
  const renameEntry = roomTier ? catalogLookup('room', roomTier) : null;
  return {
    admin, creator, senior, enforcer,
    roomOptions: creator || senior || atLevel(me, 50),
    nttButton: creator || senior || enforcer || staffish,
    triviaButton: creator || senior || staffish,
    setTopic: admin || creator || enforcer || hasPermission(me, 'set_channel_topic'),
    // One rule for the menu item and the dialog.
    greeter: admin || creator || senior || hasPermission(me, 'create_channel'),
    gameHost: atLevel(me, 50) || creator,
    cameraRestrict: atLevel(me, 50) || creator || enforcer,
    roomType: (admin || creator) && !subRoom,
    rename: creator && !subRoom && !!renameEntry?.canRename,
    logs: admin || creator,
    // Features of the toolbar: administrators, level 30 and more, or the user's own tier.
    screen: !!features.screen,
    karaoke: staffish || !!features.karaoke,
    ytmusic: staffish || !!features.ytmusic,
    games: staffish || (!!ownerTier && roomFeature(ownerTier, 'featureGame')),
  };
}

// The rights of the signed-in user in a room, from the client state and the room's store.
export function roomRights(code, me = clientState.me) {
  const ch = channelOf(code) || {};
  const s = roomStore(code);
  return rightsOf({
    me, createdBy: ch.created_by, enforcers: s.enforcers, seniorEnforcers: s.seniorEnforcers,
    subRoom: !!ch.parent_channel_id, roomTier: clientState.subscriptions.room?.tier ?? null, ownerTier: ch.owner_sub_tier ?? null,
    features: { screen: canScreenShare(me), karaoke: userFeature('featureKaraoke'), ytmusic: userFeature('featureYtmusic') },
  });
}

export const memberRoles = (code, userId) => {
  const s = roomStore(code);
  return rolesOf({ userId, createdBy: channelOf(code)?.created_by, enforcers: s.enforcers, seniorEnforcers: s.seniorEnforcers });
};
