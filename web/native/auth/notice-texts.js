// The sign-in notices' texts: the code of a refused sign-in and the notice of each code, and of a
// ban, as the options of a notice (its actions run the handlers given).

const FIXED = {
  'Your account has been suspended.': 'BANNED',
  'This account is disabled.': 'DISABLED',
  'Please verify your account before signing in.': 'UNVERIFIED',
  'Username is invalid.': 'INVALID_USERNAME',
  'Incorrect password.': 'INVALID_PASSWORD',
  'Invalid code': 'INVALID_CODE',
};

export function codeOf(status, answer) {
  const a = answer && typeof answer === 'object' ? answer : {};
  if (a.code) return String(a.code);
  const error = typeof a.error === 'string' ? a.error : '';
  if (FIXED[error]) return FIXED[error];
  if (Number(status) === 429) return 'RATE_LIMITED';
  if (/expired challenge/i.test(error)) return 'CHALLENGE_EXPIRED';
  if (/banned/i.test(error)) return 'BANNED';
  return 'GENERIC';
}

const h = (handlers) => (handlers && typeof handlers === 'object' ? handlers : {});
const act = (label, fn) => (typeof fn === 'function' ? { label, action: fn } : null);
const theAccount = (name) => (name ? `**${name}**` : 'this account');
// The first letter, past the bold marks around a name: "**demo**" reads "**Demo**".
const capitaliseFirstLetter = (text) => text.replace(/[A-Za-z]/, (c) => c.toUpperCase());

