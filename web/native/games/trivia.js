// TriviaGame: the trivia panel (setup, game, manage) over the game relay, its server events, and the
// room window's toolbar button.
import { dialog } from '../ui/dialog.js';
import { notice } from '../state/notice.js';
import { saveBlob } from '../ui/save-file.js';
import {
  points, progressPercent, questionCount, rankOf, scoreRows, timerText, toggleTriviaChip, TRIVIA_CATEGORIES,
} from './game-rules.js';
import {
  countText, deleteBatch, loadBatches, setBatchEnabled, TEMPLATE_CSV, uploadBatch, uploadedText,
} from './trivia-batches.js';
import { button, el } from '../ui/elements.js';

const TICK_MS = 500;
const FILE_PROMPT = 'Choose a .csv or .txt file…';
const ALL = TRIVIA_CATEGORIES.map(([k]) => k);

// ctx: { code, emit(event, data), manager: () => bool, close(), pin (element or null), dragAttr }. The panel's
// state is t: the categories chosen, the last "trivia-state" and the question's clock.
export function mountTrivia(root, ctx) {
  const t = { root, ctx, code: ctx.code, selected: new Set(ALL), state: null, timer: null, ui: {} };
  root.replaceChildren();
  root.classList.add('trivia-panel');
  root.append(buildHead(t), buildSetup(t), buildGame(t), buildManage(t));
  wireTrivia(t);
  wireUpload(t);
  drawChips(t);
  managerOnly(t);
  showPanel(t, 'setup');
  drawBoard(t);
  ctx.emit('trivia-get-state', { code: t.code });
  return {
    onState: (p) => onState(t, p),
    onLoading: () => loadingStart(t),
    onLoadError: () => restoreStart(t),
    onActive: (active) => {
      if (active && !t.state?.active && ctx.manager()) ctx.emit('trivia-get-state', { code: t.code });
    },
    onBatchesUpdated: () => { if (t.ui.mgr.style.display !== 'none') refreshBatches(t); },
    destroy: () => { stopClock(t); root.replaceChildren(); },
  };
}

function buildHead(t) {
  const head = el('div', 'trivia-head');
  head.setAttribute(t.ctx.dragAttr || 'data-framework-drag-region', '');
  const manage = button('trivia-manage-btn', 'Manage', { title: 'Manage my trivia questions' });
  const badge = el('span', 'trivia-status', 'Idle');
  const close = button('trivia-close-btn', '✕', { title: 'Close' });
  head.append(el('span', 'trivia-title', 'Trivia Bot'), manage, badge);
  if (t.ctx.pin) head.append(t.ctx.pin);
  head.append(close);
  Object.assign(t.ui, { manage, badge, close });
  return head;
}

// The categories, the number of questions and the start.
function buildSetup(t) {
  const setup = el('div', 'trivia-setup');
  const chips = el('div', 'trivia-chips');
  const count = el('input', 'trivia-count');
  Object.assign(count, { type: 'number', min: '0', value: '10' });
  count.title = '0 = endless';
  const countRow = el('label', 'trivia-count-row', 'Questions');
  countRow.append(count);
  const notes = ['♾ Set Questions to 0 for endless — questions repeat once all have been asked',
    '⏱ 2 minutes per question · Hint after 1 min · Type answers in chat',
    '🏅 Scores are saved for this room and carry over to the next game'].map((text) => el('div', 'trivia-note', text));
  const reset = button('trivia-reset-btn', 'Reset Room Scores',
    { title: "Clear every player's saved trivia score in this room" });
  const start = button('trivia-start-btn', 'Start Trivia');
  setup.append(el('div', 'trivia-label', 'Categories'), chips, el('div', 'trivia-label', 'Settings'), countRow, ...notes, reset, start);
  Object.assign(t.ui, { setup, chips, count, reset, start });
  return setup;
}

// The question under way, its hint and clock, the scores and the controls.
function buildGame(t) {
  const game = el('div', 'trivia-game');
  const bar = el('div', 'trivia-progress');
  const fill = el('div', 'trivia-progress-fill');
  bar.append(fill);
  const meta = el('div', 'trivia-meta');
  const question = el('div', 'trivia-question', 'Waiting for question…');
  const hintRow = el('div', 'trivia-hint');
  const hintText = el('span', 'trivia-hint-text');
  hintRow.append(el('span', 'trivia-hint-label', 'Hint:'), ' ', hintText);
  const clock = el('span', 'trivia-timer', '⏱ 120s');
  const paused = el('span', 'trivia-paused-badge', 'Paused');
  const board = el('div', 'trivia-scoreboard');
  const pause = button('trivia-pause-btn', 'Pause');
  const resume = button('trivia-resume-btn', 'Resume');
  const skip = button('trivia-skip-btn', 'Skip', { title: 'Skip question' });
  const end = button('trivia-end-btn', 'End Game');
  const controls = el('div', 'trivia-controls');
  controls.append(pause, resume, skip, end);
  game.append(bar, meta, question, hintRow, clock, paused, el('div', 'trivia-label', 'Scoreboard'), board, controls);
  Object.assign(t.ui, { game, fill, meta, question, hintRow, hintText, clock, paused, board, pause, resume, skip, end });
  return game;
}

