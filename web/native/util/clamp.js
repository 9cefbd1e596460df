// A number held between two bounds.
export const clamp = (value, lo, hi) => Math.max(lo, Math.min(hi, value));
