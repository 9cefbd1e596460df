#!/usr/bin/env node
// Builds the web client's embedded form: web/ copied to the output folder, web/native/ bundled by
// esbuild into the main client script (js/native.js choosing this window's share: js/main-window.js
// whole, or js/popout.js and its chunks under js/chunks/), the page scripts built from modules
// (tools/page-scripts.cjs), and the Socket.IO client taken from its npm package.
import { build } from 'esbuild';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { withSegmenterMetadata } from './segmenter-model.mjs';
import { featureModules, kindChunks } from './kind-chunks.mjs';
import { writeKindSheets } from './kind-sheets.mjs';
import PAGE_SCRIPTS from './page-scripts.cjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : fallback;
};
const out = path.resolve(opt('out', path.join(root, 'build', 'dist')));
const origins = [opt('origin1', 'http://127.0.0.1:47801'), opt('origin2', 'http://127.0.0.1:47802')];
const gamePages = { raffleHat: opt('raffle-hat', `${origins[1]}/raffle-hat`), bingoCaller: opt('bingo-caller', `${origins[1]}/bingo-caller`) };
// The fallback STUN servers of room voice; the development default stays on loopback.
const stun = opt('stun', 'stun:127.0.0.1:3478').split(',').map((u) => u.trim()).filter(Boolean);
const web = path.join(root, 'web');

// Files under web/ that are sources of the bundle or notes, not assets.
const skip = (rel) => rel.startsWith('native/') || rel === 'native' || rel.endsWith('.md') ||
  rel === 'assets.json' || path.basename(rel).startsWith('.');

function copyTree(dir, rel = '') {
  for (const ent of fs.readdirSync(dir, { withFileTypes: true })) {
    const r = rel ? `${rel}/${ent.name}` : ent.name;
    if (skip(r)) continue;
    const src = path.join(dir, ent.name);
    const dst = path.join(out, r);
    if (ent.isDirectory()) {
      fs.mkdirSync(dst, { recursive: true });
      copyTree(src, r);
    } else if (ent.isFile()) {
      fs.copyFileSync(src, dst);
    }
  }
}

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(path.join(out, 'js'), { recursive: true });
copyTree(web);

fs.copyFileSync(path.join(root, 'node_modules', 'socket.io-client', 'dist', 'socket.io.min.js'),
  path.join(out, 'js', 'socket.io.min.js'));

// One classic script (IIFE) from an entry module under web/native/.
const bundle = (entry, outfile, define = {}) => build({
  entryPoints: [path.join(web, 'native', entry)],
  outfile: path.join(out, 'js', outfile),
  bundle: true,
  format: 'iife',
  target: 'es2020',
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'warning',
  define,
});