// The user's own batches of questions and the upload of a new one.
function buildManage(t) {
  const mgr = el('div', 'trivia-manage');
  const list = el('div', 'trivia-batches');
  const hint = el('div', 'trivia-upload-hint');
  const cols = el('code', '', 'question, answers, hint, category');
  const semi = el('code', '', ';');
  const template = el('a', 'trivia-template-link', 'Download template');
  template.href = '#';
  hint.append('.csv or .txt file, columns: ', cols, '. Separate multiple accepted answers with ', semi, '. ', template);
  const name = el('input', 'trivia-batch-name');
  Object.assign(name, { type: 'text', maxLength: 80, placeholder: 'Batch name (e.g. Movie Night Round 1)' });
  const file = el('input', 'trivia-batch-file');
  Object.assign(file, { type: 'file', accept: '.csv,.txt,text/csv,text/plain', hidden: true });
  const fileName = el('span', 'file-pick-name trivia-file-name', FILE_PROMPT);
  const picker = el('label', 'file-pick trivia-file-pick');
  picker.append(fileName, file);
  const upload = button('trivia-upload-btn', 'Upload Batch');
  upload.disabled = true;
  const status = el('div', 'trivia-upload-status');
  const back = button('trivia-back-btn', '← Back');
  mgr.append(el('div', 'trivia-label', 'My Trivia Batches'), list, el('div', 'trivia-label', 'Upload New Batch'), hint, name, picker,
    upload, status, back);
  Object.assign(t.ui, { mgr, list, template, name, file, fileName, upload, status, back });
  return mgr;
}

function drawChips(t) {
  t.ui.chips.replaceChildren(...TRIVIA_CATEGORIES.map(([key, label]) => {
    const c = button(`trivia-chip${t.selected.has(key) ? ' selected' : ''}`, label);
    c.dataset.key = key;
    c.addEventListener('click', () => { t.selected = toggleTriviaChip(t.selected, key); drawChips(t); });
    return c;
  }));
}

function showPanel(t, which) {
  const { setup, game, mgr } = t.ui;
  setup.style.display = which === 'setup' ? '' : 'none';
  game.style.display = which === 'game' ? '' : 'none';
  mgr.style.display = which === 'manage' ? '' : 'none';
}

function managerOnly(t) {
  const m = !!t.ctx.manager();
  t.ui.manage.style.display = m ? '' : 'none';
  t.ui.reset.style.display = m ? '' : 'none';
}

function restoreStart(t) {
  t.ui.start.disabled = false;
  t.ui.start.textContent = 'Start Trivia';
}

function loadingStart(t) {
  t.ui.start.disabled = true;
  t.ui.start.textContent = 'Loading questions…';
}

const stopClock = (t) => { clearInterval(t.timer); t.timer = null; };

function tick(t) {
  const { clock } = t.ui;
  const left = timerText(t.state);
  clock.textContent = left.text === '—' ? '—' : `⏱ ${left.text}`;
  clock.classList.toggle('trivia-timer-urgent', left.text !== '—' && left.urgent);
  if (left.done || left.text === '—') stopClock(t);
}

function runTimer(t) {
  stopClock(t);
  tick(t);
  if (timerText(t.state).text !== '—' && !timerText(t.state).done) t.timer = setInterval(() => tick(t), TICK_MS);
}

function drawBoard(t) {
  const { board } = t.ui;
  const rows = scoreRows(t.state?.scores);
  if (!rows.length) { board.replaceChildren(el('div', 'trivia-empty', 'No scores yet')); return; }
  board.replaceChildren(...rows.map((r, i) => {
    const row = el('div', `trivia-score-row${i === 0 ? ' first' : ''}`);
    row.append(el('span', 'trivia-rank', rankOf(i)), el('span', 'trivia-name', r.username), el('span', 'trivia-score', points(r.score)));
    return row;
  }));
}

function drawGame(t) {
  const { state, ui } = t;
  const q = state.currentQuestion && typeof state.currentQuestion === 'object' ? state.currentQuestion : null;
  ui.fill.style.width = `${progressPercent(q)}%`;
  ui.meta.textContent = q ? `${q.category || ''} · ${Number(q.questionIndex) + 1} / ${q.infinite ? '∞' : q.totalQuestions}` : '';
  ui.question.textContent = q?.question ? String(q.question) : 'Waiting for question…';
  ui.hintText.textContent = q?.hint ? String(q.hint) : '';
  ui.hintRow.style.display = q?.hint ? '' : 'none';
  ui.pause.style.display = state.paused ? 'none' : '';
  ui.resume.style.display = state.paused ? '' : 'none';
  ui.paused.style.display = state.paused ? '' : 'none';
  if (!q) ui.clock.textContent = '⏱ 120s';
  drawBoard(t);
  if (q) runTimer(t);
}

