// The selfie segmentation model as the segmenter library reads it: the npm model carries no
// metadata, and the library needs the input's normalisation ([0, 255] to [0, 1]) from a
// "TFLITE_METADATA" entry. This adds that entry without touching the model's graph or weights.
import * as flatbuffers from 'flatbuffers';

// The metadata flatbuffer: one subgraph whose one input is an RGB image normalised by mean 0, std 255.
function metadataBytes() {
  const b = new flatbuffers.Builder(512);
  const floats = (v) => { b.startVector(4, 1, 4); b.addFloat32(v); return b.endVector(); };
  const mean = floats(0);
  const std = floats(255);
  b.startObject(2);  // NormalizationOptions { mean, std }
  b.addFieldOffset(0, mean, 0);
  b.addFieldOffset(1, std, 0);
  const norm = b.endObject();
  b.startObject(2);  // ProcessUnit { options_type, options }
  b.addFieldInt8(0, 1, 0);  // NormalizationOptions
  b.addFieldOffset(1, norm, 0);
  const unit = b.endObject();
  b.startObject(2);  // ImageProperties { color_space }
  b.addFieldInt8(0, 1, 0);  // RGB
  const image = b.endObject();
  b.startObject(3);  // Content { content_properties_type, content_properties, range }
  b.addFieldInt8(0, 2, 0);  // ImageProperties
  b.addFieldOffset(1, image, 0);
  const content = b.endObject();
  b.startVector(4, 1, 4);
  b.addOffset(unit);
  const unitList = b.endVector();
  const inName = b.createString('image');
  b.startObject(7);  // TensorMetadata { name, description, dimension_names, content, process_units, ... }
  b.addFieldOffset(0, inName, 0);
  b.addFieldOffset(3, content, 0);
  b.addFieldOffset(4, unitList, 0);
  const input = b.endObject();
  const outName = b.createString('segmentation');
  b.startObject(7);
  b.addFieldOffset(0, outName, 0);
  const output = b.endObject();
  const one = (off) => { b.startVector(4, 1, 4); b.addOffset(off); return b.endVector(); };
  const inputs = one(input);
  const outputs = one(output);
  b.startObject(5);  // SubGraphMetadata { name, description, input_tensor_metadata, output_tensor_metadata, ... }
  b.addFieldOffset(2, inputs, 0);
  b.addFieldOffset(3, outputs, 0);
  const sub = b.endObject();
  const subs = one(sub);
  const name = b.createString('selfie segmentation');
  const parser = b.createString('1.0.0');
  b.startObject(8);  // ModelMetadata { name, ..., subgraph_metadata (3), ..., min_parser_version (7) }
  b.addFieldOffset(0, name, 0);
  b.addFieldOffset(3, subs, 0);
  b.addFieldOffset(7, parser, 0);
  const root = b.endObject();
  b.finish(root, 'M001');
  return Buffer.from(b.asUint8Array());
}

// Reads a table's fields: slot -> absolute position of the field, or undefined.
function fields(buf, table) {
  const vt = table - buf.readInt32LE(table);
  const vtSize = buf.readUInt16LE(vt);
  const out = [];
  for (let slot = 0; 4 + slot * 2 < vtSize; slot++) {
    const o = buf.readUInt16LE(vt + 4 + slot * 2);
    out[slot] = o ? table + o : undefined;
  }
  return out;
}
const target = (buf, at) => at + buf.readUInt32LE(at);
function offsetsVector(buf, at) {
  if (at === undefined) return [];
  const v = target(buf, at);
  const n = buf.readUInt32LE(v);
  return Array.from({ length: n }, (_, i) => target(buf, v + 4 + i * 4));
}

