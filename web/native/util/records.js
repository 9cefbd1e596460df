// Telling a record from outside (a payload, a stored value, an answer) from anything else.

// A plain object with fields: not null, not a list, not a primitive.
export const isRecord = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
