// The call guard around seams, hooks and page scripts whose failure must not stop the caller.

// fn(...args), or undefined when it throws. A promise it returns comes back as one that never rejects:
// its value, or undefined with the failure logged, so an awaiting caller goes on and no rejection is lost.
export function safe(fn, ...args) {
  let r;
  try {
    r = fn(...args);
  } catch (e) {
    console.error(e);
    return undefined;
  }
  if (r && typeof r.then === 'function') {
    return Promise.resolve(r).catch((e) => {
      console.error(e);
      return undefined;
    });
  }
  return r;
}
