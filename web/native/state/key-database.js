// The browser database that holds a user's encryption keys: the key store opens it, and deleting
// the account removes it, so both must name it alike.

// "zomel_e2e_" and the name in lower case, every character outside a-z, 0-9 and "_" written as
// "-{hex}-"; "zomel_e2e" without a name.
export function keyDatabaseName(username) {
  if (typeof username !== 'string' || !username) return 'zomel_e2e';
  let out = '';
  for (const ch of username.toLowerCase()) out += /[a-z0-9_]/.test(ch) ? ch : `-${ch.codePointAt(0).toString(16)}-`;
  return `zomel_e2e_${out}`;
}