// The main client script, an ES module. js/native.js only picks this window's share: the main window,
// which starts every feature, loads the whole client as one file (js/main-window.js: one request and
// one parse, as a cold start needs); a pop-out loads the client split into chunks (js/popout.js), the
// features its kind starts by dynamic import, so that it parses only the chunks its kind reaches.
// Chunk names carry a content hash (shared chunks have no name of their own); the list of them goes
// to .chunks.json, which the asset table's check reads (a dot file is not embedded).
const CHUNKS = 'chunks';
let popoutMeta = null;
if (fs.existsSync(path.join(web, 'native', 'main.js'))) {
  const client = (options) => build({
    bundle: true,
    format: 'esm',
    target: 'es2020',
    charset: 'utf8',
    legalComments: 'none',
    logLevel: 'warning',
    define: {
      __QV_ALLOWED_ORIGINS__: JSON.stringify(origins),
      __QV_GAME_PAGES__: JSON.stringify(gamePages),
      __QV_STUN_FALLBACK__: JSON.stringify(stun),
    },
    ...options,
  });
  await client({ entryPoints: [path.join(web, 'native', 'main.js')], outfile: path.join(out, 'js', 'main-window.js') });
  const r = await client({
    entryPoints: { popout: path.join(web, 'native', 'main.js') },
    outdir: path.join(out, 'js'),
    entryNames: '[name]',
    chunkNames: `${CHUNKS}/[name]-[hash]`,
    splitting: true,
    metafile: true,
  });
  const keys = Object.keys(r.metafile.outputs).map((f) => `/${path.relative(out, path.resolve(root, f)).split(path.sep).join('/')}`);
  const chunks = keys.filter((k) => k.startsWith(`/js/${CHUNKS}/`)).sort();
  fs.writeFileSync(path.join(out, '.chunks.json'), `${JSON.stringify(chunks, null, 2)}\n`);
  popoutMeta = r.metafile;
  fs.writeFileSync(path.join(out, 'js', 'native.js'), [
    '// Loads this window\'s share of the client: the whole of it in the main window, its kind\'s chunks in a pop-out.',
    'if (new URLSearchParams(location.search).get("popout") === null) import("./main-window.js");',
    'else import("./popout.js");',
    '',
  ].join('\n'));
}
// The digests of the segmentation library and model the call engine may load: the pinned npm files,
// served by the chat server under the same paths (the model with its metadata added).
const SEGMENTER_FILES = {
  module: '@mediapipe/tasks-vision/vision_bundle.mjs',
  loader: '@mediapipe/tasks-vision/wasm/vision_wasm_internal.js',
  wasm: '@mediapipe/tasks-vision/wasm/vision_wasm_internal.wasm',
  model: '@mediapipe/selfie_segmentation/selfie_segmentation.tflite',
};
function segmenterFile(rel) {
  const bytes = fs.readFileSync(path.join(root, 'node_modules', rel));
  return rel === SEGMENTER_FILES.model ? withSegmenterMetadata(bytes) : bytes;
}
const segmenterFiles = Object.fromEntries(Object.entries(SEGMENTER_FILES).map(([k, rel]) => [k, {
  path: `vendor/${rel}`,
  sha256: crypto.createHash('sha256').update(segmenterFile(rel)).digest('hex'),
}]));

// The page scripts built from modules (tools/page-scripts.cjs), each into its classic file name with its
// one global, so that they share the client's helpers (escaping, element builders, requests, the
// framework door) instead of copying them; the call engine's build-time constants by its entry.
const PAGE_DEFINES = {
  'calls/page.js': {
    __QV_SEGMENTER_FILES__: JSON.stringify(segmenterFiles), __QV_STUN_FALLBACK__: JSON.stringify(stun),
  },
};
await Promise.all(PAGE_SCRIPTS.map(({ entry, out: file }) => bundle(entry, file, PAGE_DEFINES[entry] || {})));

// Each pop-out kind's style sheet (tools/kind-sheets.mjs), from what the kind keeps of the page and the
// code it can load: its share of the split client, the page scripts of its kind (kind-table.js) and the
// framework's page script. Listed in .kind-sheets.json for the asset table's check, like the chunks.
if (popoutMeta) {
  const native = path.join(web, 'native');
  const { POPOUT_KINDS } = await import(path.join(native, 'host', 'window-kind.js'));
  const { featuresOf } = await import(path.join(native, 'kind-starts.js'));
  const { sectionsDropped } = await import(path.join(native, 'page-sections.js'));
  const { pageScriptsOf } = await import(path.join(native, 'kind-table.js'));
  const pageHtml = fs.readFileSync(path.join(out, 'index.html'), 'utf8');
  const read = (f) => fs.readFileSync(f, 'utf8');
  const frameworkJs = path.join(root, 'src', 'framework', 'js');
  const frameworkCode = fs.readdirSync(frameworkJs).filter((f) => f.endsWith('.js')).map((f) => read(path.join(frameworkJs, f)));
  const features = featureModules(path.join(native, 'kind-starts.js'));
  const codeOf = (kind) => [...frameworkCode, ...pageScriptsOf(kind).map(({ src }) => read(path.join(out, src))), ...kindChunks({
    metafile: popoutMeta, root, entry: path.join(native, 'main.js'), kindStarts: path.join(native, 'kind-starts.js'),
    features, starts: featuresOf(kind).map(([name]) => name),
  }).map(read)].join('\n');
  const sheets = writeKindSheets({ out, knownKinds: POPOUT_KINDS, pageHtml, droppedOf: sectionsDropped, codeOf });
  fs.writeFileSync(path.join(out, '.kind-sheets.json'), `${JSON.stringify(sheets, null, 2)}\n`);
}
