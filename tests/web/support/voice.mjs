// One room voice engine in jsdom over a fake shared socket and the fake media layer, with helpers
// to play the server and to read what the engine sent.
import { mock } from 'node:test';
import { installDom } from './dom.mjs';
import { FakeSocket } from './fake-socket.mjs';
import { fakeMediaLayer, resetFakes } from './fake-rtc.mjs';
import { iceCache } from '../../../web/native/voice/ice-servers.js';
import { useMedia } from '../../../web/native/voice/media.js';
import { RoomVoice } from '../../../web/native/voice/room-voice.js';
import { RoomSocket } from '../../../web/native/rooms/room-socket.js';

// fetch answers for /api/ice-servers: a list of ({ status, body } | 'throw' | 'hang').
export function iceRoute(answers = []) {
  const calls = [];
  globalThis.fetch = async (url, init) => {
    calls.push({ url, init });
    const next = answers.length ? answers.shift() : { status: 200, body: { iceServers: [{ urls: 'stun:127.0.0.1:3478' }] } };
    if (next === 'throw') throw new TypeError('network down');
    if (next === 'hang') return new Promise(() => {});
    return { ok: next.status >= 200 && next.status < 300, status: next.status,
      json: async () => { if (next.raw !== undefined) throw new SyntaxError('not JSON'); return next.body; } };
  };
  return calls;
}

export function resetIce() {
  Object.assign(iceCache, { list: null, at: 0, inFlight: null });
}

export function enableTimers() {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
}

// options: { selfId, code, token, html, local (storage seeded before the engine starts) }
export function voiceWorld({ selfId = 1, code = 'lobby', token = 'tok', html, local = {} } = {}) {
  installDom(html ? { html } : { html: '<!DOCTYPE html><html><body></body></html>' });
  if (token) sessionStorage.setItem('zomel_token', token);
  for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
  resetFakes();
  const layer = fakeMediaLayer(document);
  useMedia(layer);
  const shared = new FakeSocket('http://127.0.0.1', {});
  shared.connected = true;
  const v = new RoomVoice(new RoomSocket(shared, code));
  v.localUserId = selfId;
  const server = (event, payload) => shared.fire(event, { channelCode: code, ...payload });
  const sent = (event) => shared.emitted.filter((e) => e.event === event);
  const answer = (event, reply, at = -1) => {
    const list = sent(event);
    const e = list.at(at);
    if (!e?.ack) throw new Error(`no acknowledged ${event}`);
    e.ack(reply);
  };
  return { v, shared, layer, server, sent, answer, code };
}

export const user = (id, extra = {}) => ({ id, username: `user${id}`, display_name: `User ${id}`, ...extra });
