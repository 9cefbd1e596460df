// The field error states of form inputs and the busy state of buttons.
export function fieldError(input, message) {
  if (!input) return;
  input.classList.remove('field-success');
  input.classList.add('field-error');
  const box = input.parentElement;
  const hint = box && box.querySelector('.input-hint');
  if (hint) {
    if (hint.dataset.default === undefined) hint.dataset.default = hint.textContent;
    hint.textContent = message;
    hint.classList.remove('is-success', 'is-checking');
    hint.classList.add('is-error');
    input.focus();
    return;
  }
  // Without a hint the message gets an element of its own, made once and reused. It goes at the
  // end of the input's box so that the floating label stays right after its input.
  let msg = box && box.querySelector('.field-error-msg');
  if (!msg) {
    msg = document.createElement('span');
    msg.className = 'field-error-msg';
    (box || input.parentNode).appendChild(msg);
  }
  msg.textContent = message;
  void msg.offsetWidth;  // one reflow so that the transition to "visible" runs
  msg.classList.add('visible');
  input.focus();
}

export function clearFieldStates(form) {
  if (!form) return;
  for (const hint of form.querySelectorAll('.input-hint.is-error, .input-hint.is-success, .input-hint.is-checking')) {
    if (hint.dataset.default !== undefined) hint.textContent = hint.dataset.default;
    hint.classList.remove('is-error', 'is-success', 'is-checking');
  }
  for (const input of form.querySelectorAll('.field-error, .field-success')) {
    input.classList.remove('field-error', 'field-success');
  }
  for (const msg of form.querySelectorAll('.field-error-msg.visible')) msg.classList.remove('visible');
}

export function buttonBusy(button, busy, label) {
  if (!button) return;
  button.disabled = !!busy;
  const span = button.querySelector('span');
  if (!span) return;
  if (busy) {
    if (span.dataset.idleText === undefined) span.dataset.idleText = span.textContent;
    if (label) span.textContent = label;
    button.classList.add('btn-loading');
  } else {
    if (span.dataset.idleText !== undefined) {
      span.textContent = span.dataset.idleText;
      delete span.dataset.idleText;
    }
    button.classList.remove('btn-loading');
  }
}
