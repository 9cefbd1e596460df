// Trivia on the test server: three seeded questions asked in order, answers typed in chat, scores per
// room, pause, resume, skip and end, scriptable times (state.script.trivia = { questionMs, hintMs }), and
// the room's own question batches over HTTP (bearer, managers only, a CSV check).
import { gameTools } from '../games-common.mjs';

const QUESTIONS = [
  { question: 'Which planet is known as the Red Planet?', answers: ['Mars'], hint: 'Fourth from the sun', category: 'science' },
  { question: 'What is the capital of Japan?', answers: ['Tokyo'], hint: '', category: 'geography' },
  { question: 'How many legs does a spider have?', answers: ['8', 'eight'], hint: '', category: 'general' },
];
const HEADER = 'question,answers,hint,category';

// One CSV line into its fields (quotes, doubled quotes).
function csvFields(line) {
  const out = [];
  let cur = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') { cur += '"'; i++; } else if (c === '"') quoted = false; else cur += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { out.push(cur); cur = ''; } else cur += c;
  }
  out.push(cur);
  return out.map((f) => f.trim());
}

export function parseBatch(text) {
  const lines = String(text).replace(/^\uFEFF/, '').split(/\r?\n/).filter((l) => l.trim());
  if (!lines.length || csvFields(lines[0]).join(',').toLowerCase() !== HEADER) return { error: `The first line must be ${HEADER}` };
  const questions = [];
  const errors = [];
  lines.slice(1).forEach((line, i) => {
    const [question, answers, hint = '', category = 'custom'] = csvFields(line);
    const list = String(answers || '').split(';').map((a) => a.trim()).filter(Boolean);
    if (!question || !list.length) errors.push({ row: i + 2, error: 'A question and an answer are needed' });
    else questions.push({ question, answers: list, hint, category: category.toLowerCase() || 'custom' });
  });
  return { questions, errors };
}

// The file and name fields of a multipart body.
function multipart(req, body) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/.exec(req.headers['content-type'] || '');
  if (!m) return {};
  const boundary = `--${m[1] || m[2]}`;
  const out = {};
  for (const part of body.toString('latin1').split(boundary)) {
    const at = part.indexOf('\r\n\r\n');
    if (at < 0) continue;
    const head = part.slice(0, at);
    const name = (/name="([^"]*)"/.exec(head) || [])[1];
    if (!name) continue;
    const value = Buffer.from(part.slice(at + 4).replace(/\r\n$/, ''), 'latin1').toString('utf8');
    out[name] = { value, filename: (/filename="([^"]*)"/.exec(head) || [])[1] };
  }
  return out;
}

