// The link preview card of a room or conversation line; its texts go in as text and its addresses
// must be http(s).
import { openExternal } from '../host/open-external.js';
import { el } from '../ui/elements.js';
import { isRecord } from '../util/records.js';
import { isHttp, text } from './message-basics.js';

// Only with a title and an http(s) address; the image only when it is http(s) too.
function previewCard(p) {
  if (!isRecord(p) || !text(p.title) || !isHttp(p.url)) return null;
  const a = el('a', 'link-preview-card');
  a.href = p.url;
  a.target = '_blank';
  a.rel = 'noopener noreferrer nofollow';
  a.addEventListener('click', (e) => {
    e.preventDefault();
    openExternal(p.url);
  });
  if (isHttp(p.image)) {
    const img = el('img', 'link-preview-image');
    img.alt = '';
    img.loading = 'lazy';
    img.addEventListener('error', () => a.classList.add('link-preview-no-image'));
    img.src = p.image;
    a.append(img);
  } else {
    a.classList.add('link-preview-no-image');
  }
  const info = el('div', 'link-preview-info');
  if (text(p.siteName)) info.append(el('div', 'link-preview-site', text(p.siteName)));
  info.append(el('div', 'link-preview-title', text(p.title)));
  if (text(p.description)) info.append(el('div', 'link-preview-desc', text(p.description)));
  a.append(info);
  return a;
}

// The card after the body of a room or conversation line, after its "(edited)"; a line has one at most.
export function addPreviewCard(line, preview) {
  const body = line.querySelector('.message-body, .dm-float-msg-text');
  if (!body || line.querySelector('.link-preview-card')) return false;
  const card = previewCard(preview);
  if (!card) return false;
  (line.querySelector('.message-edited, .dm-edited-tag') || body).after(card);
  return true;
}