// The model with a new root table in front: the same graph, operators and buffers, plus the metadata
// buffer and its "TFLITE_METADATA" entry. Flatbuffer offsets only point forward, so the new parts sit
// between the header and the old content (which shifts as one block) or after it.
export function withSegmenterMetadata(model) {
  const buf = Buffer.from(model);
  if (buf.toString('latin1', 4, 8) !== 'TFL3') throw new Error('not a TFLite model');
  const root = target(buf, 0);
  const f = fields(buf, root);
  if (offsetsVector(buf, f[6]).length) return buf;  // already carries metadata
  const meta = metadataBytes();
  const oldBuffers = offsetsVector(buf, f[4]);

  const HEAD = 8;
  // Room for the new tables, a multiple of 16 so the old block keeps its alignment.
  const insertSize = Math.ceil((160 + 4 * (oldBuffers.length + 1)) / 16) * 16;
  const shift = insertSize;
  const tailStart = HEAD + insertSize + (buf.length - HEAD);
  const tailPad = (16 - ((tailStart + 4) % 16)) % 16;
  const out = Buffer.alloc(tailStart + tailPad + 4 + meta.length + 4);
  buf.copy(out, 0, 0, HEAD);
  buf.copy(out, HEAD + insertSize, HEAD);
  const moved = (abs) => abs + shift;
  const metaVector = tailStart + tailPad;
  out.writeUInt32LE(meta.length, metaVector);
  meta.copy(out, metaVector + 4);

  let at = HEAD;
  const align = (n) => { at = Math.ceil(at / n) * n; };
  const uoff = (pos, abs) => { if (abs <= pos) throw new Error('backward offset'); out.writeUInt32LE(abs - pos, pos); };
  // A table with its vtable just before it; fieldsList: [slot, size, write(pos)].
  const table = (slots, fieldsList) => {
    align(2);
    const vt = at;
    const vtSize = 4 + slots * 2;
    at += vtSize;
    align(4);
    const t = at;
    let o = 4;
    const places = [];
    for (const [slot, size] of fieldsList) { places.push([slot, o]); o += size; }
    out.writeUInt16LE(vtSize, vt);
    out.writeUInt16LE(o, vt + 2);
    for (const [slot, off] of places) out.writeUInt16LE(off, vt + 4 + slot * 2);
    out.writeInt32LE(t - vt, t);
    at = t + o;
    const field = (slot) => t + places.find(([s]) => s === slot)[1];
    field.table = t;
    return field;
  };

  // The new root: version, the old vectors, and new buffers and metadata vectors.
  const keep = [0, 1, 2, 3, 5, 7].filter((s) => f[s] !== undefined);
  const rootField = table(8, [...keep.map((s) => [s, 4]), [4, 4], [6, 4]].sort((a, b) => a[0] - b[0]));
  const newRoot = rootField.table;
  if (f[0] !== undefined) out.writeUInt32LE(buf.readUInt32LE(f[0]), rootField(0));
  for (const s of [1, 2, 3, 5, 7]) if (f[s] !== undefined) uoff(rootField(s), moved(target(buf, f[s])));

  align(4);
  const buffersVec = at;
  out.writeUInt32LE(oldBuffers.length + 1, at);
  at += 4;
  const slotsStart = at;
  at += 4 * (oldBuffers.length + 1);
  oldBuffers.forEach((b, i) => uoff(slotsStart + 4 * i, moved(b)));
  uoff(rootField(4), buffersVec);

  align(4);
  const metadataVec = at;
  out.writeUInt32LE(1, at);
  const metadataSlot = at + 4;
  at += 8;
  uoff(rootField(6), metadataVec);

  const bufferField = table(3, [[0, 4]]);
  uoff(bufferField(0), metaVector);
  uoff(slotsStart + 4 * oldBuffers.length, bufferField.table);

  const entry = table(2, [[0, 4], [1, 4]]);
  out.writeUInt32LE(oldBuffers.length, entry(1));
  uoff(metadataSlot, entry.table);
  align(4);
  const nameText = 'TFLITE_METADATA';
  out.writeUInt32LE(nameText.length, at);
  out.write(nameText, at + 4, 'latin1');
  uoff(entry(0), at);
  at += 4 + nameText.length + 1;
  if (at > HEAD + insertSize) throw new Error('metadata tables do not fit');
  out.writeUInt32LE(newRoot, 0);
  return out;
}
