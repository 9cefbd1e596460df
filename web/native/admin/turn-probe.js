// The TURN relay probe: a peer connection with the server's ICE servers gathers candidates until
// gathering ends, a relay candidate appears or 12 s pass; the verdict is one of three texts.
const PROBE_MS = 12000;

function candidateFacts(c) {
  const line = String(c?.candidate || '');
  const type = c?.type || (/ typ (\w+)/.exec(line) || [])[1] || '';
  const protocol = (c?.protocol || (/ (udp|tcp) /i.exec(line) || [])[1] || '').toLowerCase();
  const parts = line.split(' ');
  return { type, protocol, address: c?.address || c?.ip || parts[4] || '', port: c?.port || Number(parts[5]) || 0 };
}

function iceErrorText(e) {
  return `ICE error ${e?.errorCode ?? ''}${e?.errorText ? ` (${e.errorText})` : ''}${e?.url ? ` @ ${e.url}` : ''}`;
}

// Resolves { candidates, errors }; RTC: the peer connection constructor.
export function gatherCandidates(iceServers, { RTC = globalThis.RTCPeerConnection, timeoutMs = PROBE_MS } = {}) {
  if (typeof RTC !== 'function') return Promise.reject(new Error('RTCPeerConnection unavailable: this platform has no WebRTC'));
  return new Promise((resolve, reject) => {
    let pc;
    try { pc = new RTC({ iceServers, iceTransportPolicy: 'all' }); } catch (e) { reject(new Error(`RTCPeerConnection unavailable: ${e.message}`)); return; }
    const candidates = [];
    const errors = [];
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      try { pc.close(); } catch { /* closed already */ }
      resolve({ candidates, errors });
    };
    const timer = setTimeout(finish, timeoutMs);
    pc.onicecandidate = (e) => {
      if (!e.candidate) { finish(); return; }
      const f = candidateFacts(e.candidate);
      candidates.push(f);
      if (f.type === 'relay') finish();
    };
    pc.onicecandidateerror = (e) => errors.push(iceErrorText(e));
    pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete') finish(); };
    try {
      pc.createDataChannel('probe');
      pc.createOffer().then((o) => pc.setLocalDescription(o)).catch((e) => { if (!done) { done = true; clearTimeout(timer); try { pc.close(); } catch { /* */ } reject(e); } });
    } catch (e) {
      done = true;
      clearTimeout(timer);
      reject(e);
    }
  });
}

export function probeVerdict({ candidates, errors }, mode) {
  const relay = candidates.find((c) => c.type === 'relay');
  const firstError = errors[0] ? `\n${errors[0]}` : '';
  if (relay) return { ok: true, text: `✓ TURN relay works (${mode} auth). Relay candidate ${relay.address || 'received'}:${relay.port}.` };
  if (candidates.some((c) => c.type === 'srflx')) {
    return { ok: false, text: `✗ Server answered (STUN reply) but TURN allocation failed — usually a wrong username / password / secret.${firstError}` };
  }
  return { ok: false, text: `✗ No answer from the TURN server. It may be offline, the URL/port wrong, or blocked on this network.${firstError}` };
}