function longDate(value) {
  if (value === undefined || value === null || value === '') return '';
  const d = new Date(value);
  if (isNaN(d.getTime())) return '';
  return d.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

// support: the address where banned members appeal.
export function banNotice(ban, handlers, support) {
  const b = ban && typeof ban === 'object' ? ban : {};
  const x = h(handlers);
  const name = x.username || '';
  const reason = typeof b.reason === 'string' ? b.reason : '';
  const base = { tone: 'danger', sticky: true, onDismiss: x.onClose, primary: { label: 'OK' } };
  const guidelines = act('Read the Community Guidelines', x.onGuidelines);
  if (b.deleted || /account has been deleted/i.test(reason)) {
    return {
      ...base,
      icon: 'exit', eyebrow: 'You’ve been signed out', title: 'This account has been removed',
      message: 'A Quelvane administrator has deleted this account, so it can no longer be used. Contact support if you have questions.',
      secondary: act('Contact Support', x.onSupport),
    };
  }
  if (b.network) {
    return {
      ...base,
      icon: 'shield', eyebrow: 'Access blocked', title: 'Sign-in blocked',
      message: 'Access to Quelvane has been blocked for this account, device or network because of a suspension. ' +
        `If you believe this was a mistake, you can appeal by contacting support at ${support}.`,
      secondary: act('Contact Support', x.onSupport), link: guidelines,
    };
  }
  const live = !!b.live;
  let message;
  if (live) message = 'A Quelvane administrator has suspended your account, so you’ve been signed out on this device.';
  else if (name) message = `**${name}** has been suspended by a Quelvane administrator and can’t be used to sign in.`;
  else message = 'This account has been suspended by a Quelvane administrator and can’t be used to sign in.';
  return {
    ...base,
    icon: 'ban',
    eyebrow: live ? 'You’ve been signed out' : 'Account suspended',
    title: live ? 'Your account has been suspended' : 'This account is suspended',
    message,
    details: [['Account', live ? '' : name], ['Reason', reason || 'No reason was given'], ['Suspended on', longDate(b.bannedAt)]],
    note: `If you believe this was a mistake, you can appeal by contacting support at ${support}`,
    noteIcon: 'info', noteMuted: true,
    secondary: act('Appeal / Contact Support', x.onSupport), link: guidelines,
  };
}

export function loginNotice(status, answer, handlers, support) {
  const a = answer && typeof answer === 'object' ? answer : {};
  const x = h(handlers);
  const name = x.username || '';
  const account = theAccount(name);
  const primaryOr = (label, fn) => act(label, fn) || { label: 'OK' };
  switch (codeOf(status, a)) {
    case 'BANNED':
      return banNotice({ reason: a.reason, bannedAt: a.bannedAt }, x, support);
    case 'DISABLED':
      return { tone: 'warning', icon: 'lock', eyebrow: 'Account unavailable', title: 'This account is disabled',
        message: `Sign-in for ${account} has been turned off. Contact support if you need help getting access back.`,
        secondary: act('Contact Support', x.onSupport) };
    case 'UNVERIFIED':
      return { tone: 'info', icon: 'mail', eyebrow: 'One more step', title: 'Verify your email first',
        message: 'Please confirm your email address before signing in. Look for the verification link we emailed you ' +
          'when you signed up, and check your spam or junk folder too.',
        primary: { label: 'Got It' }, secondary: act('Didn’t get the email?', x.onSupport) };
    case 'RATE_LIMITED': {
      const retry = Number(a.retryAfter);
      const o = { tone: 'warning', icon: 'clock', eyebrow: 'Temporarily locked', title: 'Too many sign-in attempts',
        message: `To protect ${account}, sign-in has been paused after several unsuccessful attempts. Wait a few ` +
          'minutes, or reset your password if you’ve forgotten it.',
        secondary: act('Reset Password', x.onForgot) };
      if (retry > 0) o.countdownUntil = Date.now() + retry * 1000;
      else o.note = 'Please wait a few minutes before trying again.';
      return o;
    }
    case 'GATEKEEPER':
      return { tone: 'info', icon: 'wrench', eyebrow: 'Scheduled maintenance', title: 'We’ll be right back',
        message: 'Quelvane is undergoing scheduled maintenance and sign-in is paused for now. Please try again in a little while.',
        secondary: act('Try Again', x.onRetry) };
    case 'INVALID_USERNAME':
      return { tone: 'neutral', icon: 'user', eyebrow: 'Sign-in failed', title: 'Account not found',
        message: name ? `We couldn’t find an account named **${name}**. Check the spelling, or create a new account.`
          : 'We couldn’t find an account with that username. Check the spelling, or create a new account.',
        primary: primaryOr('Try Again', x.onFixUsername), secondary: act('Create an Account', x.onRegister),
        onDismiss: x.onFixUsername };
    case 'INVALID_PASSWORD': {
      const left = Number(a.attemptsLeft);
      return { tone: 'danger', icon: 'key', eyebrow: 'Sign-in failed', title: 'Incorrect password',
        message: `The password you entered for ${account} isn’t right. Passwords are case-sensitive, so check Caps ` +
          'Lock and try again.',
        note: left >= 1 && left <= 3 ? `${left + (left === 1 ? ' attempt' : ' attempts')} left before sign-in is temporarily locked.` : undefined,
        primary: primaryOr('Try Again', x.onFixPassword), secondary: act('Forgot Password?', x.onForgot),
        onDismiss: x.onFixPassword };
    }
    case 'CHALLENGE_EXPIRED':
      return { tone: 'warning', icon: 'clock', eyebrow: 'Two-factor authentication', title: 'Verification timed out',
        message: 'Your sign-in session expired before the code was entered. Please sign in again to get a fresh verification step.',
        primary: primaryOr('Sign In Again', x.onRestart), onDismiss: x.onRestart };
    case 'ALREADY_SIGNED_IN':
      return { tone: 'info', icon: 'window', eyebrow: 'Already open', title: 'Already signed in',
        message: `${capitaliseFirstLetter(account)} is already signed in in another Quelvane window. Close that window first, or ` +
          'sign in with a different account.' };
    case 'NETWORK':
      return { tone: 'warning', icon: 'wifi', eyebrow: 'Connection problem', title: 'Can’t reach Quelvane',
        message: 'We couldn’t connect to the server. Check your internet connection and try again.',
        primary: primaryOr('Try Again', x.onRetry), secondary: x.onRetry ? { label: 'Cancel' } : null };
    default: {
      const error = typeof a.error === 'string' ? a.error : '';
      return { tone: 'danger', icon: 'alert', eyebrow: 'Sign-in failed', title: 'Something went wrong',
        message: error && error !== 'Server error' ? error : 'We couldn’t sign you in right now. Please try again in a moment.',
        secondary: act('Try Again', x.onRetry) };
    }
  }
}
