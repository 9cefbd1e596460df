// The encryption page script's key store (`QirnChatE2E` of /js/e2e.js), read where the page loaded it.

// The key store's class, or null on a page without the script.
export const keyStore = () => globalThis.QirnChatE2E ?? null;

// Whether a text is a sealed message of a version the key store reads.
export const isEnvelope = (text) => typeof text === 'string' && !!keyStore()?.isEncrypted?.(text);

// Forgets the wrap secret this window kept for the signed-in user.
export const forgetWrap = () => keyStore()?.forgetWrap?.();
