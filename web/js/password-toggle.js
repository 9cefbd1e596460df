// The sign-in forms' password visibility toggle: publishes the global togglePassword(inputId, button).
(function () {
  const OPEN_EYE = '<svg class="eye-icon" viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z"/><circle cx="12" cy="12" r="3"/></svg>';
  const STRUCK_EYE = '<svg class="eye-icon eye-off" viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z"/><circle cx="12" cy="12" r="3"/><path d="M3 3l18 18"/></svg>';

  window.togglePassword = function (inputId, button) {
    const input = document.getElementById(inputId);
    if (!input) return;
    const show = input.type === 'password';
    input.type = show ? 'text' : 'password';
    if (button) {
      // The icon tells what the field is doing now: an open eye while the password is hidden.
      button.innerHTML = show ? STRUCK_EYE : OPEN_EYE;
      button.title = 'Toggle visibility';
    }
  };
})();
