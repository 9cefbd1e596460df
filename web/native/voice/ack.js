// Acknowledged requests over a room's socket view: always settle, with the answer or null.
export const ACK_MS = 8000;

export function ack(socket, event, payload, timeoutMs = ACK_MS) {
  return new Promise((resolve) => {
    let done = false;
    const timer = setTimeout(() => { done = true; resolve(null); }, timeoutMs);
    try {
      socket.emit(event, payload, (answer) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        resolve(answer === undefined ? null : answer);
      });
    } catch {
      done = true;
      clearTimeout(timer);
      resolve(null);
    }
  });
}
