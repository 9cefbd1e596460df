// Module hooks that log every module this process loads, so the seam census reads exactly the code a
// window kind runs. Registered by census-window.mjs; a message on the port asks for the list.
const loaded = new Set();

export async function initialize({ port }) {
  port.on('message', () => port.postMessage([...loaded]));
  port.unref();
}

export async function resolve(specifier, context, next) {
  const r = await next(specifier, context);
  if (r.url.startsWith('file:')) loaded.add(r.url);
  return r;
}
