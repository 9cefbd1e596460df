// The report dialog for users, rooms and general issues: a category, the details, up to three
// screenshots uploaded as they are added, and the report sent once the uploads are done.
import { api, assetUrl, readJson } from '../net/api.js';
import { channelOf } from '../state/channels.js';
import { button, el } from '../ui/elements.js';
import { send } from './moderation-prompts.js';
import { dialogFrame, input } from './moderation-frame.js';
import { DETAILS_MAX, SCREENSHOT_LIMIT, screenshotProblem } from './moderation-rules.js';

const REPORT_CATEGORIES = {
  user: [['harassment', 'Harassment or bullying'], ['spam', 'Spam'], ['inappropriate', 'Inappropriate content'],
    ['impersonation', 'Impersonation'], ['other', 'Other']],
  room: [['inappropriate', 'Inappropriate name / topic / content'], ['spam', 'Spam or scam room'],
    ['harassment', 'Harassment hub'], ['other', 'Other']],
  issue: [['bug', 'Bug / technical issue'], ['inappropriate', 'Inappropriate content'], ['harassment', 'Harassment or abuse'],
    ['other', 'Other']],
};
const PLACEHOLDERS = { user: 'What happened?', room: "What's wrong with this room?", issue: 'Describe the issue…' };
const ACCEPT = 'image/png,image/jpeg,image/gif,image/webp';

const reportType = (type) => (type === 'user' || type === 'room' ? type : 'issue');

