// AuthScreen: the sign-in card's four forms behind the two-way switch, and showing the card again.
import { fitMainWindow } from '../host/main-window-fit.js';
import { byId, hide, show } from '../util/dom.js';

const FORMS = { login: 'login-form', register: 'register-form', forgot: 'forgot-form', totp: 'totp-form' };

// Shows one form and hides the others; the switch is visible only with sign-in and registration.
export function showForm(name) {
  for (const [key, id] of Object.entries(FORMS)) {
    const form = byId(id);
    if (!form) continue;
    form.classList.toggle('active', key === name);
    form.classList.toggle('hidden', key !== name);
  }
  const toggle = document.querySelector('#auth-screen .auth-toggle');
  if (toggle) toggle.style.display = name === 'login' || name === 'register' ? '' : 'none';
  for (const btn of document.querySelectorAll('#auth-screen .toggle-btn')) {
    btn.classList.toggle('active', btn.dataset.tab === name);
  }
  const slider = document.querySelector('#auth-screen .toggle-slider');
  if (slider) slider.style.transform = name === 'register' ? 'translateX(100%)' : 'translateX(0)';
  fitMainWindow();
}

export function showSignInScreen() {
  hide(byId('home-screen'));
  hide(byId('update-gate-screen'));
  show(byId('auth-screen'));
  showForm('login');
}

export function bindFormSwitch({ onTotpBack }) {
  for (const btn of document.querySelectorAll('#auth-screen .toggle-btn')) {
    btn.addEventListener('click', () => showForm(btn.dataset.tab === 'register' ? 'register' : 'login'));
  }
  byId('forgot-password-show')?.addEventListener('click', () => showForm('forgot'));
  byId('forgot-back-btn')?.addEventListener('click', () => showForm('login'));
  byId('totp-back-btn')?.addEventListener('click', () => {
    onTotpBack();
    showForm('login');
  });
}
