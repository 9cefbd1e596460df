// Registration: the live field checks with the username availability check, the submit rules, the
// Terms of Use reader, and the forgotten-password form.
import { seams } from '../core/seams.js';
import { openExternal } from '../host/open-external.js';
import { api, readJson } from '../net/api.js';
import { ServerPicker } from '../net/server-picker.js';
import { notice } from '../state/notice.js';
import { buttonBusy, clearFieldStates, fieldError } from '../ui/form-states.js';
import { byId, sleep } from '../util/dom.js';
import { acquireLoginLock, flagLabel, storeSession } from './sign-in.js';

const CHECK_DELAY_MS = 450;
const HOME_DELAY_MS = 600;

export const CHAR_RULE = 'Lowercase letters, numbers, underscores, and hyphens only (underscores/hyphens can\'t be first or last).';
export const EMAIL_RULE = 'Please enter a valid email address (e.g. name@example.com).';

// The user name rule before any request; the text of the first rule broken, or null.
export function usernameProblem(name) {
  if (name.length < 5) return 'Must be at least 5 characters.';
  if (name.length > 26) return 'Must be 26 characters or fewer.';
  if (!/^[a-z0-9](?:[a-z0-9_-]*[a-z0-9])?$/.test(name)) return CHAR_RULE;
  return null;
}

export const emailValid = (email) => /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/.test(email);

export function ageProblem(text) {
  const age = Number(text);
  if (age < 18) return 'You must be at least 18 years old to register.';
  if (age > 120) return 'Age must be 120 or under.';
  return null;
}

const f = () => ({
  form: byId('register-form'),
  username: byId('reg-username'),
  email: byId('reg-email'),
  age: byId('reg-age'),
  gender: byId('reg-gender'),
  referrer: byId('reg-referrer'),
  password: byId('reg-password'),
  confirm: byId('reg-confirm'),
});

function neutral(input) {
  input.classList.remove('field-error', 'field-success');
  const hint = input.parentElement?.querySelector('.input-hint');
  if (hint) {
    if (hint.dataset.default !== undefined) hint.textContent = hint.dataset.default;
    hint.classList.remove('is-error', 'is-success', 'is-checking');
  }
  input.parentElement?.querySelector('.field-error-msg')?.classList.remove('visible');
}

function hintState(input, cls, text) {
  const hint = input.parentElement?.querySelector('.input-hint');
  if (!hint) return;
  if (hint.dataset.default === undefined) hint.dataset.default = hint.textContent;
  hint.classList.remove('is-error', 'is-success', 'is-checking');
  hint.classList.add(cls);
  hint.textContent = text;
}

let checkSeq = 0;

async function checkAvailability(input, name) {
  const seq = ++checkSeq;
  hintState(input, 'is-checking', 'Checking availability…');
  try {
    const res = await api(`/api/auth/check-username?username=${encodeURIComponent(name)}`);
    const body = await readJson(res);
    if (seq !== checkSeq) return;
    if (body.valid) {
      hintState(input, 'is-success', 'Username is available');
      input.classList.add('field-success');
    } else {
      fieldError(input, body.error || 'Username is not available.');
    }
  } catch {
    if (seq === checkSeq) neutral(input);
  }
}

const liveChecks = {
  username: (el) => {
    const name = el.value.trim();
    if (!name) return;
    const problem = usernameProblem(name);
    if (problem) fieldError(el, problem);
    else checkAvailability(el, name);
  },
  age: (el) => {
    if (el.value === '') return;
    const problem = ageProblem(el.value);
    if (problem) fieldError(el, problem);
  },
  email: (el) => {
    if (el.value.trim() && !emailValid(el.value.trim())) fieldError(el, EMAIL_RULE);
  },
  confirm: () => {
    const { password, confirm } = f();
    if (confirm.value && password.value !== confirm.value) fieldError(confirm, 'Passwords do not match.');
  },
};

// Each keystroke returns the checked field to neutral; the check runs once typing pauses.
function debounced(inputs, target, check) {
  let timer = null;
  for (const input of inputs) {
    input.addEventListener('input', () => {
      neutral(target);
      // An older availability answer no longer counts once the name changed.
      if (target.id === 'reg-username') checkSeq += 1;
      clearTimeout(timer);
      timer = setTimeout(() => check(target), CHECK_DELAY_MS);
    });
  }
}

// The first broken rule as [input, text], or null.
function submitProblem() {
  const x = f();
  const name = x.username.value.trim();
  const email = x.email.value.trim();
  const pw = x.password.value;
  if (!name) return [x.username, 'Username is required.'];
  if (name.length < 5) return [x.username, 'Username must be at least 5 characters.'];
  if (name.length > 26) return [x.username, 'Username must be 26 characters or fewer.'];
  if (usernameProblem(name)) return [x.username, CHAR_RULE];
  if (!email) return [x.email, 'Email is required.'];
  if (!emailValid(email)) return [x.email, EMAIL_RULE];
  if (x.age.value === '') return [x.age, 'Age is required.'];
  const age = ageProblem(x.age.value);
  if (age) return [x.age, age];
  if (!x.gender.value) return [x.gender, 'Please select your gender.'];
  if (!pw) return [x.password, 'Password is required.'];
  if (pw.length < 8) return [x.password, 'Password must contain at least 8 characters.'];
  if (pw.length > 128) return [x.password, 'Password must be 128 characters or fewer.'];
  if (!x.confirm.value) return [x.confirm, 'Please confirm your password.'];
  if (x.confirm.value !== pw) return [x.confirm, 'Passwords do not match.'];
  return null;
}