export function register(ctx) {
  const { state } = ctx;
  const g = gameTools(ctx);
  state.trivia = new Map();      // code -> game
  state.triviaScores = new Map(); // code -> { userId: { username, score } }
  state.triviaBatches = new Map(); // code -> [{ id, name, questionCount, createdAt, enabled, questions }]
  let nextBatch = 1;
  const times = () => ({ questionMs: 120000, ...(state.script.trivia || {}) });
  const scoresOf = (code) => {
    if (!state.triviaScores.has(code)) state.triviaScores.set(code, {});
    return state.triviaScores.get(code);
  };
  const payload = (code) => {
    const t = state.trivia.get(code);
    if (!t) return { channelCode: code, active: false, paused: false, currentQuestion: null, scores: scoresOf(code), roundEnd: null };
    const q = t.questions[t.index];
    return { channelCode: code, active: true, paused: t.paused, scores: scoresOf(code),
      roundEnd: t.paused ? null : t.roundEnd,
      currentQuestion: q ? { category: q.category, questionIndex: t.index, totalQuestions: t.infinite ? 0 : t.questions.length,
        question: q.question, hint: q.hint, infinite: t.infinite } : null };
  };
  const broadcast = (code) => g.toRoom(code, 'trivia-state', payload(code));

  function ask(code) {
    const t = state.trivia.get(code);
    if (!t) return;
    if (t.index >= t.questions.length) {
      if (!t.infinite) { finish(code, true); return; }
      t.index = 0;
    }
    const q = t.questions[t.index];
    t.roundEnd = Date.now() + times().questionMs;
    clearTimeout(t.timer);
    t.timer = setTimeout(() => { t.index += 1; ask(code); }, times().questionMs);
    // A game left running when its server closes must not keep the test's process alive.
    t.timer.unref?.();
    g.announce(code, `**Question ${t.index + 1}**: ${q.question}`, { trivia_announcement: true, trivia_type: 'question' });
    broadcast(code);
  }
  function finish(code, over) {
    const t = state.trivia.get(code);
    if (!t) return;
    clearTimeout(t.timer);
    state.trivia.delete(code);
    g.announce(code, over ? '**Game over!** Thanks for playing.' : 'Trivia ended.',
      { trivia_announcement: true, trivia_type: over ? 'gameover' : 'ended' });
    g.toRoom(code, 'trivia-active', { channelCode: code, active: false });
    broadcast(code);
  }

  const on = (event, fn) => ctx.onEvent(event, (s, p) => {
    const code = p?.code;
    if (typeof code !== 'string' || !g.isOpenHere(s, code)) return { success: false };
    return fn(s, p, code, s.data.user);
  });
  const inCharge = (u, code) => g.isManager(u, code) || state.trivia.get(code)?.starterId === u.id;
  on('trivia-start', (s, p, code, u) => {
    if (!g.mayPlay(u, code) || state.trivia.has(code)) { s.emit('trivia-load-error', { channelCode: code }); return; }
    g.toRoom(code, 'trivia-loading', { channelCode: code });
    const cats = Array.isArray(p.categories) ? p.categories : [];
    const custom = (state.triviaBatches.get(code) || []).filter((b) => b.enabled !== false).flatMap((b) => b.questions);
    let questions = QUESTIONS.filter((q) => !cats.length || cats.includes(q.category));
    if (cats.includes('custom')) questions = [...questions, ...custom];
    if (!questions.length) { s.emit('trivia-load-error', { channelCode: code }); return; }
    const count = Number.isInteger(p.questionCount) && p.questionCount >= 0 ? p.questionCount : 10;
    state.trivia.set(code, { questions: count ? questions.slice(0, count) : questions, index: 0, infinite: count === 0,
      paused: false, starterId: u.id, roundEnd: null, timer: null });
    g.toRoom(code, 'trivia-active', { channelCode: code, active: true });
    g.announce(code, '**Trivia started!** Type your answers in chat.', { trivia_announcement: true, trivia_type: 'started' });
    ask(code);
  });
  on('trivia-get-state', (s, p, code) => { s.emit('trivia-state', payload(code)); });
  on('trivia-pause', (s, p, code, u) => {
    const t = state.trivia.get(code);
    if (!t || !inCharge(u, code) || t.paused) return;
    t.paused = true;
    t.left = Math.max(0, t.roundEnd - Date.now());
    clearTimeout(t.timer);
    broadcast(code);
  });
  on('trivia-resume', (s, p, code, u) => {
    const t = state.trivia.get(code);
    if (!t || !inCharge(u, code) || !t.paused) return;
    t.paused = false;
    t.roundEnd = Date.now() + t.left;
    t.timer = setTimeout(() => { t.index += 1; ask(code); }, t.left);
    t.timer.unref?.();
    broadcast(code);
  });
  on('trivia-skip', (s, p, code, u) => {
    const t = state.trivia.get(code);
    if (!t || !inCharge(u, code)) return;
    t.index += 1;
    ask(code);
  });
  on('trivia-end', (s, p, code, u) => { if (state.trivia.has(code) && inCharge(u, code)) finish(code, false); });
  on('trivia-reset-scores', (s, p, code, u) => {
    if (!g.isManager(u, code)) return;
    state.triviaScores.set(code, {});
    broadcast(code);
  });

  g.onChatLine((s, code, text) => {
    const t = state.trivia.get(code);
    if (!t || t.paused) return;
    const q = t.questions[t.index];
    if (!q || !q.answers.some((a) => a.toLowerCase() === text.toLowerCase())) return;
    const u = s.data.user;
    const scores = scoresOf(code);
    scores[u.id] = { username: u.username, score: (scores[u.id]?.score || 0) + 1 };
    g.announce(code, `**${u.username}** got it! The answer was **${q.answers[0]}**.`, { trivia_announcement: true,
      trivia_type: 'win', trivia_winner_id: u.id, trivia_score_colors: { [u.username]: '#2e86de' } });
    t.index += 1;
    ask(code);
  });

  // Batches.
  const guard = (req, code) => {
    const u = ctx.bearer(req)?.user;
    if (!u) return { error: { status: 401, body: { error: 'Authentication required' } } };
    if (!g.room(code)) return { error: { status: 404, body: { error: 'Room not found' } } };
    if (!g.isManager(u, code)) return { error: { status: 403, body: { error: 'Only room managers can manage trivia' } } };
    return { u };
  };
  const list = (code) => {
    if (!state.triviaBatches.has(code)) state.triviaBatches.set(code, []);
    return state.triviaBatches.get(code);
  };
  const updated = (code) => g.toRoom(code, 'room-trivia-batches-updated', { channelCode: code });
  const scripted = () => state.script.triviaBatches;
  const BASE = /^\/api\/rooms\/(?<code>[^/]+)\/trivia\/batches(?:\/(?<id>[^/]+))?$/;
  ctx.route('*', BASE, ({ req, params, json, body }) => {
    const code = decodeURIComponent(params.code);
    const { u, error } = guard(req, code);
    if (error) return error;
    if (scripted()?.[req.method]) return scripted()[req.method];
    const id = params.id !== undefined ? decodeURIComponent(params.id) : null;
    if (req.method === 'GET' && id === null) {
      return { body: { batches: list(code).map(({ questions, ...b }) => b) } };
    }
    if (req.method === 'POST' && id === null) {
      const form = multipart(req, body);
      if (!form.file) return { status: 400, body: { error: 'No file was sent' } };
      const parsed = parseBatch(form.file.value);
      if (parsed.error) return { status: 400, body: { error: parsed.error } };
      if (!parsed.questions.length) return { status: 400, body: { error: 'No valid questions in the file', errors: parsed.errors } };
      const name = (form.name?.value || form.file.filename || 'Batch').slice(0, 80);
      list(code).push({ id: nextBatch++, name, questionCount: parsed.questions.length, createdAt: new Date().toISOString(),
        enabled: true, questions: parsed.questions, by: u.id });
      updated(code);
      return { body: { inserted: parsed.questions.length, errors: parsed.errors } };
    }
    const batch = list(code).find((b) => String(b.id) === id);
    if (!batch) return { status: 404, body: { error: 'Batch not found' } };
    if (req.method === 'PATCH') {
      if (typeof json?.enabled !== 'boolean') return { status: 400, body: { error: 'enabled must be true or false' } };
      batch.enabled = json.enabled;
      updated(code);
      return { body: { ok: true } };
    }
    if (req.method === 'DELETE') {
      state.triviaBatches.set(code, list(code).filter((b) => b !== batch));
      updated(code);
      return { body: { ok: true } };
    }
    return { status: 405, body: { error: 'Method not allowed' } };
  });
}
