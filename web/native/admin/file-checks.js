// What a chosen file is, by its first bytes, and whether it is small enough: checked before any
// upload so that a wrong or oversized file never leaves this machine.
const startsWith = (b, bytes, at = 0) => bytes.every((x, i) => b[at + i] === x);
const ascii = (b, text, at = 0) => startsWith(b, [...text].map((c) => c.charCodeAt(0)), at);

export function imageKind(b) {
  if (startsWith(b, [0xff, 0xd8, 0xff])) return 'jpeg';
  if (startsWith(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'png';
  if (ascii(b, 'GIF87a') || ascii(b, 'GIF89a')) return 'gif';
  if (ascii(b, 'RIFF') && ascii(b, 'WEBP', 8)) return 'webp';
  return null;
}

export function fontKind(b) {
  if (startsWith(b, [0x00, 0x01, 0x00, 0x00]) || ascii(b, 'true')) return 'ttf';
  if (ascii(b, 'OTTO')) return 'otf';
  if (ascii(b, 'wOFF')) return 'woff';
  if (ascii(b, 'wOF2')) return 'woff2';
  return null;
}

export function audioKind(b) {
  if (ascii(b, 'ID3') || (b[0] === 0xff && (b[1] & 0xe0) === 0xe0)) return 'mp3';
  if (ascii(b, 'OggS')) return 'ogg';
  if (ascii(b, 'RIFF') && ascii(b, 'WAVE', 8)) return 'wav';
  if (ascii(b, 'fLaC')) return 'flac';
  if (startsWith(b, [0x1a, 0x45, 0xdf, 0xa3])) return 'webm';
  if (ascii(b, 'ftyp', 4)) return 'm4a';
  return null;
}

export async function headOf(file, n = 16) {
  try {
    return new Uint8Array(await file.slice(0, n).arrayBuffer());
  } catch {
    return new Uint8Array(0);
  }
}

// Each resolves with the error text, or null when the file may go.
export async function checkImage(file, maxBytes, texts) {
  if (!file) return texts.none || texts.type;
  if (!imageKind(await headOf(file))) return texts.type;
  if (file.size > maxBytes) return texts.big;
  return null;
}

export async function checkFont(file, maxBytes) {
  if (!file) return 'Pick a font file first';
  if (!fontKind(await headOf(file))) return 'Font file must be TTF, OTF, WOFF or WOFF2';
  if (file.size > maxBytes) return 'Font file is larger than 5 MB';
  return null;
}

export async function checkSound(file, maxKb) {
  if (!file) return 'Choose an audio file.';
  if (!audioKind(await headOf(file))) return 'Choose an audio file.';
  if (file.size > maxKb * 1024) return `Sound file is larger than ${maxKb} KB`;
  return null;
}
