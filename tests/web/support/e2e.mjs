// QirnChatE2E in node: Web Crypto and fake-indexeddb behind the globals the key store uses, and a
// scripted socket that plays the key events of the server.
import 'fake-indexeddb/auto';
import { QirnChatE2E } from '../../../web/native/dm/qirn-chat-e2e.js';

// The class where the client's modules look for the page script's global.
export function loadE2E() {
  if (!globalThis.QirnChatE2E) globalThis.QirnChatE2E = QirnChatE2E;
  return globalThis.QirnChatE2E;
}

// The key store of one account on the server. script: per event, 'silent' (never answered), a
// function (payload, socket) returning the answer payload, or nothing for the standard answer.
export class KeyServer {
  constructor({ backup = null, publicKey = null, partners = {}, script = {} } = {}) {
    this.backup = backup;
    this.publicKey = publicKey;
    this.partners = partners;  // user id -> public key
    this.script = script;
    this.uploads = [];
    this.published = [];
  }

  socket() {
    const server = this;
    const handlers = new Map();
    const s = {
      connected: true,
      emitted: [],
      on(event, fn) {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event).add(fn);
        return s;
      },
      off(event, fn) {
        handlers.get(event)?.delete(fn);
        return s;
      },
      listenerCount: (event) => handlers.get(event)?.size || 0,
      fire(event, payload) {
        for (const fn of [...(handlers.get(event) || [])]) fn(payload);
      },
      emit(event, payload) {
        s.emitted.push({ event, payload });
        queueMicrotask(() => server.answer(s, event, payload));
        return s;
      },
    };
    return s;
  }

  answer(s, event, payload) {
    const scripted = this.script[event];
    if (scripted === 'silent') return;
    const reply = (name, data) => s.fire(name, data);
    if (typeof scripted === 'function') {
      const out = scripted(payload, s);
      if (out !== undefined) reply(out.event, out.data);
      return;
    }
    if (event === 'get-encrypted-key') reply('encrypted-key-result', this.backup || { encryptedKey: null, salt: null });
    else if (event === 'store-encrypted-key') {
      this.uploads.push(payload);
      this.backup = payload;
      reply('encrypted-key-stored', { success: true });
    } else if (event === 'publish-public-key') {
      this.published.push(payload);
      if (this.publicKey && this.publicKey.x !== payload.jwk.x && !payload.force) {
        reply('public-key-conflict', { existing: this.publicKey });
      } else {
        this.publicKey = payload.jwk;
        reply('public-key-published', {});
      }
    } else if (event === 'get-public-key') {
      reply('public-key-result', { userId: payload.userId, jwk: this.partners[payload.userId] ?? null });
    }
  }
}

let dbCount = 0;
// A user name whose key database no other test has touched.
export const freshUser = (prefix = 'user') => `${prefix}${++dbCount}_${process.pid}`;
