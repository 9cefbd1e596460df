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


// ctx: { code, emit(event, data), manager: () => bool, close(), pin (element or null), dragAttr }
export function mountTrivia(root, ctx) {
  const { code } = ctx;
  let selected = new Set(ALL);
  let state = null;
  let timer = null;
  root.replaceChildren();
  root.classList.add('trivia-panel');

  const head = el('div', 'trivia-head');
  head.setAttribute(ctx.dragAttr || 'data-framework-drag-region', '');
  const title = el('span', 'trivia-title', 'Trivia Bot');
  const manage = button('trivia-manage-btn', 'Manage', { title: 'Manage my trivia questions' });
  const badge = el('span', 'trivia-status', 'Idle');
  const close = button('trivia-close-btn', '✕', { title: 'Close' });
  head.append(title, manage, badge);
  if (ctx.pin) head.append(ctx.pin);
  head.append(close);

  // Setup.
  const setup = el('div', 'trivia-setup');
  const chips = el('div', 'trivia-chips');
  const drawChips = () => {
    chips.replaceChildren(...TRIVIA_CATEGORIES.map(([key, label]) => {
      const c = button(`trivia-chip${selected.has(key) ? ' selected' : ''}`, label);
      c.dataset.key = key;
      c.addEventListener('click', () => { selected = toggleTriviaChip(selected, key); drawChips(); });
      return c;
    }));
  };
  const count = el('input', 'trivia-count');
  Object.assign(count, { type: 'number', min: '0', value: '10' });
  count.title = '0 = endless';
  const countRow = el('label', 'trivia-count-row', 'Questions');
  countRow.append(count);
  const notes = ['♾ Set Questions to 0 for endless — questions repeat once all have been asked',
    '⏱ 2 minutes per question · Hint after 1 min · Type answers in chat',
    '🏅 Scores are saved for this room and carry over to the next game'].map((t) => el('div', 'trivia-note', t));
  const reset = button('trivia-reset-btn', 'Reset Room Scores',
    { title: "Clear every player's saved trivia score in this room" });
  const start = button('trivia-start-btn', 'Start Trivia');
  setup.append(el('div', 'trivia-label', 'Categories'), chips, el('div', 'trivia-label', 'Settings'), countRow, ...notes, reset, start);

  // Game.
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

  // Manage.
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

  root.append(head, setup, game, mgr);

  const showPanel = (which) => {
    setup.style.display = which === 'setup' ? '' : 'none';
    game.style.display = which === 'game' ? '' : 'none';
    mgr.style.display = which === 'manage' ? '' : 'none';
  };
  const managerOnly = () => {
    const m = !!ctx.manager();
    manage.style.display = m ? '' : 'none';
    reset.style.display = m ? '' : 'none';
  };
  const restoreStart = () => {
    start.disabled = false;
    start.textContent = 'Start Trivia';
  };
  const loadingStart = () => {
    start.disabled = true;
    start.textContent = 'Loading questions…';
  };

  const tick = () => {
    const t = timerText(state);
    clock.textContent = t.text === '—' ? '—' : `⏱ ${t.text}`;
    clock.classList.toggle('trivia-timer-urgent', t.text !== '—' && t.urgent);
    if (t.done || t.text === '—') { clearInterval(timer); timer = null; }
  };
  const runTimer = () => {
    clearInterval(timer);
    timer = null;
    tick();
    if (timerText(state).text !== '—' && !timerText(state).done) timer = setInterval(tick, TICK_MS);
  };

  const drawBoard = () => {
    const rows = scoreRows(state?.scores);
    if (!rows.length) { board.replaceChildren(el('div', 'trivia-empty', 'No scores yet')); return; }
    board.replaceChildren(...rows.map((r, i) => {
      const row = el('div', `trivia-score-row${i === 0 ? ' first' : ''}`);
      row.append(el('span', 'trivia-rank', rankOf(i)), el('span', 'trivia-name', r.username), el('span', 'trivia-score', points(r.score)));
      return row;
    }));
  };

  const drawGame = () => {
    const q = state.currentQuestion && typeof state.currentQuestion === 'object' ? state.currentQuestion : null;
    fill.style.width = `${progressPercent(q)}%`;
    meta.textContent = q ? `${q.category || ''} · ${Number(q.questionIndex) + 1} / ${q.infinite ? '∞' : q.totalQuestions}` : '';
    question.textContent = q?.question ? String(q.question) : 'Waiting for question…';
    hintText.textContent = q?.hint ? String(q.hint) : '';
    hintRow.style.display = q?.hint ? '' : 'none';
    pause.style.display = state.paused ? 'none' : '';
    resume.style.display = state.paused ? '' : 'none';
    paused.style.display = state.paused ? '' : 'none';
    if (!q) clock.textContent = '⏱ 120s';
    drawBoard();
    if (q) runTimer();
  };

  const onState = (p) => {
    state = p;
    managerOnly();
    if (p.active) {
      badge.textContent = p.paused ? 'Paused' : 'Active';
      if (mgr.style.display === 'none') showPanel('game');
      drawGame();
    } else {
      clearInterval(timer);
      timer = null;
      badge.textContent = 'Idle';
      if (mgr.style.display === 'none') showPanel('setup');
      restoreStart();
    }
  };

  // Batches.
  const drawBatches = (batches) => {
    if (!batches.length) {
      list.replaceChildren(el('div', 'trivia-empty', 'No custom batches yet. Upload one below to get started.'));
      return;
    }
    const lead = el('div', 'trivia-batches-lead');
    lead.append('Checked batches are played when ', el('b', '', 'My Trivia'), ' is selected.');
    list.replaceChildren(lead, ...batches.map((b) => {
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
        if (ok && await deleteBatch(code, b.id)) refreshBatches();
      });
      row.append(box, el('span', 'trivia-batch-name-text', String(b.name ?? '')), el('span', 'trivia-batch-count',
        `${countText(n, 'question')}${date}`), del);
      return row;
    }));
  };
  const refreshBatches = async () => {
    list.replaceChildren(el('div', 'trivia-loading', 'Loading…'));
    const r = await loadBatches(code);
    if (!r.ok) { list.replaceChildren(el('div', 'trivia-error', 'Failed to load batches')); return; }
    drawBatches(r.batches);
  };

  // Wiring.
  close.addEventListener('click', () => ctx.close());
  manage.addEventListener('click', () => { showPanel('manage'); refreshBatches(); });
  back.addEventListener('click', () => showPanel(state?.active ? 'game' : 'setup'));
  start.addEventListener('click', () => {
    ctx.emit('trivia-start', { code, categories: [...selected], questionCount: questionCount(count.value) });
    loadingStart();
  });
  reset.addEventListener('click', async () => {
    const ok = await dialog({ title: 'Reset Trivia Scores',
      text: "Reset every player's saved trivia score in this room? This cannot be undone.", okLabel: 'Reset', danger: true });
    if (ok) ctx.emit('trivia-reset-scores', { code });
  });
  pause.addEventListener('click', () => ctx.emit('trivia-pause', { code }));
  resume.addEventListener('click', () => ctx.emit('trivia-resume', { code }));
  skip.addEventListener('click', () => ctx.emit('trivia-skip', { code }));
  end.addEventListener('click', async () => {
    const ok = await dialog({ title: 'End Trivia', text: 'End the current trivia game?', okLabel: 'End', danger: true });
    if (ok) ctx.emit('trivia-end', { code });
  });
  template.addEventListener('click', (e) => {
    e.preventDefault();
    saveBlob(new Blob([TEMPLATE_CSV], { type: 'text/csv' }), 'trivia-template.csv');
  });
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
    const r = await uploadBatch(code, chosen, name.value.trim());
    if (r.ok) {
      status.textContent = uploadedText(r.inserted, r.errors);
      status.classList.add('success');
      name.value = '';
      file.value = '';
      showFile();
      refreshBatches();
    } else {
      status.textContent = r.error;
      status.classList.add('error');
    }
    upload.textContent = 'Upload Batch';
    upload.disabled = !file.files?.length;
  });

  drawChips();
  managerOnly();
  showPanel('setup');
  drawBoard();
  ctx.emit('trivia-get-state', { code });

  return {
    onState,
    onLoading: loadingStart,
    onLoadError: restoreStart,
    onActive: (active) => {
      if (active && !state?.active && ctx.manager()) ctx.emit('trivia-get-state', { code });
    },
    onBatchesUpdated: () => { if (mgr.style.display !== 'none') refreshBatches(); },
    destroy: () => { clearInterval(timer); timer = null; root.replaceChildren(); },
  };
}
