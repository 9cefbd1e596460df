// The acknowledged emit under every request over a socket or a room's view of one: it always settles.
export const ACK_TIMEOUT_MS = 8000;

// { answered, answer, timedOut }: answered once the other side called back within the time (answer is
// whatever it sent, undefined included); timedOut when it did not; neither when the emit itself threw.
// A late answer is dropped.
export function emitAck(socket, event, payload, timeoutMs = ACK_TIMEOUT_MS) {
  return new Promise((resolve) => {
    let done = false;
    const settle = (result) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve(result);
    };
    const timer = setTimeout(() => settle({ answered: false, answer: undefined, timedOut: true }), timeoutMs);
    const onAnswer = (answer) => settle({ answered: true, answer, timedOut: false });
    try {
      // Without a payload nothing goes in its place: the wire would carry a null the server reads as one.
      if (payload === undefined) socket.emit(event, onAnswer);
      else socket.emit(event, payload, onAnswer);
    } catch {
      settle({ answered: false, answer: undefined, timedOut: false });
    }
  });
}