function headingOf(type, { targetUsername, channelCode }) {
  if (type === 'user') return { heading: `🚩 ${targetUsername ? `Report ${targetUsername}` : 'Report User'}`,
    line: `Reporting: ${targetUsername || 'User'}` };
  if (type === 'room') {
    const name = channelOf(channelCode)?.name;
    return { heading: `🚩 ${name ? `Report #${name}` : 'Report Room'}`, line: `Reporting: #${name || channelCode || ''}` };
  }
  return { heading: '🚩 Report an Issue', line: null };
}

// Resolves with the stored path, or rejects with the text to show.
async function uploadEvidence(file) {
  const body = new FormData();
  body.append('image', file, file.name || 'screenshot.png');
  let res;
  try {
    res = await api('/api/upload-report-evidence', { method: 'POST', body, auth: true });
  } catch {
    throw new Error('Upload failed');
  }
  const json = await readJson(res);
  if (res.ok && typeof json.url === 'string' && json.url && !json.error) return json.url;
  throw new Error(typeof json.error === 'string' && json.error ? json.error : 'Upload failed');
}

// The dialog's fields in its frame: category, details, the screenshots' button, thumbnails and status.
function reportForm(f, type, line) {
  const category = el('select', 'qv-mod-input');
  for (const [value, label] of REPORT_CATEGORIES[type]) {
    const o = el('option', '', label);
    o.value = value;
    category.append(o);
  }
  const details = input('textarea', { maxLength: DETAILS_MAX, placeholder: PLACEHOLDERS[type] });
  const files = input('file');
  files.multiple = true;
  files.accept = ACCEPT;
  files.hidden = true;
  const add = button('btn btn-small', '📎 Add screenshot');
  const thumbs = el('div', 'report-thumbs');
  const problem = el('div', 'qv-mod-status');
  const cancel = button('btn btn-secondary', 'Cancel');
  const submitButton = button('btn danger', 'Submit Report');
  if (line) f.body.append(el('p', 'qv-mod-line', line));
  const catBox = el('label', 'qv-mod-field');
  catBox.append(el('span', 'qv-mod-label', 'Category'), category);
  const detBox = el('label', 'qv-mod-field');
  detBox.append(el('span', 'qv-mod-label', 'Details'), details);
  const shots = el('div', 'qv-mod-field report-shots');
  shots.append(el('span', 'qv-mod-label', `Screenshots (optional, up to ${SCREENSHOT_LIMIT})`), add,
    el('span', 'qv-mod-hint', 'You can also paste a screenshot (Ctrl+V).'), files, thumbs, problem);
  f.body.append(catBox, detBox, shots);
  f.actions.append(cancel, submitButton);
  cancel.addEventListener('click', f.close);
  return { category, details, files, add, thumbs, problem, submitButton };
}

const say = ({ problem }, message, isError = true) => {
  problem.textContent = message;
  problem.classList.toggle('is-error', isError && !!message);
};

// Uploads under way count against the limit, and hold the submission.
const refresh = ({ add, submitButton, evidence, uploads }) => {
  add.style.display = evidence.length + uploads.size >= SCREENSHOT_LIMIT ? 'none' : '';
  submitButton.disabled = uploads.size > 0;
  submitButton.textContent = uploads.size > 0 ? 'Uploading…' : 'Submit Report';
};

function drawThumbs(r) {
  const { thumbs, evidence } = r;
  thumbs.replaceChildren(...evidence.map((path) => {
    const t = el('div', 'report-thumb');
    const img = el('img');
    img.alt = '';
    img.src = assetUrl(path);
    const x = button('report-thumb-remove', '×', { label: 'Remove' });
    x.addEventListener('click', () => {
      evidence.splice(evidence.indexOf(path), 1);
      drawThumbs(r);
      refresh(r);
    });
    t.append(img, x);
    return t;
  }));
}

async function addOne(r, file) {
  const { f, evidence, uploads } = r;
  const why = screenshotProblem(file, evidence.length + uploads.size);
  if (why) {
    say(r, why);
    return why.startsWith('Up to') ? 'stop' : null;
  }
  const job = uploadEvidence(file);
  uploads.add(job);
  say(r, 'Uploading…', false);
  refresh(r);
  try {
    const path = await job;
    if (!f.isOpen()) return null;
    evidence.push(path);
    say(r, '', false);
    drawThumbs(r);
  } catch (e) {
    if (f.isOpen()) say(r, e.message || 'Upload failed');
  } finally {
    uploads.delete(job);
    if (f.isOpen()) refresh(r);
  }
  return null;
}

// One after another, in the order given; the first refusal for the count ends the batch.
function addAll(r, list) {
  r.chain = r.chain.then(async () => {
    for (const file of list) if ((await addOne(r, file)) === 'stop') break;
  });
  return r.chain;
}

function pasted(r, e) {
  const images = [...(e.clipboardData?.files || [])].filter((file) => String(file.type).startsWith('image/'));
  if (!images.length) return;
  e.preventDefault();
  addAll(r, images);
}

async function submit(r) {
  const { f, type, options, details, category, evidence } = r;
  await r.chain;
  if (!f.isOpen()) return;
  const reason = details.value.trim().slice(0, DETAILS_MAX);
  if (!reason) {
    details.focus();
    return;
  }
  const payload = { type, category: category.value || 'other', reason };
  if (type === 'user') payload.targetUserId = options.targetUserId;
  if (options.channelCode) payload.channelCode = options.channelCode;
  if (evidence.length) payload.evidence = [...evidence];
  send('submit-report', payload);
  f.close();
}

// options: { targetUserId, targetUsername, channelCode }
export function openReportDialog(kind, options = {}) {
  const type = reportType(kind);
  const { heading, line } = headingOf(type, options);
  // The dialog's one record: its fields, the stored paths of the screenshots, the uploads under way and their queue.
  const r = { type, options, evidence: [], uploads: new Set(), chain: Promise.resolve() };
  const onPaste = (e) => pasted(r, e);
  const f = dialogFrame('report-dialog', { heading, onClose: () => document.removeEventListener('paste', onPaste, true) });
  Object.assign(r, { f }, reportForm(f, type, line));
  const { files, details } = r;
  document.addEventListener('paste', onPaste, true);
  r.add.addEventListener('click', () => files.click());
  files.addEventListener('change', () => {
    const list = [...files.files];
    files.value = '';
    addAll(r, list);
  });
  details.addEventListener('keydown', (e) => { if (e.key === 'Escape') f.close(); });
  r.submitButton.addEventListener('click', () => submit(r));
  refresh(r);
  details.focus();
  return Object.assign(f, { addScreenshots: (list) => addAll(r, list) });
}
