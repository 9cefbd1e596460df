// The chat fonts: GET /api/fonts lists the four fonts, whose files this server serves under
// /fonts/. Tests script the answer through state.script.fonts: { status, body } (any list, however
// hostile), 'hang' (never answered), or undefined for the normal list.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const fontDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'web', 'fonts');

export const SERVED_FONTS = Object.freeze([
  { key: 'vibes', label: 'Great Vibes', family: 'Great Vibes', fallback: 'cursive', src_url: '/fonts/GreatVibes-Regular.ttf', format: 'truetype' },
  { key: 'priestacy', label: 'Priestacy', family: 'Priestacy', fallback: 'cursive', src_url: '/fonts/Priestacy.otf', format: 'opentype' },
  { key: 'rustic', label: 'Rustic Roadway', family: 'Rustic Roadway', fallback: 'cursive', src_url: '/fonts/RusticRoadway.otf', format: 'opentype' },
  { key: 'segoe', label: 'Segoe Print', family: 'Segoe Print', fallback: 'cursive', src_url: '/fonts/segoepr.ttf', format: 'truetype' },
]);

const TYPES = { ttf: 'font/ttf', otf: 'font/otf', woff: 'font/woff', woff2: 'font/woff2' };

export function register(ctx) {
  const { state } = ctx;
  state.script.fonts = undefined;
  // The font manager changes this list; ?all=1 lists the switched-off fonts too.
  state.fonts = SERVED_FONTS.map((f, i) => ({ ...f, is_system: true, enabled: true, sort_order: i }));

  ctx.route('GET', '/api/fonts', ({ url }) => {
    const scripted = state.script.fonts;
    if (scripted === 'hang') return 'hang';
    if (scripted) return scripted;
    const all = url.searchParams.get('all') === '1';
    const fonts = [...state.fonts].sort((a, b) => a.sort_order - b.sort_order).filter((f) => all || f.enabled);
    return { body: { fonts } };
  });

  ctx.route('GET', /^\/fonts\/(?<name>[A-Za-z0-9._-]+\.(?:ttf|otf|woff2?))$/, ({ params }) => {
    const file = path.join(fontDir, params.name);
    if (!fs.existsSync(file)) return { status: 404, body: { error: 'Not found' } };
    const bytes = fs.readFileSync(file);
    return { raw: bytes, headers: { 'Content-Type': TYPES[params.name.split('.').pop()], 'Content-Length': String(bytes.length) } };
  });
}
