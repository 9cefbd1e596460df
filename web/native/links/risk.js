// LinkRiskCheck: the warnings about an address and the link text that was shown for it, in a fixed
// order; and which hosts are the service's own.
import { firstAddress, normaliseAddress } from './linkify.js';

// Settings of this client: the community's domain (links there open at once), the maker's domain,
// the names a look-alike host borrows, and the link shorteners warned about.
export const COMMUNITY_DOMAIN = 'quelvane.community';
const MAKER_DOMAIN = 'quelvane.app';
const LOOK_ALIKE = [/quel.?vane/i, /quelvane-?community/i];
export const SHORTENERS = Object.freeze(['bit.ly', 'bitly.com', 'tinyurl.com', 't.co', 'goo.gl', 'ow.ly', 'is.gd',
  'buff.ly', 'rebrand.ly', 'cutt.ly', 'shorturl.at', 'tiny.cc', 'bl.ink', 'rb.gy', 't.ly', 'v.gd', 's.id', 'lnkd.in',
  'shorte.st', 'adf.ly']);

const DOWNLOAD = /\.(?:exe|msi|bat|cmd|scr|apk|dmg|pkg|js|vbs|jar|zip|rar|7z)$/i;
const IPV4 = /^\d{1,3}(?:\.\d{1,3}){3}$/;

const hostOf = (url) => {
  try {
    return new URL(url).hostname.toLowerCase().replace(/\.$/, '');
  } catch {
    return '';
  }
};
const bare = (host) => host.replace(/^www\./, '');
const under = (host, domain) => host === domain || host.endsWith(`.${domain}`);

export const isCommunityHost = (host) => under(String(host ?? '').toLowerCase().replace(/\.$/, ''), COMMUNITY_DOMAIN);

// (destination address, link text shown) → [{ level: 'danger' | 'warn', title, text }]
export function LinkRiskCheck(url, shown = '') {
  let u;
  try {
    u = new URL(String(url));
  } catch {
    return [];
  }
  const host = u.hostname.toLowerCase().replace(/\.$/, '');
  const reasons = [];
  const add = (level, title, text) => reasons.push({ level, title, text });

  const shownAddress = firstAddress(shown);
  if (shownAddress) {
    const shownHost = hostOf(normaliseAddress(shownAddress) || '');
    if (shownHost && bare(shownHost) !== bare(host)) {
      add('danger', 'Text doesn’t match the destination', `It says ${shownHost} but opens ${host}.`);
    }
  }
  if (u.username || u.password) {
    add('danger', 'Hidden sign-in details', `Text before the “@” disguises the real site: ${host}. A common phishing trick.`);
  }
  if (IPV4.test(host) || host.startsWith('[')) add('danger', 'IP address, not a website name', 'You can’t tell who runs this server.');
  if (host.split('.').some((l) => l.startsWith('xn--')) || (shownAddress && /[^\u0000-\u007f]/.test(shownAddress))) {
    add('danger', 'Look-alike characters', 'The name may imitate a well-known site. Check the spelling.');
  }
  if (u.protocol === 'http:') add('warn', 'Not secure (HTTP)', 'Anything you send can be read by others.');
  if (SHORTENERS.includes(bare(host))) add('warn', 'Shortened link', 'The real destination is hidden until it opens.');
  if (u.port && u.port !== '80' && u.port !== '443') add('warn', `Unusual port (${u.port})`, 'Normal websites rarely use this.');
  if (LOOK_ALIKE.some((re) => re.test(host)) && !isCommunityHost(host) && !under(host, MAKER_DOMAIN)) {
    add('danger', 'Not an official Quelvane site', `Only ${COMMUNITY_DOMAIN} is ours. Don’t sign in here.`);
  }
  if (DOWNLOAD.test(u.pathname)) add('warn', 'Downloads a file', 'Only open it if you trust the sender.');
  return reasons;
}

export const isDanger = (reasons) => reasons.some((r) => r.level === 'danger');
