// The page's person segmenter: the library and model fetched once from the configured location,
// each checked against its build-time SHA-256 before it is used from a blob address.
const SEGMENTER_FILES = typeof __QV_SEGMENTER_FILES__ !== 'undefined' ? __QV_SEGMENTER_FILES__ : null;

const fetched = new Map();  // path -> Promise<ArrayBuffer>; only a file that failed its digest stays refused
let loading = null;

const hex = (buf) => [...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join('');

export async function verifiedBytes(base, file) {
  if (!fetched.has(file.path)) {
    const p = (async () => {
      const res = await fetch(new URL(file.path, base).href, { credentials: 'omit', cache: 'no-store' });
      if (!res.ok) throw new Error(`fetch ${file.path} ${res.status}`);
      const bytes = await res.arrayBuffer();
      const digest = hex(await crypto.subtle.digest('SHA-256', bytes));
      if (digest !== file.sha256) throw Object.assign(new Error(`digest mismatch for ${file.path}`), { refused: true });
      return bytes;
    })();
    fetched.set(file.path, p);
    // A network that failed or a server that refused may do better next time; other bytes never will.
    p.catch((e) => { if (!e.refused && fetched.get(file.path) === p) fetched.delete(file.path); });
  }
  return fetched.get(file.path);
}

export function personIndex(labels) {
  const list = Array.isArray(labels) ? labels : [];
  const i = list.findIndex((l) => /person|human|selfie|foreground/i.test(String(l)));
  if (i >= 0) return i;
  return list.length > 1 ? 1 : 0;
}

const blobUrl = (bytes, type) => URL.createObjectURL(new Blob([bytes], { type }));

// Resolves { segmenter, person } or rejects; a failure lets a later call try again.
export function loadSegmenter({ base, files = SEGMENTER_FILES, trace = () => {} } = {}) {
  if (loading) return loading;
  loading = (async () => {
    if (!base || !files) throw new Error('no segmenter location');
    const [mod, loader, wasm, model] = await Promise.all(['module', 'loader', 'wasm', 'model'].map((k) => verifiedBytes(base, files[k])));
    const vision = await import(/* webpackIgnore: true */ blobUrl(mod, 'text/javascript'));
    const fileset = { wasmLoaderPath: blobUrl(loader, 'text/javascript'), wasmBinaryPath: blobUrl(wasm, 'application/wasm') };
    const options = (delegate) => ({
      baseOptions: { modelAssetBuffer: new Uint8Array(model), delegate },
      runningMode: 'VIDEO', outputConfidenceMasks: true, outputCategoryMask: false,
    });
    let segmenter;
    try {
      segmenter = await vision.ImageSegmenter.createFromOptions(fileset, options('GPU'));
    } catch (e) {
      trace(`segmenter GPU failed ${e?.message || e}`);
      segmenter = await vision.ImageSegmenter.createFromOptions(fileset, options('CPU'));
    }
    let labels = [];
    try { labels = segmenter.getLabels?.() || []; } catch { /* unlabelled model */ }
    trace(`segmenter ready labels=${JSON.stringify(labels)}`);
    return { segmenter, person: personIndex(labels) };
  })();
  loading.catch((e) => { trace(`segmenter failed ${e?.message || e}`); loading = null; });
  return loading;
}
