// Acknowledged requests over a room's socket view: always settle, with the answer or null.
export const ACK_MS = 8000;

export function ack(socket, event, payload, timeoutMs = ACK_MS) {
  return new Promise((resolve) => {
    let done = false;
    const timer = setTimeout(() => { done = true; resolve(null); }, timeoutMs);
    const onAnswer = (answer) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve(answer === undefined ? null : answer);
    };
    try {
      // Without a payload nothing goes in its place: the wire would carry a null the server reads as one.
      if (payload === undefined) socket.emit(event, onAnswer);
      else socket.emit(event, payload, onAnswer);
    } catch {
      done = true;
      clearTimeout(timer);
      resolve(null);
    }
  });
}
