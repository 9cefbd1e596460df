// Every rights question of a room: who sees the owner, game and moderation controls, who may set the
// topic, edit the greeter, restrict cameras, change the type and name, and read the logs. The server
// decides in the end; these only choose what to show.
import { canScreenShare, catalogLookup, roomFeature, userFeature } from '../net/catalogues.js';
import { clientState } from '../state/client-state.js';
import { channelOf } from './room-registry.js';
import { idKey, roomStore } from './room-state.js';

// An administrator passes every permission test; otherwise the name itself or "*".
export const hasPermission = (me, name) => !!me?.isAdmin || (Array.isArray(me?.permissions) &&
  me.permissions.some((p) => p === '*' || p === name || p?.name === '*' || p?.name === name));

// Posting an announcement from the composer and rescinding one from its card.
export const mayAnnounce = (me = clientState.me) => hasPermission(me, 'announcement');

export const levelOf = (me) => Number(me?.effectiveLevel) || 0;

const same = (a, b) => idKey(a) !== null && idKey(a) === idKey(b);

// The room roles of one user: Kapitan (the creator), Kagawad (senior enforcer), Tanod (enforcer).
export function rolesOf({ userId, createdBy, enforcers, seniorEnforcers }) {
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
  const level = levelOf(me);
  const { kapitan: creator, kagawad: senior, tanod: enforcer } = rolesOf({ userId: me?.id, createdBy, enforcers, seniorEnforcers });
  const staffish = admin || level >= 30;
  const renameEntry = roomTier ? catalogLookup('room', roomTier) : null;
  return {
    admin, creator, senior, enforcer, level,
    roomOptions: admin || creator || senior || level >= 50,
    nttButton: admin || creator || senior || enforcer || level >= 30,
    triviaButton: admin || creator || senior || level >= 30,
    setTopic: admin || creator || enforcer || hasPermission(me, 'set_channel_topic'),
    // One rule for the menu item and the dialog.
    greeter: admin || creator || senior || hasPermission(me, 'create_channel'),
    gameHost: admin || level >= 50 || creator,
    cameraRestrict: admin || level >= 50 || creator || enforcer,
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
