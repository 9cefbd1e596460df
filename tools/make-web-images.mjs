#!/usr/bin/env node
// Draws the web client's images (logo, camera badges, raised hand) as SVG and renders them to PNG in
// Debian's Chromium. Run once after changing a drawing; the PNGs are committed under web/images/.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outDir = path.join(root, 'web', 'images');

// The logo: the app icon's ring with a tail, on a violet-to-teal disc with a soft highlight.
const logo = `
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="disc" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#8b6cff"/><stop offset="0.55" stop-color="#6c4ce6"/><stop offset="1" stop-color="#2bb3a3"/>
    </linearGradient>
    <radialGradient id="shine" cx="0.3" cy="0.22" r="0.75">
      <stop offset="0" stop-color="#fff" stop-opacity="0.38"/><stop offset="0.6" stop-color="#fff" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="mark" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#e6e0ff"/>
    </linearGradient>
  </defs>
  <circle cx="128" cy="128" r="122" fill="url(#disc)"/>
  <circle cx="128" cy="128" r="122" fill="url(#shine)"/>
  <circle cx="128" cy="128" r="121" fill="none" stroke="#fff" stroke-opacity="0.18" stroke-width="2"/>
  <circle cx="124" cy="120" r="56" fill="none" stroke="url(#mark)" stroke-width="22"/>
  <path d="M124 128 Q160 150 198 192" fill="none" stroke="url(#mark)" stroke-width="22" stroke-linecap="round"/>
  <path d="M92 96a40 40 0 0 1 30-18" fill="none" stroke="#fff" stroke-opacity="0.55" stroke-width="6" stroke-linecap="round"/>
</svg>`;

// The camera badge: a rounded camera body with a lens and a live dot; ink by theme.
const camera = (body, lens, ring) => `
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <path d="M8 22a6 6 0 0 1 6-6h24a6 6 0 0 1 6 6v20a6 6 0 0 1-6 6H14a6 6 0 0 1-6-6z" fill="${body}"/>
  <path d="M46 27l10-6.5a1.6 1.6 0 0 1 2.5 1.3v20.4a1.6 1.6 0 0 1-2.5 1.3L46 37z" fill="${body}"/>
  <circle cx="26" cy="32" r="8.5" fill="${lens}"/>
  <circle cx="26" cy="32" r="4.5" fill="${ring}"/>
  <circle cx="13.5" cy="10.5" r="5.5" fill="#ff4d5e"/>
</svg>`;

// The raised hand: an open palm with a cuff, warm skin tones.
const hand = `
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
  <defs>
    <linearGradient id="skin" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffd27a"/><stop offset="1" stop-color="#f5a53a"/>
    </linearGradient>
  </defs>
  <g fill="url(#skin)" stroke="#c7781c" stroke-width="3" stroke-linejoin="round">
    <path d="M38 64V30a7 7 0 0 1 14 0v28V18a7 7 0 0 1 14 0v40V22a7 7 0 0 1 14 0v38V34a7 7 0 0 1 14 0v40
             c0 22-14 36-34 36c-14 0-22-6-30-18L22 76a7 7 0 0 1 11-9z"/>
  </g>
  <path d="M44 102h44v14a4 4 0 0 1-4 4H48a4 4 0 0 1-4-4z" fill="#7c5cfc"/>
  <path d="M52 40v16M66 34v22M80 38v20" stroke="#fff" stroke-opacity="0.35" stroke-width="3" stroke-linecap="round"/>
</svg>`;

const images = [
  { file: 'QIRN.png', svg: logo, size: 256 },
  { file: 'camera_dark.png', svg: camera('#e8ecf6', '#1b2133', '#7fd9c4'), size: 64 },
  { file: 'camera_light.png', svg: camera('#2b3347', '#f4f6fb', '#1e8a9e'), size: 64 },
  { file: 'rh.png', svg: hand, size: 128 },
];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-gpu'],
  chromiumSandbox: process.getuid?.() !== 0 });
try {
  const page = await browser.newPage();
  for (const img of images) {
    await page.setViewportSize({ width: img.size, height: img.size });
    await page.setContent(`<html><body style="margin:0;background:transparent">${img.svg.replace('<svg ',
      `<svg width="${img.size}" height="${img.size}" `)}</body></html>`);
    const png = await page.locator('svg').screenshot({ omitBackground: true });
    fs.writeFileSync(path.join(outDir, img.file), png);
    console.log(`${img.file}: ${png.length} bytes`);
  }
} finally {
  await browser.close();
}
