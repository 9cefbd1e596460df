// Comparing ids that come as numbers or texts from the server, storage and window queries.

// Whether both are the same id; an empty or missing id never matches, not even another empty one.
export const sameId = (a, b) => present(a) && present(b) && String(a) === String(b);

const present = (v) => v !== undefined && v !== null && v !== '';
