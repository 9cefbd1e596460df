// Reports: "submit-report" kept in state.reports, and POST /api/upload-report-evidence (multipart field
// "image", account required; png, jpeg, gif or webp up to 2 MB), served back under /uploads/.
// state.script.uploadEvidence = { status, body } scripts the upload's answer.
import crypto from 'node:crypto';
import { parseMultipart, storeUpload } from './uploads.mjs';
import { userById } from '../people-store.mjs';

const TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp' };
const LIMIT = 2 * 1024 * 1024;

export function register(ctx) {
  const { state } = ctx;
  state.reports ??= [];
  state.script.uploadEvidence = undefined;

  ctx.onEvent('submit-report', (s, p) => {
    if (!p || typeof p !== 'object' || !['user', 'room', 'issue'].includes(p.type)) return;
    const reason = typeof p.reason === 'string' ? p.reason.trim() : '';
    if (!reason || reason.length > 1000) return;
    const evidence = Array.isArray(p.evidence) ? p.evidence.filter((e) => typeof e === 'string').slice(0, 3) : [];
    // Kept in the shape My Connections lists, with what the report named besides.
    const target = p.targetUserId != null ? userById(state, p.targetUserId) : null;
    const room = p.channelCode != null ? state.channels.find((c) => c.code === p.channelCode) : null;
    state.reports.push({ id: state.reports.length + 1, reporter_id: s.data.user.id, type: p.type,
      category: typeof p.category === 'string' ? p.category : 'other', reason, targetUserId: p.targetUserId ?? null,
      channelCode: p.channelCode ?? null, evidence, target_user_name: target?.username ?? null,
      target_channel_name: room?.name ?? null, status: 'open', action_taken: null, created_at: new Date().toISOString() });
  });

  ctx.route('POST', '/api/upload-report-evidence', ({ req, body }) => {
    if (!ctx.bearer(req)?.user) return { status: 401, body: { error: 'Authentication required' } };
    if (state.script.uploadEvidence) return state.script.uploadEvidence;
    const image = parseMultipart(body, req.headers['content-type']).find((p) => p.name === 'image' && p.filename !== null);
    if (!image) return { status: 400, body: { error: 'No image' } };
    const ext = TYPES[image.type];
    if (!ext) return { status: 415, body: { error: 'Only images allowed (png, jpg, gif, webp)' } };
    if (image.data.length > LIMIT) return { status: 413, body: { error: 'Screenshot too large (max 2 MB)' } };
    const name = `evidence-${crypto.randomBytes(8).toString('hex')}.${ext}`;
    return { body: { url: storeUpload(state, name, Buffer.from(image.data), image.type) } };
  });
}
