// The segmentation library and model of the call window's blur, served from the pinned npm packages
// under /vendor/@mediapipe/ (the model with the metadata the library reads). state.script.segmenterTamper (a Set of paths) flips a byte of those;
// commands.vendorFetches(path) counts the requests for one file.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { withSegmenterMetadata } from '../../../tools/segmenter-model.mjs';

const packages = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'node_modules', '@mediapipe');
const TYPES = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.wasm': 'application/wasm' };

export function register(ctx) {
  const { state } = ctx;
  state.script.segmenterTamper ??= new Set();
  ctx.route('GET', /^\/vendor\/@mediapipe\/(?<rest>.+)$/, ({ url, params }) => {
    const file = path.resolve(packages, params.rest);
    if (!file.startsWith(packages + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return { status: 404, body: { error: 'Not found' } };
    let bytes = fs.readFileSync(file);
    if (file.endsWith('.tflite')) bytes = withSegmenterMetadata(bytes);
    if (state.script.segmenterTamper.has(url.pathname)) {
      bytes = Buffer.from(bytes);
      bytes[bytes.length >> 1] ^= 0x01;
    }
    return { status: 200, raw: bytes, headers: { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' } };
  });
  Object.assign(ctx.commands, {
    vendorFetches: (p) => ctx.log.filter((e) => e.kind === 'http' && e.path === p).length,
  });
}
