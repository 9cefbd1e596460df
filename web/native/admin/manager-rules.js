// The managers' rules without the page: path parts, the bulk upload's summary, emoji codes, font
// names from files and moves by position, the gift checks, badges and what an edit changed.
export const FONT_MAX = 5 * 1024 * 1024;
export const ICON_MAX = 2 * 1024 * 1024;

// A path part that stays one part: "." and ".." are encoded too, which encodeURIComponent leaves.
export const pathPart = (s) => encodeURIComponent(String(s ?? '')).replace(/\./g, '%2E');

// What was skipped and why: files that are no image, files over the limit, the server's refusals.
function skippedText({ notImage = 0, oversized = 0, refused = 0 } = {}, limitKb) {
  return [[notImage, 'not an image'], [oversized, `over the ${limitKb} KB limit`], [refused, 'refused by the server']]
    .filter(([k]) => Number(k) > 0).map(([k, why]) => `${k} ${why}`).join(', ');
}

// The result of a bulk upload; skipped: { notImage, oversized, refused } counts.
export function uploadSummary(uploaded, skipped = {}, limitKb = 256) {
  const n = Number(uploaded) || 0;
  const k = (Number(skipped.notImage) || 0) + (Number(skipped.oversized) || 0) + (Number(skipped.refused) || 0);
  const text = `${n} ${n === 1 ? 'emoji' : 'emojis'} uploaded${k ? ` (${k} skipped: ${skippedText(skipped, limitKb)})` : ''}`;
  return { text, type: n > 0 ? 'success' : 'error' };
}

// Nothing left to upload: the limit's text when only the size refused them, else what refused them.
export const allSkippedText = (skipped, limitKb) => (skipped.notImage
  ? `No emoji uploaded: ${skippedText(skipped, limitKb)}` : `All files exceeded the ${limitKb} KB limit`);

export const uploadingText = (k) => `Uploading ${k} ${k === 1 ? 'emoji' : 'emojis'}...`;

export function checkCode(raw) {
  const code = String(raw ?? '').replace(/\s+/g, '');
  if (code.length > 20) return { error: 'Code too long (max 20)' };
  if (!code) return { code, done: 'Code cleared' };
  return { code, done: `Code set: ${/^[\w+-]+$/.test(code) ? `:${code}:` : code}` };
}

export const bareCode = (code) => String(code ?? '').replace(/^:(.*):$/, '$1');

export function countLine(emojiCount, categoryCount) {
  if (!emojiCount) return '';
  const e = `${emojiCount} ${emojiCount === 1 ? 'emoji' : 'emojis'}`;
  return categoryCount ? `${e} · ${categoryCount} ${categoryCount === 1 ? 'category' : 'categories'}` : e;
}

export function fontLabelFromFile(name) {
  return String(name ?? '').replace(/\.(ttf|otf|woff2?|)$/i, '').replace(/[_-]+/g, ' ').trim().slice(0, 40);
}

// Moving item i by dir (-1 up, +1 down): every item gets its new position as its sort_order, so
// equal stored values can never make a move do nothing.
export function moveOrders(list, i, dir, idKey = 'key') {
  const j = i + dir;
  if (i < 0 || j < 0 || i >= list.length || j >= list.length) return [];
  const order = [...list];
  [order[i], order[j]] = [order[j], order[i]];
  return order.map((x, at) => ({ id: x[idKey], sort_order: at }));
}

export function giftProblem({ name, cost, emoji, hasIcon, iconSize = 0 }) {
  if (!String(name ?? '').trim()) return 'Enter a name';
  const c = String(cost ?? '').trim();
  if (!/^\d+$/.test(c) || Number(c) < 1 || Number(c) > 100000) return 'Cost must be between 1 and 100000 QV';
  if (!String(emoji ?? '').trim() && !hasIcon) return 'Provide an emoji or upload an icon image';
  if (iconSize > ICON_MAX) return 'Icon image is larger than 2 MB';
  return null;
}

export function giftBadges(g) {
  const out = [`🪙 ${g.cost ?? 0} QV`, g.isSystem ? 'Built-in' : 'Custom'];
  if (g.fxAnimate === false) out.push('Steady');
  if (g.fxConfetti === false) out.push('No confetti');
  const size = Number(g.fxSize ?? 100);
  if (size !== 100) out.push(`${size}%`);
  const dur = Number(g.fxDuration ?? 5);
  if (dur !== 5) out.push(`${dur}s`);
  return out;
}

const clampStep = (v, lo, hi, step, def) => {
  const n = Number(v);
  if (!Number.isFinite(n)) return def;
  return Math.min(hi, Math.max(lo, Math.round(n / step) * step));
};

// The fields of an edit that differ from the gift, as the server takes them (texts).
export function giftChanges(g, edit) {
  const out = {};
  const cost = String(edit.cost ?? '').trim();
  if (cost !== String(g.cost ?? '')) out.cost = cost;
  const emoji = String(edit.emoji ?? '').trim();
  if (emoji !== String(g.emoji ?? '')) out.emoji = emoji;
  if (edit.icon) out.icon = edit.icon;
  const animate = !!edit.fxAnimate;
  if (animate !== (g.fxAnimate !== false)) out.fx_animate = String(animate);
  const confetti = !!edit.fxConfetti;
  if (confetti !== (g.fxConfetti !== false)) out.fx_confetti = String(confetti);
  const size = clampStep(edit.fxSize, 25, 300, 5, 100);
  if (size !== Number(g.fxSize ?? 100)) out.fx_size = String(size);
  const duration = clampStep(edit.fxDuration, 1, 30, 1, 5);
  if (duration !== Number(g.fxDuration ?? 5)) out.fx_duration = String(duration);
  return out;
}

export function giftCountLine(gifts) {
  if (!gifts.length) return '';
  return `${gifts.length} gifts · ${gifts.filter((g) => g.enabled !== false).length} live`;
}

export const giftMatches = (g, q) => !q || String(g.name ?? '').toLowerCase().includes(q) || String(g.id ?? '').toLowerCase().includes(q);