let registering = false;

async function submitRegister() {
  if (registering || seams.micWelcomeBlocks()) return;
  const x = f();
  clearFieldStates(x.form);
  const problem = submitProblem();
  if (problem) { fieldError(...problem); return; }
  if (!byId('age-verify-register')?.checked) {
    flagLabel('age-verify-register-label');
    notice('You must confirm you are 18 or older to create an account.', 'warning');
    return;
  }
  if (!byId('terms-agree-register')?.checked) {
    flagLabel('tou-agree-row');
    openTerms();
    notice('Please open and read the Terms of Use, then agree to continue.', 'warning');
    return;
  }
  registering = true;
  const button = x.form.querySelector('button[type="submit"]');
  buttonBusy(button, true, 'Creating account…');
  try {
    let res;
    let body;
    try {
      res = await api('/api/auth/register', { method: 'POST', json: {
        username: x.username.value.trim(), email: x.email.value.trim(), age: x.age.value, gender: x.gender.value,
        password: x.password.value, referrer: x.referrer.value.trim().toLowerCase(),
      } });
      body = await readJson(res);
    } catch {
      notice('Unable to connect to server.', 'error');
      return;
    }
    if (!res.ok) {
      const message = body.error || 'Registration failed.';
      const input = ['username', 'email', 'password', 'age', 'gender', 'referrer'].includes(body.field) ? x[body.field] : null;
      if (input) fieldError(input, message);
      else notice(message, 'error');
      return;
    }
    const user = body.user && typeof body.user === 'object' ? body.user : {};
    if (!(await acquireLoginLock(user.username || x.username.value.trim()))) {
      notice('This account is already signed in in another Quelvane window.', 'error');
      return;
    }
    await storeSession({ ...body, user }, x.password.value);
    notice('Account created successfully.', 'success');
    await sleep(HOME_DELAY_MS);
    await seams.enterSignedInHome(user);
  } finally {
    registering = false;
    buttonBusy(button, false);
  }
}

async function submitForgot() {
  const form = byId('forgot-form');
  const input = byId('forgot-username');
  clearFieldStates(form);
  const username = (input?.value || '').trim();
  if (!username) { fieldError(input, 'Username is required.'); return; }
  const button = form.querySelector('button[type="submit"]');
  buttonBusy(button, true, 'Sending…');
  try {
    const res = await api('/api/auth/forgot-password', { method: 'POST', json: { username } });
    const body = await readJson(res);
    if (!res.ok) notice(body.error || 'Failed to send reset email.', 'error');
    else notice('If that username has an email on file, we sent a reset link.', 'info');
  } catch {
    notice('Unable to connect to server.', 'error');
  } finally {
    buttonBusy(button, false);
  }
}

// ---- Terms of Use reader

const END_SLACK_PX = 4;

function termsProgress() {
  const body = byId('tou-modal-body');
  if (!body) return;
  const room = body.scrollHeight - body.clientHeight;
  const fraction = room > 0 ? Math.min(1, body.scrollTop / room) : 1;
  const bar = byId('tou-modal-progress-bar');
  if (bar) bar.style.width = `${(fraction * 100).toFixed(1)}%`;
  if (room <= 0 || body.scrollTop >= room - END_SLACK_PX) {
    const agree = byId('tou-agree');
    if (agree) agree.disabled = false;
    const hint = byId('tou-foot-hint');
    if (hint) hint.textContent = 'You have reached the end — you may now agree.';
    byId('tou-modal')?.classList.add('is-complete');
  }
}

function openTerms() {
  const modal = byId('tou-modal');
  const body = byId('tou-modal-body');
  if (!modal || !body) return;
  modal.classList.add('is-open');
  body.scrollTop = 0;
  body.focus();
  termsProgress();
}

function closeTerms() {
  byId('tou-modal')?.classList.remove('is-open');
}

function agreeTerms() {
  const box = byId('terms-agree-register');
  if (box) { box.disabled = false; box.checked = true; }
  byId('tou-agree-row')?.classList.add('is-agreed');
  closeTerms();
}

function bindTerms() {
  const modal = byId('tou-modal');
  if (!modal) return;
  byId('tou-modal-body')?.addEventListener('scroll', termsProgress);
  byId('tou-open-link')?.addEventListener('click', openTerms);
  byId('tou-agree')?.addEventListener('click', agreeTerms);
  for (const id of ['tou-modal-close', 'tou-decline']) byId(id)?.addEventListener('click', closeTerms);
  modal.addEventListener('click', (e) => { if (e.target === modal) closeTerms(); });
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && modal.classList.contains('is-open')) closeTerms(); });
  byId('tou-agree-row')?.addEventListener('click', (e) => {
    if (e.target.closest('button')) return;
    if (!byId('terms-agree-register')?.checked) openTerms();
  });
  byId('guidelines-open-link')?.addEventListener('click', () => openExternal(`${ServerPicker.base}/guidelines`));
  byId('privacy-open-link')?.addEventListener('click', () => openExternal(`${ServerPicker.base}/privacy`));
}

export function bindRegistration() {
  const x = f();
  if (!x.form) return;
  for (const name of ['username', 'age', 'email']) debounced([x[name]], x[name], liveChecks[name]);
  debounced([x.password, x.confirm], x.confirm, liveChecks.confirm);
  x.gender.addEventListener('change', () => neutral(x.gender));
  x.form.addEventListener('submit', (e) => { e.preventDefault(); submitRegister(); });
  byId('forgot-form')?.addEventListener('submit', (e) => { e.preventDefault(); submitForgot(); });
  bindTerms();
}
