#!/usr/bin/env node
// Draws the application and tray icons (a ring with a tail on a violet disc) and writes the
// PNG sizes plus the raw 32 x 32 RGBA default window icon. Run once; the output is committed.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outDir = path.join(root, 'icons');

function draw(size) {
  const px = Buffer.alloc(size * size * 4);
  const ss = 4;  // supersampling per axis
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let disc = 0, mark = 0;
      for (let sy = 0; sy < ss; sy++) for (let sx = 0; sx < ss; sx++) {
        const u = (x + (sx + 0.5) / ss) / size - 0.5;
        const v = (y + (sy + 0.5) / ss) / size - 0.5;
        const r = Math.hypot(u, v);
        if (r <= 0.48) disc++;
        const ring = r >= 0.19 && r <= 0.29;
        const tail = u > 0.06 && v > 0.06 && u < 0.3 && v < 0.3 && Math.abs(u - v) < 0.055;
        if (ring || tail) mark++;
      }
      const a = disc / (ss * ss), m = mark / (ss * ss);
      const i = (y * size + x) * 4;
      const bg = [108, 76, 230], fg = [255, 255, 255];
      px[i] = Math.round(bg[0] * (1 - m) + fg[0] * m);
      px[i + 1] = Math.round(bg[1] * (1 - m) + fg[1] * m);
      px[i + 2] = Math.round(bg[2] * (1 - m) + fg[2] * m);
      px[i + 3] = Math.round(255 * a);
    }
  }
  return px;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
export function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  fs.mkdirSync(outDir, { recursive: true });
  for (const [name, size] of [['32x32.png', 32], ['128x128.png', 128], ['128x128@2x.png', 256], ['tray.png', 64]]) {
    fs.writeFileSync(path.join(outDir, name), png(size, draw(size)));
  }
  fs.writeFileSync(path.join(outDir, 'icon-32.rgba'), draw(32));
}