function onState(t, p) {
  const { ui } = t;
  t.state = p;
  managerOnly(t);
  if (p.active) {
    ui.badge.textContent = p.paused ? 'Paused' : 'Active';
    if (ui.mgr.style.display === 'none') showPanel(t, 'game');
    drawGame(t);
  } else {
    stopClock(t);
    ui.badge.textContent = 'Idle';
    if (ui.mgr.style.display === 'none') showPanel(t, 'setup');
    restoreStart(t);
  }
}

// Batches.
function drawBatches(t, batches) {
  const { list } = t.ui;
  if (!batches.length) {
    list.replaceChildren(el('div', 'trivia-empty', 'No custom batches yet. Upload one below to get started.'));
    return;
  }
  const lead = el('div', 'trivia-batches-lead');
  lead.append('Checked batches are played when ', el('b', '', 'My Trivia'), ' is selected.');
  list.replaceChildren(lead, ...batches.map((b) => batchRow(t, b)));
}

function batchRow(t, b) {
  const { code } = t;
  const row = el('div', `trivia-batch${b.enabled === false ? ' off' : ''}`);
  const box = el('input', 'trivia-batch-toggle');
  box.type = 'checkbox';
  box.checked = b.enabled !== false;
  box.title = 'Play this batch';
  box.addEventListener('change', async () => {
    box.disabled = true;
    const r = await setBatchEnabled(code, b.id, box.checked);
    box.disabled = false;
    if (!r.ok) {
      box.checked = !box.checked;
      notice(r.error, 'error');
    }
    row.classList.toggle('off', !box.checked);
  });
  const n = Number(b.questionCount) || 0;
  const date = b.createdAt && !Number.isNaN(Date.parse(b.createdAt)) ? ` · ${new Date(b.createdAt).toLocaleDateString()}` : '';
  const del = button('trivia-batch-delete', '🗑', { title: 'Delete batch' });
  del.addEventListener('click', async () => {
    const ok = await dialog({ title: 'Delete Batch', text: 'Delete this trivia batch and all its questions? This cannot be undone.',
      okLabel: 'Delete', danger: true });
    if (ok && await deleteBatch(code, b.id)) refreshBatches(t);
  });
  row.append(box, el('span', 'trivia-batch-name-text', String(b.name ?? '')), el('span', 'trivia-batch-count',
    `${countText(n, 'question')}${date}`), del);
  return row;
}

async function refreshBatches(t) {
  const { list } = t.ui;
  list.replaceChildren(el('div', 'trivia-loading', 'Loading…'));
  const r = await loadBatches(t.code);
  if (!r.ok) { list.replaceChildren(el('div', 'trivia-error', 'Failed to load batches')); return; }
  drawBatches(t, r.batches);
}

function wireTrivia(t) {
  const { ui, ctx, code } = t;
  ui.close.addEventListener('click', () => ctx.close());
  ui.manage.addEventListener('click', () => { showPanel(t, 'manage'); refreshBatches(t); });
  ui.back.addEventListener('click', () => showPanel(t, t.state?.active ? 'game' : 'setup'));
  ui.start.addEventListener('click', () => {
    ctx.emit('trivia-start', { code, categories: [...t.selected], questionCount: questionCount(ui.count.value) });
    loadingStart(t);
  });
  ui.reset.addEventListener('click', async () => {
    const ok = await dialog({ title: 'Reset Trivia Scores',
      text: "Reset every player's saved trivia score in this room? This cannot be undone.", okLabel: 'Reset', danger: true });
    if (ok) ctx.emit('trivia-reset-scores', { code });
  });
  ui.pause.addEventListener('click', () => ctx.emit('trivia-pause', { code }));
  ui.resume.addEventListener('click', () => ctx.emit('trivia-resume', { code }));
  ui.skip.addEventListener('click', () => ctx.emit('trivia-skip', { code }));
  ui.end.addEventListener('click', async () => {
    const ok = await dialog({ title: 'End Trivia', text: 'End the current trivia game?', okLabel: 'End', danger: true });
    if (ok) ctx.emit('trivia-end', { code });
  });
  ui.template.addEventListener('click', (e) => {
    e.preventDefault();
    saveBlob(new Blob([TEMPLATE_CSV], { type: 'text/csv' }), 'trivia-template.csv');
  });
}

// The batch file chosen and its upload.
function wireUpload(t) {
  const { file, fileName, upload, status, name } = t.ui;
  const showFile = () => {
    fileName.textContent = file.files?.[0]?.name || FILE_PROMPT;
    upload.disabled = !file.files?.length;
  };
  file.addEventListener('change', showFile);
  upload.addEventListener('click', async () => {
    const chosen = file.files?.[0];
    if (!chosen) return;
    upload.disabled = true;
    upload.textContent = 'Uploading…';
    status.className = 'trivia-upload-status';
    status.textContent = 'Uploading…';
    const r = await uploadBatch(t.code, chosen, name.value.trim());
    if (r.ok) {
      status.textContent = uploadedText(r.inserted, r.errors);
      status.classList.add('success');
      name.value = '';
      file.value = '';
      showFile();
      refreshBatches(t);
    } else {
      status.textContent = r.error;
      status.classList.add('error');
    }
    upload.textContent = 'Upload Batch';
    upload.disabled = !file.files?.length;
  });
}
