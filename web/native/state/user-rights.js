// A user's rights as the server's records carry them: permissions, the effective level, role levels and staff.
// Every layer from here up builds what it shows on these (the perks of the own tier on them in net/catalogues.js);
// the server decides in the end.

const isAdmin = (me) => !!me?.isAdmin;

// A permission is a name or a record with one; anything else names nothing.
export const permissionName = (p) => (typeof p === 'string' ? p : (p && typeof p.name === 'string' ? p.name : ''));

const permissionNames = (me) => (Array.isArray(me?.permissions) ? me.permissions : [])
  .map(permissionName).filter(Boolean);

// The record's own list: the name or "*", which stands for every permission. Administrators get no pass here,
// for the rules that name them beside the permission's holders.
export const holdsPermissionItself = (me, name) => permissionNames(me).some((p) => p === name || p === '*');

// An administrator has every permission.
export const hasPermission = (me, name) => isAdmin(me) || holdsPermissionItself(me, name);

// A permission whose name begins with the prefix (a family such as "create_channel" and its counted forms);
// "*" names no family.
export const hasPermissionStartingWith = (me, prefix) => isAdmin(me) ||
  permissionNames(me).some((p) => p.startsWith(prefix));

// The effective level; a record without a number has level 0.
export const levelOf = (me) => Number(me?.effectiveLevel) || 0;

// The highest level among a record's roles, 0 without any.
export const roleLevelOf = (m) => (Array.isArray(m?.roles) ? m.roles : [])
  .reduce((top, r) => Math.max(top, Number(r?.level) || 0), 0);

// The effective level when the record carries one (0 included), else the highest role level.
export function levelOrRoleLevel(me) {
  const v = me?.effectiveLevel;
  return v !== null && v !== '' && Number.isFinite(Number(v)) ? Number(v) : roleLevelOf(me);
}

// An administrator stands at every level.
export const atLevel = (me, min) => isAdmin(me) || levelOf(me) >= min;

// Administrators and developers.
export const isStaff = (me) => isAdmin(me) || !!me?.isDev;
