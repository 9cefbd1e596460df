// The one rights check of the test server's administration: staff or the named permission, plus
// outranking for acts on a member; the refusal texts every route and event gives.
export const DENIED = 'Permission denied';

export const isStaff = (u) => !!u?.isAdmin || !!u?.isDev;
export const levelOf = (u) => (u?.isAdmin ? 100 : Number(u?.effectiveLevel) || 0);
export const holds = (u, perm) => isStaff(u) || (Array.isArray(u?.permissions) &&
  u.permissions.some((p) => p === '*' || p === perm || p?.name === '*' || p?.name === perm));
export const bestRole = (u) => (Array.isArray(u?.roles) ? u.roles : []).reduce((b, r) => Math.max(b, Number(r?.level) || 0), 0);

// May the actor act on the target: administrators on everyone else, nobody on an administrator,
// others only on members of a lower level.
export function outranks(actor, target) {
  if (!actor || !target || actor.id === target.id) return false;
  if (actor.isAdmin) return true;
  if (target.isAdmin) return false;
  return levelOf(actor) > Math.max(levelOf(target), bestRole(target));
}

// perm: null for staff only. target: the member acted on, when there is one.
export function allowed(user, perm, target) {
  if (!user) return false;
  if (!(perm ? holds(user, perm) : isStaff(user))) return false;
  return target ? outranks(user, target) : true;
}

export const refusedAck = () => ({ success: false, error: DENIED });
export const refusedRoute = () => ({ status: 403, body: { error: DENIED } });
